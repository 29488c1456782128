// ActionScript 2 tag bodies from the fuzzer: read as a DoAction tag through
// the action buffer's reader, then run twice (the second run meets the
// rewritten literal records) on a stand-in root sprite with the global
// object. Loops and calls can run for ever by design, so inputs with a
// branch backwards or with more than one call action are passed over: the
// run must end, logging what it refuses, and never read outside the bytes.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteStandIn.h"

namespace {

// False for bytes whose records could loop or recurse without end.
bool ends_surely(const uint8_t* data, size_t size)
{
    int calls = 0;
    for (size_t pc = 0; pc < size;) {
        const uint8_t code = data[pc];
        if (code == 0x3D || code == 0x52 || code == 0x40 || code == 0x53 || code == 0x9E) {
            ++calls;
        }
        if (code < 0x80) {
            ++pc;
            continue;
        }
        if (pc + 3 > size) {
            break;
        }
        const size_t length = data[pc + 1] | (data[pc + 2] << 8);
        if ((code == 0x99 || code == 0x9D) && length >= 2 && pc + 5 <= size &&
            int16_t(data[pc + 3] | (data[pc + 4] << 8)) < 0) {
            return false;
        }
        pc += 3 + length;
    }
    return calls <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 60000 || !ends_surely(data, size)) {
        return 0;
    }
    // The body inside a DoAction tag (long header), then a ShowFrame.
    std::vector<uint8_t> tag = {uint8_t((12 << 6) | 0x3F), uint8_t(12 >> 2)};
    const uint32_t length = uint32_t(size);
    for (int i = 0; i < 4; ++i) {
        tag.push_back(uint8_t(length >> (8 * i)));
    }
    tag.insert(tag.end(), data, data + size);
    tag.push_back(0x40);
    tag.push_back(0x00);

    swfcore::Player player;
    player.initGlobals();
    swfcore::StrongRef<swfcore::SpriteStandIn> root(new (swfcore::swf_new(sizeof(swfcore::SpriteStandIn)))
                                                        swfcore::SpriteStandIn(&player, 3));
    player.setRoot(root.get());
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(tag.size()), tag.data());
    {
        swfcore::Stream stream(&file, 0);
        stream.openTag();
        swfcore::ActionBuffer buffer;
        buffer.read(stream);
        root->queueActions(buffer);
        root->queueActions(buffer);
        root->runQueuedActions();
    }
    file.close();
    root = nullptr;
    return 0;
}
