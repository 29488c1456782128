#pragma once

#include <string>

#include "tessel/io/CStreamReadFile.h"

namespace tessel::io {

// A stream file that reports a name of its own instead of its path.
// setFileName renames the underlying stream file only, so the reported name
// never changes.
class CNamedStreamReadFile : public CStreamReadFile {
public:
    CNamedStreamReadFile(const char* path, const char* name);
    ~CNamedStreamReadFile() override;

    const char* getFileName() const override { return m_displayName.c_str(); }

private:
    std::string m_displayName;
};

}  // namespace tessel::io
