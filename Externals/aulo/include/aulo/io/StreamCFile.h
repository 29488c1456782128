#pragma once

#include "aulo/io/StreamInterface.h"

namespace aulo {

// A stream over a file of the engine's file system (an archive member or a
// file on disk). Its size is learnt when the first cursor opens the file.
class StreamCFile : public StreamInterface {
public:
    static constexpr int32_t kSizeUnknown = -2;

    // `name` is copied.
    explicit StreamCFile(const char* name);
    ~StreamCFile() override;

    // Made and opened; null when the file is missing or empty.
    StreamCursorInterface* CreateNewCursor() override;
    bool IsFileStream() const override { return true; }
    const char* GetName() const { return mName; }
    void SetSize(int32_t size) { mSize = size; }

private:
    char* mName;
};

// Stream factory 1: `argument` is the file name.
StreamInterface* StreamCFileFactory(void* argument);

}  // namespace aulo
