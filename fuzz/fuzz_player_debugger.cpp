// Hostile messages as the player's debugger module receives them from a
// desktop tool, and hostile debug files beside a movie. A one-frame movie
// is loaded, then the input is cut into messages: one byte of type, one of
// length, that many payload bytes; each goes to the module after the
// player's id, or now and then after another id. The whole input is also
// read as a debug file. Every payload cut short, every id that names
// nothing and every count out of range must be dropped, never read past.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "FuzzSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/swf/TagLoaders.h"
#include "zkf/debugger/Packet.h"
#include "zkf/io/MemoryStream.h"

namespace {

constexpr const char* kMoviePath = "fuzz.swf";

// An uncompressed version-8 movie with an empty frame rectangle, 10 frames
// a second and one frame: ShowFrame, End.
const uint8_t kMovie[] = {'F', 'W', 'S', 8, 17, 0, 0, 0, 0x00, 0x00, 10, 1, 0, 0x40, 0x00, 0x00, 0x00};

class DebugHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char* path, const char*) override
    {
        if (path == nullptr || std::strcmp(path, kMoviePath) != 0) {
            return nullptr;
        }
        return new zkf::MemoryStream(const_cast<uint8_t*>(kMovie), uint32_t(sizeof kMovie), false);
    }
    int print(int, const char* text) override { return int(std::strlen(text)); }
};

DebugHost sHost;

bool start_library()
{
    zkfuzz::ContinueOnAssertions();
    swfcore::init_library(&sHost);
    swfcore::register_all_tag_loaders();
    swfcore::DebuggerModule::create();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start_library();
    (void)started;
    if (size > (1u << 16)) {
        return 0;
    }
    swfcore::DebuggerModule* module = swfcore::DebuggerModule::getInstance();
    {
        swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
        player->initGlobals();
        swfcore::StrongRef<swfcore::RootMovie> root = player->loadFile(kMoviePath);
        const uint32_t id = swfcore::DebuggerModule::getPlayerId(player.get());
        player->getDebugger().loadSwd(data, size);
        std::vector<uint8_t> message;
        for (size_t at = 0; at + 2 <= size;) {
            const int32_t type = data[at];
            const size_t length = data[at + 1];
            at += 2;
            const size_t taken = length < size - at ? length : size - at;
            // This player's id, or another one (the type's top bit), which
            // must be ignored.
            const uint32_t to = (type & 0x80) != 0 ? id + 1 : id;
            message.assign(4, 0);
            std::memcpy(message.data(), &to, 4);
            message.insert(message.end(), data + at, data + at + taken);
            at += taken;
            // Message 2 resumes a player that message 3 paused; no hook runs
            // here, so a pause never waits.
            zkf::debugger::PacketReader reader(message.data(), message.size());
            if (module != nullptr) {
                module->onMessage(type & 0x7f, reader);
            }
        }
        player->getDebugger().setRunState(swfcore::PlayerDebugger::RunState::Running);
        root = nullptr;
        player->setRoot(nullptr);
    }
    return 0;
}
