#pragma once

#include "tessel/io/CWriteFile.h"

namespace tessel::io {

// A write file that keeps the dynamic checksum of its file in the framework's
// checksum table current, so that verified opens accept what the program
// wrote itself. Only names already listed as dynamic are tracked.
class CTrackedWriteFile : public CWriteFile {
public:
    CTrackedWriteFile(const char* name, bool append);
    ~CTrackedWriteFile() override;

    s32 write(const void* buffer, u32 sizeToWrite) override;
};

using CCrcWriteFile = CTrackedWriteFile;

}  // namespace tessel::io
