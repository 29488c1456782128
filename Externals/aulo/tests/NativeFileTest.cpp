/*
 * Writes small music files with a Python script, parses them with DecoderNative and checks the
 * tables that come out. A JSON base scenario is joined with the changes of a test, the script
 * turns it into bytes in a temporary folder, and ParseFile reads those bytes through a cursor on a
 * memory stream. Damaged files have to be refused with the decoder left empty, and a bad start
 * must not cost an allocation. The last test goes further and plays the parsed segments through
 * sub-decoders, comparing the samples with reference decodings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DecoderFixtures.h"
#include "aulo/decoder/AuloNativeSubDecoderIMAADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderMPC.h"
#include "aulo/decoder/AuloNativeSubDecoderMSADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderPCM.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/io/StreamMemoryBuffer.h"
#include "zkf/mem/MemoryImpl.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// Three PCM segments (without cues, with one, with three), three states of
// which two share a name, transitions with their rules, and a playlist of
// an ordered and a random group.
const char* const kBaseScenario = R"(
  "format": {"tag": 1, "channels": 1, "rate": 22050, "blockAlign": 2, "bits": 16},
  "segments": [{"pcm": 100}, {"pcm": 50, "cues": [10]}, {"pcm": 60, "cues": [5, 20, 40]}],
  "states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1}, {"name": "calm", "playlist": 1}],
  "rules": [{"type": 1, "sync": 6, "start": 1, "tail": 1, "fadeIn": 0.5, "fadeOut": 1.25}],
  "transitions": [{"from": 0, "to": 0, "rule": -1}, {"from": 0, "to": 1, "rule": 0, "reset": 1},
                  {"from": 1, "to": 0, "rule": 0}],
  "playlists": [{"groups": [{"elements": [{"segment": 0}, {"segment": 1, "tail": 1}]}]},
                {"mode": 1, "loops": -1, "groups": [{"kind": 1, "window": -1,
                  "elements": [{"segment": 2, "weight": 3}, {"segment": 0}]}]}])";

// The googletest framework builds a new fixture for each test, so each gets its own folder. Within
// one test the file names start again at scenario0 with every WriteAll; earlier results stay
// usable because they are returned as strings.
class NativeFileTest : public ::testing::Test {
protected:
    // Writes the base scenario with `changes` (later keys win), reads it back.
    bool Parse(const std::string& changes, aulo::DecoderNative& decoder) { return ParseBytes(Write(changes), decoder); }
    std::string Write(const std::string& changes) { return WriteAll({changes}).front(); }
    // The files of the base scenario with each of `rows` of changes, written
    // by one run of the writer, whose start costs more than the files.
    std::vector<std::string> WriteAll(const std::vector<std::string>& rows)
    {
        std::vector<std::string> arguments = {"python3", AULO_TOOLS_DIR "/aln_writer.py"};
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string name = "scenario" + std::to_string(i);
            // The base scenario carries no braces of its own, so changes can be appended behind
            // it. An empty row must not add the comma, because JSON allows none before the closing
            // brace.
            mFolder.Write(name + ".json",
                          std::string("{") + kBaseScenario + (rows[i].empty() ? "" : ",") + rows[i] + "}");
            arguments.insert(arguments.end(), {name + ".json", name + ".aln"});
        }
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(zktest::RunProgram(arguments, mFolder.Path()), 0);
        std::vector<std::string> files;
        for (size_t i = 0; i < rows.size(); ++i) {
            files.push_back(mFolder.Read("scenario" + std::to_string(i) + ".aln"));
        }
        return files;
    }
    // Reads `bytes` back.
    static bool ParseBytes(const std::string& bytes, aulo::DecoderNative& decoder)
    {
        aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
        // Cursor and stream are gone when this returns, while the decoder lives on in the caller.
        // Tests that come this way look at tables; one that plays segments has to keep its own
        // cursor, as the sub-decoder test below does.
        aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
        const bool ok = decoder.ParseFile(cursor);
        stream.DestroyCursor(cursor);
        return ok;
    }

    zktest::TempFolder mFolder{"aulo-native"};
};

std::vector<int32_t> CueValues(const aulo::DecoderNative& decoder, int32_t segment)
{
    // The list is a pointer and a count; copying it into a vector lets one EXPECT_EQ compare
    // length and values and print both on failure.
    const aulo::CueList& list = decoder.Cues(segment);
    return std::vector<int32_t>(list.cues, list.cues + list.count);
}

TEST_F(NativeFileTest, AFileFillsTheTables)
{
    aulo::DecoderNative decoder;
    EXPECT_TRUE(decoder.IsStillToBeRead());
    // The scenario asks for 4 bits, but the decoder reports 16 further down because it describes
    // what it puts out, not what the file stores.
    ASSERT_TRUE(Parse(R"("format": {"bits": 4})", decoder));
    EXPECT_FALSE(decoder.IsStillToBeRead());
    EXPECT_EQ(decoder.FormatTag(), 1);
    EXPECT_EQ(decoder.Channels(), 1);
    EXPECT_EQ(decoder.SampleRate(), 22050u);
    EXPECT_EQ(decoder.BitsPerSample(), 16) << "the width of the decoded output";

    ASSERT_EQ(decoder.SegmentCount(), 3);
    // Segment 0 holds 100 mono frames of two bytes, so segment 1 starts at byte 200, and its own
    // 50 frames take 100 bytes.
    EXPECT_EQ(decoder.Segment(1).byteOffset, 200u);
    EXPECT_EQ(decoder.Segment(1).byteSize, 100u);
    EXPECT_EQ(decoder.Segment(1).frames, 50u);
    // A list runs from frame 0 through the cues to the last frame. Without cues the entry falls on
    // 0 and the exit on the last frame, hence 0, 0, 99, 99; a single cue is the entry, and the
    // exit again falls on the last frame.
    EXPECT_EQ(CueValues(decoder, 0), (std::vector<int32_t>{0, 0, 99, 99})) << "no cue";
    EXPECT_EQ(CueValues(decoder, 1), (std::vector<int32_t>{0, 10, 49, 49})) << "one cue";
    EXPECT_EQ(CueValues(decoder, 2), (std::vector<int32_t>{0, 5, 20, 40, 59})) << "the exit cue is the second";

    EXPECT_EQ(decoder.StateCount(), 3);
    EXPECT_EQ(decoder.FindState("calm"), 2) << "the later of two alike";
    EXPECT_EQ(decoder.FindState("fight"), 1);
    EXPECT_EQ(decoder.FindState("Fight"), -1);
    EXPECT_EQ(decoder.StatePlaylist(1), 1);

    // Transitions are grouped by the state they leave: two from state 0, one from state 1 and none
    // from state 2. An empty group gives a count of 0, and rule -1 marks a pair without a rule.
    ASSERT_EQ(decoder.Transitions(0).count, 2);
    EXPECT_EQ(decoder.Transitions(0).items[0].rule, -1);
    EXPECT_EQ(decoder.Transitions(0).items[1].rule, 0);
    EXPECT_EQ(decoder.Transitions(0).items[1].reset, 1u);
    EXPECT_EQ(decoder.Transitions(2).count, 0);
    ASSERT_EQ(decoder.RuleCount(), 1);
    EXPECT_EQ(decoder.Rule(0).sync, 6);
    // 1.25 has an exact binary form, so the float can be compared for equality.
    EXPECT_EQ(decoder.Rule(0).fadeOutLength, 1.25f);

    EXPECT_EQ(decoder.Playlists().Count(), 2);
    // A new manager stands before its first element: the first kNext gives segment 0, the second
    // the next element with its tail flag.
    aulo::NativePlaylistsManager playlists(decoder.Playlists());
    ASSERT_TRUE(playlists.IsValid());
    EXPECT_EQ(playlists.GetElement(0, aulo::NativePlaylistsManager::kNext)->segment, 0);
    EXPECT_EQ(playlists.GetElement(0, aulo::NativePlaylistsManager::kNext)->tail, 1);
    EXPECT_EQ(decoder.Extension(), nullptr);

    // The layout keeps the pointer it is given, so the manager has to outlive every use of the
    // layout.
    const aulo::NativeMusicLayout layout = decoder.Layout(&playlists);
    EXPECT_EQ(layout.segmentCount, 3);
    EXPECT_EQ(layout.dataOffset, decoder.DataOffset());
    EXPECT_EQ(layout.playlists, &playlists);
}

// The same tables whatever the chunk order allows, with foreign chunks
// skipped and a to-state field that disagrees with its place.
TEST_F(NativeFileTest, WhatDoesNotChangeTheTables)
{
    aulo::DecoderNative plain;
    ASSERT_TRUE(Parse("", plain));
    const char* const rows[] = {
        R"("extra": [{"tag": "Junk", "hex": "0102030405", "before": "Stat"}, {"tag": "Tail"}])",
        R"("transitions": [{"from": 0, "to": 7, "rule": -1}, {"from": 0, "to": 0, "rule": 0, "reset": 1},
                           {"from": 1, "to": 3, "rule": 0}])",
        R"("order": ["Rule", "Plst", "Grps", "Grpe", "Stat", "Trsn", "Afmt", "Segm", "Cues"])",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        aulo::DecoderNative decoder;
        ASSERT_TRUE(Parse(row, decoder));
        EXPECT_EQ(decoder.SegmentCount(), plain.SegmentCount());
        EXPECT_EQ(CueValues(decoder, 2), CueValues(plain, 2));
        EXPECT_EQ(decoder.FindState("calm"), 2);
        ASSERT_EQ(decoder.Transitions(0).count, 2);
        EXPECT_EQ(decoder.Transitions(0).items[1].rule, 0);
        EXPECT_EQ(decoder.Transitions(0).items[1].reset, 1u);
        EXPECT_EQ(decoder.Transitions(1).count, 1);
    }
}

// Each row spoils one aspect of the base scenario. Its trace prints the row, which names the
// failing case.
TEST_F(NativeFileTest, FilesThatDoNotHoldTogetherAreRefused)
{
    // 257 pairs of eight hex digits, that is four bytes a pair, follow the two leading fields.
    const std::string tooManyPairs = "f401" + std::string("0101") + std::string(8 * 257, '0');
    const std::string rows[] = {
        // The start.
        R"("magic": "AulX")",
        R"("truncate": 6)",
        R"("headerSize": 20)",
        R"("dataOffset": 20)",
        R"("dataOffset": 100000)",
        R"("truncate": 300)",
        // Chunks and counts.
        R"("sizeDelta": {"Grpe": 1000})",
        R"("sizeDelta": {"Afmt": -8})",
        R"("count": {"Cues": 0})",
        R"("count": {"Segm": 1})",
        R"("payload": {"Rule": "01000000)" + std::string(80, '0') + R"("})",
        R"("payload": {"Afmt": "0100010022560000020010000000"})",
        R"("msae": ")" + tooManyPairs + R"(")",
        R"("msae": "f4010200000000")",
        R"("states": [{"name": "calm"}, {"name": "a name of twenty-eight bytes", "playlist": 1}, {"name": "c"}])",
        // Indices.
        R"("payload": {"Cues": "01000000000000000300000001000000"})",
        R"("segments": [{"pcm": 100, "cues": [100]}, {"pcm": 50}, {"pcm": 60}])",
        R"("transitions": [{"from": 3, "rule": -1}])",
        R"("transitions": [{"from": 0, "rule": 1}])",
        R"("states": [{"name": "calm"}, {"name": "b", "playlist": 2}, {"name": "c", "playlist": 1}])",
        R"("playlists": [{"groups": [{"elements": [{"segment": 3}]}]}, {}])",
        R"("playlists": [{"groups": [{"elements": [{"segment": 0, "group": 1}]}]}, {}])",
        R"("playlists": [{"groups": [{"elements": [{"segment": 0, "element": 1}]}]}, {}])",
        R"("playlists": [{"groups": [{"kind": 1, "elements": [{"segment": 0, "weight": 0}]}]}, {}])",
        R"("playlists": [{"groups": [{"kind": 1, "elements": [{"segment": 0, "weight": -5}]}]}, {}])",
        R"("segments": [{"pcm": 100, "frames": 0}, {"pcm": 1}, {"pcm": 1}])",
    };
    // One batch for all rows; the files come back in the order of the rows, so files[i] belongs to
    // rows[i].
    const std::vector<std::string> files = WriteAll(std::vector<std::string>(std::begin(rows), std::end(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i]);
        aulo::DecoderNative decoder;
        EXPECT_FALSE(ParseBytes(files[i], decoder));
        // Refusal must leave no half-filled tables: some rows fail in late chunks, after earlier
        // ones could already have been read, yet the counts have to be 0.
        EXPECT_TRUE(decoder.IsStillToBeRead());
        EXPECT_EQ(decoder.SegmentCount(), 0);
        EXPECT_EQ(decoder.StateCount(), 0);
        EXPECT_EQ(decoder.Channels(), 0);
    }
}

// A global, because the memory handlers are plain functions and have no object to count in.
size_t gNativeAllocations = 0;

void* CountingAlloc(size_t size, uint32_t)
{
    ++gNativeAllocations;
    return malloc(size);
}

void CountingFree(void* block)
{
    free(block);
}

// Equal bytes for equal scenarios matter beyond this test: aulotest::WriteNativeMusic keeps files
// by scenario and runs the writer once for each.
TEST_F(NativeFileTest, TheWriterGivesTheSameTaggedBytesOnEveryRun)
{
    const std::string first = Write("");
    EXPECT_EQ(Write(""), first);
    aulo::DecoderNative decoder;
    ASSERT_TRUE(Parse("", decoder));
    // Every PCM sample tells its segment and frame.
    for (const auto& [segment, frame] : {std::pair{0, 0}, std::pair{1, 5}, std::pair{2, 59}}) {
        // For segment 1, frame 5, this is 200 + 10 = 210 bytes into the data, and the sample there
        // must be 4096 + 5 = 4101.
        const size_t at = size_t(decoder.DataOffset()) + decoder.Segment(segment).byteOffset + 2u * frame;
        int16_t sample = 0;
        std::memcpy(&sample, first.data() + at, 2);
        EXPECT_EQ(sample, segment * 4096 + frame);
    }
    const std::string writer = AULO_TOOLS_DIR "/aln_writer.py";
    // Callers learn of a failed write from the exit status alone, so a missing scenario must not
    // end with 0.
    EXPECT_NE(zktest::RunProgram({"python3", writer, "missing.json", "out.aln"}, mFolder.Path()), 0);
}

TEST_F(NativeFileTest, ABadStartAllocatesNothing)
{
    const std::vector<std::string> rows = {R"("magic": "AulX")", R"("truncate": 7)", R"("headerSize": 8)"};
    const std::vector<std::string> files = WriteAll(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const std::string& bytes = files[i];
        aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
        aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
        aulo::DecoderNative decoder;
        gNativeAllocations = 0;
        // Cursor and decoder are built before the handlers go in, and the cursor is destroyed
        // after they are taken out, so the count covers ParseFile and nothing else.
        MemoryImpl::SetHandlers(CountingAlloc, CountingFree);
        EXPECT_FALSE(decoder.ParseFile(cursor));
        MemoryImpl::SetHandlers(nullptr, nullptr);
        EXPECT_EQ(gNativeAllocations, 0u);
        stream.DestroyCursor(cursor);
    }
}

TEST_F(NativeFileTest, AdpcmSegmentsCarryTheirCoefficients)
{
    aulo::DecoderNative decoder;
    // The base playlists name segments 1 and 2, which do not exist here, so they are replaced too.
    // The empty second playlist stays because states refer to index 1.
    ASSERT_TRUE(Parse(R"("segments": [{"wav": ")" AULO_TESTS_DIR R"(/decoders/tone44m.ms.wav", "blocks": 2}],
                         "playlists": [{"groups": [{"elements": [{"segment": 0}]}]}, {}])",
                      decoder));
    EXPECT_EQ(decoder.FormatTag(), 2);
    EXPECT_EQ(decoder.BlockAlign(), 1024);
    ASSERT_NE(decoder.Extension(), nullptr);
    EXPECT_EQ(decoder.Extension()->count, 7);
    // A mono block of 1024 bytes has a 7-byte header that holds two samples, then two samples a
    // byte: 2 + 1017 * 2 = 2036.
    EXPECT_EQ(decoder.Extension()->samplesPerBlock, 2036);
    EXPECT_EQ(decoder.Extension()->coefficients[1][0], 512);
    EXPECT_EQ(decoder.Segment(0).frames, 2u * 2036);
}

// Each kind of segment a file carries plays through the sub-decoder of its
// format as its source decodes.
TEST_F(NativeFileTest, SegmentsPlayThroughTheSubDecoderOfTheirFormat)
{
    struct Row {
        const char* segment;
        const char* reference;
        // Counted in the reference, which starts with the source's first block: a segment taken
        // from block 1 of 505-frame blocks begins at frame 505.
        size_t firstFrame;
        size_t frames;
        int tolerance;
    };
    const Row rows[] = {
        {R"({"wav": ")" AULO_TESTS_DIR R"(/decoders/tone44m.ms.wav", "blocks": 2})", "tone44m.ms.wav.ref.raw", 0, 4072,
         0},
        {R"({"wav": ")" AULO_TESTS_DIR R"(/decoders/sweep22s.ima.wav", "first": 1, "blocks": 2})",
         "sweep22s.ima.wav.ref.raw", 505, 1010, 0},
        // Our Musepack conversion truncates where the reference rounds.
        {R"({"mpc": ")" AULO_TESTS_DIR R"(/decoders/tone44m.mpc", "frames": 6615})", "tone44m.mpc.ref.raw", 0, 6615, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reference);
        // The tag 2048 takes effect for the Musepack row. The ADPCM rows reach cases 2 and 0x11
        // below because the writer takes their format from the WAV file.
        const std::string changes = std::string(R"("format": {"tag": 2048}, "segments": [)") + row.segment +
                                    R"(], "playlists": [{"groups": [{"elements": [{"segment": 0}]}]}, {}])";
        const std::string bytes = Write(changes);
        aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
        aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
        {
            // The inner scope ends the sub-decoder, which was given the cursor, before the cursor
            // is destroyed. Within it the playlists come first, so they outlive the sub-decoder
            // that uses them through the layout.
            aulo::DecoderNative decoder;
            ASSERT_TRUE(decoder.ParseFile(cursor));
            aulo::NativePlaylistsManager playlists(decoder.Playlists());
            const aulo::NativeMusicLayout layout = decoder.Layout(&playlists);
            std::unique_ptr<aulo::AuloNativeSubDecoder> sub;
            switch (decoder.FormatTag()) {
            case 2:
                sub = std::make_unique<aulo::AuloNativeSubDecoderMSADPCM>(cursor, layout, decoder.Extension());
                break;
            case 0x11:
                sub = std::make_unique<aulo::AuloNativeSubDecoderIMAADPCM>(cursor, layout);
                break;
            default:
                sub = std::make_unique<aulo::AuloNativeSubDecoderMPC>(cursor, layout);
                break;
            }
            const int channels = decoder.Channels();
            ASSERT_EQ(sub->GetFormat().channels, channels);
            sub->StartSegment(aulo::AuloNativeSubDecoder::kSlotC, 0, 1, 0);
            std::vector<int16_t> out;
            int16_t buffer[1500];
            int32_t n;
            // Decode counts in bytes, hence n / 2 samples, and gives 0 at the end. A full buffer
            // of 1500 samples ends inside a 2036-frame block, so decoding must also resume in
            // mid-block.
            while ((n = sub->Decode(buffer, sizeof(buffer))) > 0) {
                out.insert(out.end(), buffer, buffer + n / 2);
            }
            const std::string reference = aulotest::DecoderFixture(row.reference);
            // The length has to match before the loop, which uses out.size() to index the
            // reference.
            ASSERT_EQ(out.size(), row.frames * channels);
            for (size_t i = 0; i < out.size(); ++i) {
                int16_t expected = 0;
                // Frames become samples, then bytes: with two channels and firstFrame 505, the
                // first sample is at byte 505 * 2 * 2 = 2020.
                std::memcpy(&expected, reference.data() + (row.firstFrame * channels + i) * 2, 2);
                ASSERT_LE(std::abs(out[i] - expected), row.tolerance) << "sample " << i;
            }
        }
        stream.DestroyCursor(cursor);
    }
}

}  // namespace
