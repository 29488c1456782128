// Bytecode blocks from the fuzzer through the reader and the interpreter:
// the first byte chooses the layout (odd: the optimized one of tag 300), the
// rest is the block. A block the reader takes has every script run the way
// the root movie runs them (each in order, the entry script last), under a
// small instruction budget; hostile code must end its calls with a log line,
// never read or write outside the frame.
#include <cstddef>
#include <cstdint>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"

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
    swfcore::StrongRef<swfcore::ASObject> root(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                   swfcore::ASObject(&player));
    abc->runScripts(root.get(), 1000);
    return 0;
}
