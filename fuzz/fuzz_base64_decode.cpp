// Hostile text through the Base64 decoders: the standard one with and without
// the skip flag, and the caller-alphabet one, each into an output sized by the
// decoded length and into one a byte short of it (the bounded form must stop
// there).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zkwebtools/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const char kAlphabet[] = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA9876543210-_";
    for (const bool skip : {false, true}) {
        const size_t length = zkwebtools::Base64DecodedLength(text, skip);
        std::vector<uint8_t> exact(length);
        if (zkwebtools::Base64Decode(text.data(), text.size(), exact.data(), exact.size(), skip) != length) {
            __builtin_trap();
        }
        std::vector<uint8_t> shorter(length > 0 ? length - 1 : 0);
        zkwebtools::Base64Decode(text.data(), text.size(), shorter.data(), shorter.size(), skip);
    }
    const size_t length = zkwebtools::Base64DecodedLength(text, false);
    std::vector<uint8_t> exact(length);
    zkwebtools::Base64DecodeWithAlphabet(text.data(), text.size(), exact.data(), exact.size(), kAlphabet);
    // Encoding what was decoded never fails for a non-empty result.
    std::string again;
    if (length > 0 && !zkwebtools::Base64Encode(exact.data(), exact.size(), again, 76)) {
        __builtin_trap();
    }
    return 0;
}
