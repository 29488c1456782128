/*
 * Checks the SWF writer by decoding what it produces and comparing the tags byte for byte.
 * ReadMovie takes a whole movie, unpacks it if it is compressed and walks header and tags once in
 * its constructor, so the tests only look at its fields. One test drives SwfWriter directly for
 * both signatures; the other runs the command-line program in a temporary folder and checks tag
 * order and exit codes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SwfWriter.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using swfwrite::SwfWriter;

struct Tag {
    int32_t code;
    std::vector<uint8_t> body;
};

// Reads a movie's header and tags back through the player's input stream.
struct ReadMovie {
    // The movie must hold at least the 8 header bytes.
    explicit ReadMovie(std::vector<uint8_t> movie) : bytes(std::move(movie))
    {
        signature.assign(bytes.begin(), bytes.begin() + 3);
        version = bytes[3];
        length = uint32_t(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24));
        if (signature == "CWS") {
            // The length field counts the whole unpacked movie, the 8 plain header bytes included,
            // so zlib fills length - 8 bytes. Putting the header back in front keeps positions and
            // the size check below alike for both signatures.
            std::vector<uint8_t> plain(length);
            uLongf size = length - 8;
            EXPECT_EQ(uncompress(plain.data() + 8, &size, bytes.data() + 8, uLong(bytes.size() - 8)), Z_OK);
            std::copy(bytes.begin(), bytes.begin() + 8, plain.begin());
            bytes = plain;
        }
        EXPECT_EQ(bytes.size(), length);
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        swfcore::Stream s(&file, signature == "CWS");
        s.seek(8);
        const int bits = int(s.readUInt(5));
        // SWF stores xMin, xMax, yMin, yMax in twips, which is why the tests find the width in
        // rect[1] and the height in rect[3].
        for (int i = 0; i < 4; ++i) {
            rect[i] = s.readSInt(bits);
        }
        rate = s.readU16();
        frames = s.readU16();
        for (;;) {
            Tag tag;
            tag.code = s.openTag();
            const int32_t end = s.getTagEndPosition();
            while (s.getPosition() < end) {
                tag.body.push_back(s.readU8());
            }
            s.closeTag();
            tags.push_back(tag);
            // Tag 0 ends a movie; the position check ends the loop for one without it.
            if (tag.code == 0 || s.getPosition() >= int32_t(bytes.size())) {
                break;
            }
        }
        file.close();
    }

    std::vector<uint8_t> bytes;
    std::string signature;
    int version = 0;
    uint32_t length = 0;
    int32_t rect[4] = {};
    int rate = 0, frames = 0;
    std::vector<Tag> tags;
};

// The flags go lowest byte first, so 1 becomes 1, 0, 0, 0; a zero byte ends the name and the block
// fills the rest.
std::vector<uint8_t> abcBody(uint32_t flags, const std::string& name, const std::vector<uint8_t>& block)
{
    std::vector<uint8_t> body;
    body.reserve(4 + name.size() + 1 + block.size());
    for (int shift = 0; shift < 32; shift += 8) {
        body.push_back(uint8_t(flags >> shift));
    }
    for (char c : name) {
        body.push_back(uint8_t(c));
    }
    body.push_back(0);
    body.insert(body.end(), block.begin(), block.end());
    return body;
}

TEST(SwfWriter, BothSignaturesHoldTheSameTags)
{
    // Its body takes 4 + 4 + 1 + 4 = 13 bytes, which fits a short tag header; the large one takes
    // 4 + 3 + 1 + 100 = 108.
    const std::vector<uint8_t> small = {16, 0, 46, 0};
    const std::vector<uint8_t> large(100, 0x55);  // needs the long tag header
    SwfWriter w;
    w.width = 320;
    w.height = 240;
    w.frameRate = 30.5;
    w.addAbc(small, "main", false);
    w.addAbc(large, "opt", true);
    w.addSymbols({{0, "Main"}, {3, "Other"}});
    w.showFrame();
    // finish() runs twice on one writer, so it must leave the added tags in place.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ReadMovie m(w.finish(compressed));
        EXPECT_EQ(m.signature, compressed ? "CWS" : "FWS");
        EXPECT_EQ(m.version, 10);
        EXPECT_EQ(m.rect[1], 320 * 20);
        EXPECT_EQ(m.rect[3], 240 * 20);
        // The rate is 8.8 fixed point: 0x1E is 30 and 0x80 is 128/256, the half.
        EXPECT_EQ(m.rate, 0x1E80);
        EXPECT_EQ(m.frames, 1);
        const std::vector<uint8_t> symbols = {2, 0, 0, 0, 'M', 'a', 'i', 'n', 0, 3, 0, 'O', 't', 'h', 'e', 'r', 0};
        // Tags 69 and 0 are not added above; the writer supplies them as first and last.
        const std::vector<Tag> expected = {{69, {0x08, 0, 0, 0}},
                                           {82, abcBody(1, "main", small)},
                                           {300, abcBody(1, "opt", large)},
                                           {76, symbols},
                                           {1, {}},
                                           {0, {}}};
        ASSERT_EQ(m.tags.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m.tags[i].code, expected[i].code) << i;
            EXPECT_EQ(m.tags[i].body, expected[i].body) << i;
        }
    }
}

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SwfWriter, ProgramWritesTagsInOrder)
{
    zktest::TempFolder folder("swfwrite");
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    folder.Write("a.abc", std::string("\x10\x00\x2e\x00", 4));
    const std::string program = SWFWRITE_PROGRAM;
    ASSERT_EQ(zktest::RunProgram({program, "--compress", "movie.swf", "--abc", "a.abc", "A", "--symbol", "0", "Main",
                                  "--abc-opt", "a.abc", "B"},
                                 folder.Path()),
              0);
    ReadMovie m(readAll(folder / "movie.swf"));
    EXPECT_EQ(m.signature, "CWS");
    std::vector<int32_t> codes;
    for (const Tag& t : m.tags) {
        codes.push_back(t.code);
    }
    // A movie without a frame gets one before End.
    EXPECT_EQ(codes, std::vector<int32_t>({69, 82, 76, 300, 1, 0}));
    EXPECT_EQ(zktest::RunProgram({program, "out.swf", "--abc", "missing.abc", "X"}, folder.Path()), 1);
    EXPECT_EQ(zktest::RunProgram({program, "--bogus"}, folder.Path()), 2);
}

}  // namespace
