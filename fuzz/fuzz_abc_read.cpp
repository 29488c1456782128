// Bytecode blocks from the fuzzer through the first pass of the bytecode
// reader, in the layout the first byte chooses (odd: the optimized one, as
// in tag 300; even: the standard one, as in DoABC). Any input is either
// refused with a message and an offset inside the bytes, or walked whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "swfcore/script/AbcCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 24)) {
        return 0;
    }
    const bool optimized = (data[0] & 1) != 0;
    const char* error = nullptr;
    int32_t offset = -1;
    const int32_t blockSize = int32_t(size - 1);
    if (!swfcore::AbcCheck::check(data + 1, blockSize, optimized, error, offset)) {
        if (error == nullptr || offset < 0 || offset > blockSize) {
            std::abort();
        }
    }
    return 0;
}
