// Movie files from the fuzzer through the movie reader: header, the tag loop
// (plain or through the inflating stream), every tag loader with nested
// sprites, bitmaps, imports (which find no file here) and symbol classes. Any input gives a
// definition of what could be read, with its messages, and never reads
// outside the bytes or runs without end. The movie then plays a few frames
// through its root movie (place, move, replace and remove tags, clip
// actions, frame actions under an instruction budget) and goes back to its
// first frame, undoing what the frames did.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/TagLoaders.h"

namespace {

// Formats every message (so that the reader's format arguments are used)
// and opens nothing.
class FuzzHost : public swfcore::HostInterface {
public:
    zkf::Stream* openFile(const char*, const char*) override { return nullptr; }
    int print(int, const char* text) override
    {
        int n = 0;
        while (text[n] != 0) {
            ++n;
        }
        return n;
    }
};

bool start_library()
{
    static FuzzHost host;
    swfcore::init_library(&host);
    swfcore::register_all_tag_loaders();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = start_library();
    (void)started;
    if (size > (1u << 22)) {
        return 0;
    }
    swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(size), const_cast<uint8_t*>(data));
    {
        swfcore::StrongRef<swfcore::MovieDefImpl> movie(new (swfcore::swf_new(sizeof(swfcore::MovieDefImpl)))
                                                            swfcore::MovieDefImpl(player.get(), 0, 0, "fuzz.swf"));
        movie->read(&file);
        if (movie->getLoadedFrames() > movie->getFrameCount()) {
            std::abort();
        }
        for (int32_t f = 0; f < movie->getFrameCount(); ++f) {
            if (movie->getPlaylist(f) == nullptr) {
                std::abort();
            }
        }
        // What scripts ask of a read movie: its labels, and the classes its
        // SymbolClass tags bound, given to a display object of each id.
        movie->getFrameLabels();
        movie->forEachSymbolClass([&](int32_t id, const swfcore::String* name) {
            int32_t found = -1;
            movie->findSpriteDefinitionByClassName(name->c_str(), &found);
            swfcore::StrongRef<swfcore::ASObject> instance(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                               swfcore::ASObject(player.get()));
            movie->attachSymbolClass(instance.get(), id);
        });
        if (movie->hasHeader()) {
            player->setInstructionBudget(20000);
            swfcore::StrongRef<swfcore::RootMovie> root = movie->createInstance();
            if (swfcore::SpriteInstance* sprite = root.get() != nullptr ? root->getRootSpriteInstance() : nullptr) {
                sprite->executeFrameTags(0, false);
                for (int frame = 0; frame < 4; ++frame) {
                    root->advance(frame == 0 ? 0.0f : root->getFramePeriod(), false);
                }
                sprite->gotoFrame(0);
            }
            player->setRoot(nullptr);
        }
    }
    file.close();
    return 0;
}
