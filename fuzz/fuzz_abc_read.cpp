// Bytecode blocks from the fuzzer through the bytecode reader, in the layout
// the first byte chooses (odd: the optimized one, as in tag 300; even: the
// standard one, as in DoABC). Any input is either refused by the first pass
// with a message and an offset inside the bytes, or read whole into a
// Player's class registry; every class read is then initialised and given
// one instance, which lays out and installs its traits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/AbcCheck.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"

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
        return 0;
    }
    swfcore::Player player;
    swfcore::StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                                 swfcore::abc_def(&player, "fuzz"));
    if (!abc->readBlock(data + 1, blockSize, optimized)) {
        std::abort();
    }
    for (int32_t i = 0; i < abc->getClassCount(); ++i) {
        swfcore::ASClass* asClass = abc->getClass(i);
        if (asClass == nullptr) {
            continue;
        }
        asClass->runStaticInitIfDue();
        swfcore::StrongRef<swfcore::ASObject> instance(asClass->createInstance(&player));
        asClass->initInstance(instance.get());
    }
    return 0;
}
