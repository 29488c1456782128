/*
 * Checks how sound data in a movie is parsed when no sound handler is installed. One test writes
 * single sound info records by hand and compares the parsed fields, another checks the rate table,
 * and the last builds whole movies with sound tags and loads them through the movie reader. The
 * table-driven tests keep a writer function beside the expected result of each case, and a trace
 * names the case that fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "SwfTestSupport.h"
#include "SwfWriter.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"
#include "swfcore/swf/SoundHandler.h"
#include "swfcore/swf/SoundInfo.h"

namespace {

using swfcore::MovieDefImpl;
using swfcore::SoundInfo;
using swftest::ScopedLibrary;
using swfwrite::BitWriter;
using swfwrite::SwfWriter;

TEST(Sounds, SoundInfoRecords)
{
    ScopedLibrary library;
    const struct {
        const char* name;
        std::function<void(BitWriter&)> write;
        bool stop, noMultiple;
        uint32_t inPoint, outPoint;
        int32_t loops;
        // Flattened triples, so two points give six numbers and point i starts at index i * 3.
        std::vector<uint32_t> envelope;  // pos44, left, right of each point
    } cases[] = {
        {"stop alone", [](BitWriter& w) { w.u8(0x20); }, true, false, 0, 0, 0, {}},
        {"no multiple, loops, in and out points",
         [](BitWriter& w) {
             // 0x17 sets four flag bits: one is the no-multiple flag, the other three announce the
             // in point, out point and loop count, which must be written in that order.
             w.u8(0x17);
             w.u32(100);
             w.u32(900);
             w.u16(3);
         },
         false,
         true,
         100,
         900,
         3,
         {}},
        {"an envelope of two points",
         [](BitWriter& w) {
             w.u8(0x08);
             // The point count comes first, then for each point a 32-bit position and two 16-bit
             // levels.
             w.u8(2);
             w.u32(10);
             w.u16(32768);
             w.u16(0);
             w.u32(20);
             w.u16(0);
             w.u16(32768);
         },
         false,
         false,
         0,
         0,
         0,
         {10, 32768, 0, 20, 0, 32768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        c.write(w);
        // A marker after the record: reading one byte too many or too few makes the last check of
        // the loop see something other than 0xA5.
        w.u8(0xA5);
        std::vector<uint8_t> bytes = w.data();
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        {
            swfcore::Stream stream(&file, 0);
            SoundInfo info;
            info.read(stream);
            EXPECT_EQ(info.stop, c.stop);
            EXPECT_EQ(info.noMultiple, c.noMultiple);
            EXPECT_EQ(info.inPoint, c.inPoint);
            EXPECT_EQ(info.outPoint, c.outPoint);
            EXPECT_EQ(info.loopCount, c.loops);
            // Stops here on a size mismatch, because the loop below indexes the expected list by
            // the parsed size.
            ASSERT_EQ(size_t(info.envelope.size()) * 3, c.envelope.size());
            for (int32_t i = 0; i < info.envelope.size(); ++i) {
                EXPECT_EQ(info.envelope[i].pos44, c.envelope[size_t(i) * 3]);
                EXPECT_EQ(info.envelope[i].leftLevel, c.envelope[size_t(i) * 3 + 1]);
                EXPECT_EQ(info.envelope[i].rightLevel, c.envelope[size_t(i) * 3 + 2]);
            }
            // The record ends where the next byte starts.
            EXPECT_EQ(stream.readU8(), 0xA5);
        }
        file.close();
    }
}

TEST(Sounds, RatesOfTheTwoBitField)
{
    // 44100 / 8 is 5512.5, and the integer rate drops the half.
    EXPECT_EQ(swfcore::SoundHandler::rateHz(0), 5512);
    EXPECT_EQ(swfcore::SoundHandler::rateHz(3), 44100);
    // The movie test below depends on this null handler.
    EXPECT_EQ(swfcore::get_sound_handler(), nullptr);
}

// Without a sound back end the sound tags are read past: nothing defined,
// nothing appended, nothing logged, and the tags after them read whole.
TEST(Sounds, SoundTagsLeaveTheMovieAsWithoutThem)
{
    const struct {
        const char* name;
        std::function<void(SwfWriter&)> build;
        std::string log;
    } cases[] = {
        {"event sounds defined and started",
         [](SwfWriter& w) {
             w.addDefineSound(5, 0x3F, 4, {1, 2, 3, 4, 5, 6, 7, 8});
             w.addStartSound(5);
             // No sound 77 is defined, and starting it must be as quiet as starting sound 5.
             w.addStartSound(77);
         },
         ""},
        {"an MP3 stream head with its latency, then blocks",
         [](SwfWriter& w) {
             w.addSoundStreamHead(true, 0x2E, 576);
             // The first two bytes are little-endian 0x0240, or 576 samples, matching the latency
             // in the head; 0xFF 0xFB begins an MP3 frame header.
             w.addSoundStreamBlock({0x40, 0x02, 0, 0, 0xFF, 0xFB});
             w.addSoundStreamBlock({0x40, 0x02, 0, 0, 0xFF, 0xFB});
         },
         ""},
        {"a stream head of the first version, ADPCM", [](SwfWriter& w) { w.addSoundStreamHead(false, 0x1F, 1024); },
         ""},
        {"a sound named by an export is not there to export",
         [](SwfWriter& w) {
             // The sound defines no character, so the export finds nothing under id 5 and logs the
             // one message expected in this table.
             w.addDefineSound(5, 0x3F, 1, {0, 0});
             w.addExports({{5, "click"}});
         },
         "export error: don't know how to export resource 'click'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool compressed : {false, true}) {
            // A new library for each pass keeps the printed log from carrying over between cases
            // or between the plain and compressed runs.
            ScopedLibrary library;
            swfcore::Player player;
            SwfWriter w;
            w.as3 = false;
            c.build(w);
            // Written after the sound tags, so finding this label at the end shows the reader was
            // still aligned on tag boundaries once it had passed them.
            w.addFrameLabel("after");
            library.host.files["sound.swf"] = w.finish(compressed);
            swfcore::StrongRef<MovieDefImpl> movie = swfcore::read_movie(&player, "sound.swf");
            ASSERT_NE(movie.get(), nullptr);
            EXPECT_EQ(library.host.printed(), c.log);
            EXPECT_EQ(movie->getCharacterCount(), 0);
            EXPECT_EQ(movie->getSoundSample(5), nullptr);
            // -1 means no stream sound, even for the cases that contain a stream head.
            EXPECT_EQ(movie->getStreamSoundId(), -1);
            EXPECT_EQ(movie->getStreamSoundStartFrame(), -1);
            EXPECT_EQ(movie->getExportCount(), 0);
            for (int32_t frame = 0; frame < movie->getFrameCount(); ++frame) {
                // An empty playlist in each frame shows that neither start tags nor stream blocks
                // left anything to execute.
                EXPECT_EQ(movie->getPlaylist(frame)->size(), 0);
            }
            EXPECT_TRUE(movie->getLabeledFrame("after", nullptr));
        }
    }
}

}  // namespace
