/*
 * Checks how the bytes of action tags get into an ActionBuffer and how long the code and its
 * constant pool stay usable. Small tags are built in memory, opened through a Stream and read, and
 * then the kept bytes, the positions and the number of log messages are compared. Later tests run
 * assembled code in a movie to show that pool indexes are resolved per block and that a function
 * works after the buffer defining it is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "As2Assembler.h"
#include "As2TestSupport.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/script/DoActionTag.h"

namespace {

using swftest::As2Movie;

// A tag (short header) of the code around the body, then a ShowFrame tag.
std::vector<uint8_t> as2_tag(uint16_t code, const std::vector<uint8_t>& body)
{
    // The upper ten bits hold the code and the lower six the length, low byte first: code 12 with
    // 7 bytes gives 0x0307, stored as 07 03. A length of 63 announces the long form in SWF, so
    // bodies must stay shorter.
    const uint16_t header = uint16_t((code << 6) | body.size());
    std::vector<uint8_t> bytes = {uint8_t(header), uint8_t(header >> 8)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(0x40);
    bytes.push_back(0x00);
    return bytes;
}

TEST(As2Buffers, ReadingStopsAtTheTagEnd)
{
    // Positions include the two header bytes, so a body of 7 bytes read in full ends at 9. The
    // expected bytes always finish with an End, added where the body has none. A record that does
    // not fit in the tag is dropped whole, while one cut off by the end of the file is kept and
    // filled up with zeros.
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        std::vector<uint8_t> read;
        bool logged;
        // Where the stream stands after the read.
        int32_t position;
        // The file ends with the body although the tag claims 8 more bytes.
        bool cut = false;
    } cases[] = {
        {"ended", {0x06, 0x96, 0x02, 0x00, 0x05, 0x01, 0x00}, {0x06, 0x96, 0x02, 0x00, 0x05, 0x01, 0x00}, false, 9},
        {"bytes after the End stay unread", {0x06, 0x00, 0x07}, {0x06, 0x00}, false, 4},
        {"no End", {0x06, 0x07}, {0x06, 0x07, 0x00}, true, 4},
        {"a record longer than the tag", {0x06, 0x96, 0x09, 0x00, 0x05, 0x01}, {0x06, 0x00}, true, 6},
        {"a record header cut by the tag end", {0x06, 0x96, 0x09}, {0x06, 0x00}, true, 4},
        {"an empty body", {}, {0x00}, true, 2},
        {"the file ends inside the tag", {0x06, 0x07}, {0x06, 0x07, 0x00}, false, 4, true},
        {"the file ends inside a record",
         {0x06, 0x96, 0x04, 0x00, 0x05},
         {0x06, 0x96, 0x04, 0x00, 0x05, 0, 0, 0, 0x00},
         false,
         7,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library per case makes the number of prints below belong to that case alone.
        swftest::ScopedLibrary library;
        std::vector<uint8_t> bytes = as2_tag(12, c.body);
        // The header is rewritten to claim 8 bytes more than the body has, and the two bytes of
        // the ShowFrame tag are removed so that nothing follows the body.
        if (c.cut) {
            const uint16_t header = uint16_t((12 << 6) | (c.body.size() + 8));
            bytes[0] = uint8_t(header);
            bytes[1] = uint8_t(header >> 8);
            bytes.resize(bytes.size() - 2);
        }
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        swfcore::Stream stream(&file, 0);
        ASSERT_EQ(stream.openTag(), 12);
        swfcore::ActionBuffer buffer;
        buffer.read(stream);
        const std::vector<uint8_t> read(buffer.bytes().begin(), buffer.bytes().end());
        EXPECT_EQ(read, c.read);
        // The actions begin right after the short header.
        EXPECT_EQ(buffer.getFilePosition(), 2);
        EXPECT_EQ(stream.getPosition(), c.position);
        EXPECT_EQ(library.host.prints.size(), c.logged ? 1u : 0u);
        file.close();
    }
}

TEST(As2Buffers, FilePositionOfACompressedMovieCountsItsHeader)
{
    swftest::ScopedLibrary library;
    // The first two bytes of the body are the id, low byte first, giving 7; the third is the End.
    std::vector<uint8_t> bytes = as2_tag(swfcore::DoActionTag::kInitCode, {0x07, 0x00, 0x00});
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
    swfcore::Stream stream(&file, 1);
    stream.openTag();
    swfcore::DoActionTag tag;
    EXPECT_EQ(tag.readInit(stream), 7);
    // 2 bytes of tag header and 2 of id make 4, and the 8 bytes at the start of a compressed file
    // come on top.
    EXPECT_EQ(tag.getFilePosition(), 4 + 8);
    // Only the End is kept, as the id is not part of the actions.
    EXPECT_EQ(tag.getBuffer().bytes().size(), 1);
    file.close();
}

TEST(As2Buffers, DictionariesBelongToTheirBlock)
{
    As2Movie movie;
    // Two DoAction tags of one frame, read from one movie.
    std::vector<uint8_t> frame;
    for (const char* source :
         {"constantpool \"first\"\npush c8:0\ntrace", "constantpool \"second\"\npush c8:0\ntrace"}) {
        as2asm::As2Assembler assembler;
        std::vector<uint8_t> body;
        ASSERT_TRUE(assembler.assemble(source, body));
        const std::vector<uint8_t> tag = as2_tag(swfcore::DoActionTag::kCode, body);
        // The closing ShowFrame is left out so that both action tags lie directly behind each
        // other in one frame.
        frame.insert(frame.end(), tag.begin(), tag.end() - 2);
    }
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(frame.size()), frame.data());
    swfcore::Stream stream(&file, 0);
    swfcore::DoActionTag tags[2];
    for (swfcore::DoActionTag& tag : tags) {
        ASSERT_EQ(stream.openTag(), swfcore::DoActionTag::kCode);
        tag.read(stream);
        // Closing moves the stream on to the next tag, which the next openTag relies on.
        stream.closeTag();
        tag.execute(movie.root.get());
    }
    // The first tag takes 20 bytes: 2 of header, 11 of pool, 5 of push, 1 of trace and 1 of End.
    // The second tag's actions start after its own 2 header bytes.
    EXPECT_EQ(tags[1].getFilePosition(), 20 + 2);
    movie.root->runQueuedActions();
    // Both blocks push index 0 but print different strings, so each one looked it up in its own
    // pool.
    EXPECT_EQ(movie.output(), "first\nsecond\n");
    // A second run prints nothing because the queue was emptied by the first.
    movie.root->runQueuedActions();
    EXPECT_EQ(movie.output(), "");
    file.close();

    // A pool run again at its offset is silent; a second pool logs each run.
    swfcore::ActionBuffer again = swftest::as2_buffer("constantpool \"a\"\npush c8:0\ntrace");
    EXPECT_EQ(movie.run(again), "a\n");
    EXPECT_EQ(movie.run(again), "a\n");
    swfcore::ActionBuffer twice = swftest::as2_buffer("constantpool \"a\"\nconstantpool \"b\"\npush c8:0\ntrace");
    // The first pool takes 7 bytes, so the second spans 7 to 14. It is refused and index 0 still
    // means \"a\".
    const std::string message = "error: process_decl_dict(7, 14): decl_dict was already processed at 0\n";
    EXPECT_EQ(movie.run(twice), message + "a\n");
    EXPECT_EQ(movie.run(twice), message + "a\n");

    // A pool whose strings run past the record.
    EXPECT_EQ(movie.run(".raw 88 04 00 02 00 78 00 79\npush c8:0 c8:1\ntrace\ntrace"),
              "error: action buffer dict length exceeded\n<invalid>\nx\n");
}

TEST(As2Buffers, AFunctionOutlivesItsDefiningTag)
{
    As2Movie movie;
    {
        // The inner scope destroys this buffer before f is called, so the function has to keep its
        // code and pool alive itself.
        swfcore::ActionBuffer defining = swftest::as2_buffer(
            "constantpool \"from the pool\"\ndefinefunction \"f\" -> e\npush c8:0 \"literal\"\ntrace\ntrace\ne:");
        movie.run(defining);
    }
    // \"literal\" was pushed last and is therefore traced first. The pop removes the call's
    // result.
    EXPECT_EQ(movie.run("push 0 \"f\"\ncallfunction\npop\npush 0 \"f\"\ncallfunction\npop"),
              "literal\nfrom the pool\nliteral\nfrom the pool\n");
}

}  // namespace
