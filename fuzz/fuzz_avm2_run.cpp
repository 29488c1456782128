// Bytecode blocks from the fuzzer through the reader and the interpreter:
// the first byte chooses the layout (odd: the optimized one of tag 300), the
// rest is the block. A block the reader takes has its entry script run the
// way the root movie runs it, under a small instruction budget; hostile code
// must end its calls with a log line, never read or write outside the frame.
#include <cstddef>
#include <cstdint>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    swfcore::Player player;
    // Blocks that loop for ever end after this many instructions.
    player.setInstructionBudget(100000);
    swfcore::StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                                 swfcore::abc_def(&player, "fuzz"));
    if (!abc->readBlock(data + 1, int32_t(size - 1), (data[0] & 1) != 0)) {
        return 0;
    }
    swfcore::as_3_function* entry = abc->getEntryScript();
    if (entry == nullptr) {
        return 0;
    }
    swfcore::StrongRef<swfcore::ASObject> root(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                   swfcore::ASObject(&player));
    swfcore::ASEnvironment env(&player, 1000);
    swfcore::ASValue result;
    swfcore::call_method(result, swfcore::ASValue(entry), &env, swfcore::ASValue(root.get()), 0, env.stackSize() - 1,
                         "<Entry Script>");
    abc->releaseScriptInits();
    return 0;
}
