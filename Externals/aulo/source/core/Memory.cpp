/*
 * Copies a C string, terminator included, into a new block; null text or a failed allocation gives
 * null.
 */
#include "aulo/core/Memory.h"

#include <cstring>

namespace aulo {

char* CopyText(const char* text, const char* file, const char* function, int line)
{
    if (!text) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryImpl::AllocAligned(length + 1, 0, file, function, line));
    if (copy) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

}  // namespace aulo
