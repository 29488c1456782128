#include "zkf/debugger/ProfilerLabelArena.h"

#include <cstring>

namespace zkf::debugger {

const char* ProfilerLabelArena::Store(const char* text)
{
    if (!text) {
        return nullptr;
    }
    // Cutting keeps every copy inside one block; labels and details are short
    // names and paths, so only hostile or broken texts are ever cut.
    int32_t length = static_cast<int32_t>(strnlen(text, kMaxLength));
    int32_t needed = length + 1;
    if (mBlocks.IsEmpty() || needed > mRemaining) {
        char* block = static_cast<char*>(Alloc(kBlockSize));
        if (!block) {
            return nullptr;
        }
        if (!mBlocks.Append(block)) {
            Free(block);
            return nullptr;
        }
        mRemaining = kBlockSize;
    }
    char* copy = mBlocks.Back() + (kBlockSize - mRemaining);
    mRemaining -= needed;
    std::memcpy(copy, text, size_t(length));
    copy[length] = '\0';
    return copy;
}

void ProfilerLabelArena::Clear()
{
    for (char* block : mBlocks) {
        Free(block);
    }
    mBlocks.Clear();
    mRemaining = 0;
}

}  // namespace zkf::debugger
