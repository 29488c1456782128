#pragma once

#include "aulo/vs/VSStreamCursor.h"

namespace aulo::vs {

// A segment cursor over a pooled copy of the segment's bytes, read whole
// when it is made; cursors retargeted to it share the copy.
class VSBufferStreamCursor : public VSStreamCursor {
public:
    // A window that cannot be read whole leaves the cursor empty.
    VSBufferStreamCursor(VSStream* stream, int32_t offset, int32_t size);
    ~VSBufferStreamCursor() override;

    // Releases its copy and shares the other's (a file cursor's window gets
    // no copy).
    void Retarget(VSStreamCursor& other) override;

    int32_t GetBufferId() const { return mBufferId; }
    const uint8_t* GetData() const { return mData; }

protected:
    bool HasData() const override { return mData != nullptr; }
    int32_t ReadAt(int32_t at, void* buffer, int32_t count) override;

private:
    uint8_t* mData = nullptr;
    int32_t mBufferId = -1;
};

}  // namespace aulo::vs
