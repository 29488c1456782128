#pragma once

#include <cstdint>

#include "aulo/io/StreamCursorInterface.h"

namespace aulo::vs {

class VSStream;

// A reading position inside one segment of a package: a window of the file
// that starts at the segment's data offset past the metadata. Seeks from
// the end land at size - offset - 1, and the end is reported from the last
// byte on, as the segment decoders expect.
class VSStreamCursor : public StreamCursorInterface {
public:
    VSStreamCursor(VSStream* stream, int32_t offset, int32_t size);

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override { return HasData() ? mPosition : -1; }
    int32_t Read(void* buffer, int32_t count) override;
    bool IsEnd() override { return !HasData() || mPosition >= mSize - 1; }
    int32_t GetSize() const override { return mSize; }

    // Moves to the other cursor's window, at its start.
    virtual void Retarget(VSStreamCursor& other);

    int32_t GetWindowBase() const { return mBase; }

protected:
    virtual bool HasData() const = 0;
    // Copies `count` bytes from window position `at`; the bytes copied.
    virtual int32_t ReadAt(int32_t at, void* buffer, int32_t count) = 0;

    VSStream* mVSStream;
    int32_t mPosition = 0;
    int64_t mBase;
    int32_t mSize;
};

}  // namespace aulo::vs
