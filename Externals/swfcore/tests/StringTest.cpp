/*
 * Checks the String class, its inline and heap storage, cached hash and UTF-8 and UTF-16
 * conversions, together with the bounded C string helpers. Storage is watched from outside through
 * the used bytes of the unit heaps, so tests that compare those start from EmptyHeapLibrary, while
 * other String tests only need an open ScopedLibrary. The library object is declared before any
 * string, because locals are destroyed in reverse order and the strings must give back their
 * buffers while the heaps still exist.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Array.h"
#include "swfcore/core/CString.h"
#include "swfcore/core/String.h"
#include "swfcore/core/UnitHeap.h"
#include "swfcore/core/Utf8.h"
#include "swfcore/script/BuiltinMethods.h"

namespace {

using swfcore::get_unit_heap;
using swfcore::String;
using swftest::ScopedLibrary;

// Indexes for get_unit_heap, not sizes: the storage test finds 16-byte buffers in heap 3 and
// 32-byte ones in heap 6.
constexpr int kHeap16 = 3;
constexpr int kHeap32 = 6;

// A library whose heaps start empty: the method tables, which keep their
// longer names in the heaps, are given back first.
struct EmptyHeapLibrary : ScopedLibrary {
    // The base class is constructed first, so the library is already open when the names are
    // released.
    EmptyHeapLibrary() { swfcore::clear_standard_method_names(); }
};

TEST(String, StorageGrowsInSixteenByteSteps)
{
    EmptyHeapLibrary library;
    const struct {
        int length;
        bool heap;
        int heap16Bytes;
        int heap32Bytes;
    } cases[] = {{0, false, 0, 0}, {14, false, 0, 0}, {15, true, 16, 0}, {16, true, 0, 32}, {31, true, 0, 32}};
    // The terminator counts: 14 characters need 15 bytes and stay inline, 15 fill a 16-byte buffer
    // exactly, and 16 need 17 bytes, which rounds up to 32.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(size_t(c.length), 'x');
        String s(text.c_str());
        EXPECT_EQ(s.isHeap(), c.heap);
        EXPECT_EQ(s.length(), c.length);
        EXPECT_EQ(s.c_str(), text);
        EXPECT_EQ(get_unit_heap(kHeap16)->usedBytes(), c.heap16Bytes);
        EXPECT_EQ(get_unit_heap(kHeap32)->usedBytes(), c.heap32Bytes);
        // The flag is set for inline strings too, so it does not tell whether there is a heap
        // buffer; isHeap() does.
        EXPECT_EQ(s.flags() & String::kOwnsBuffer, String::kOwnsBuffer);
    }
    EXPECT_EQ(get_unit_heap(kHeap32)->usedBytes(), 0);
}

TEST(String, ShrinkingToFourteenReturnsInlineAndFreesTheBuffer)
{
    EmptyHeapLibrary library;
    String s("0123456789abcdefghij");
    s.resize(14);
    EXPECT_FALSE(s.isHeap());
    EXPECT_STREQ(s.c_str(), "0123456789abcd");
    EXPECT_EQ(get_unit_heap(kHeap32)->usedBytes(), 0);
    s.append("X");
    EXPECT_TRUE(s.isHeap());
    EXPECT_STREQ(s.c_str(), "0123456789abcdX");
    // The source lies in the buffer being outgrown: 15 + 15 characters and the terminator need 31
    // bytes, so the 16-byte buffer is replaced by a 32-byte one and the old text must be read
    // before it goes.
    s.append(s.c_str());  // its own text
    EXPECT_STREQ(s.c_str(), "0123456789abcdX0123456789abcdX");
}

TEST(String, HashFoldsCaseAndIsSignExtended)
{
    ScopedLibrary library;
    EXPECT_EQ(swfcore::hash_nocase("", 0, 5381), 5381u);
    for (const char* text : {"abc", "ABC", "aBc"}) {
        // The value works out by multiplying by 33 and then XORing a character, from the last to
        // the first: 5381 * 33 ^ 'c' = 177606, * 33 ^ 'b' = 5861092, * 33 ^ 'a' = 193415941.
        EXPECT_EQ(swfcore::hash_nocase(text, 3, 5381), 193415941u) << text;
    }
    EXPECT_EQ(String().getHash(), 5381);
    EXPECT_EQ(String("WIDTH").getHash(), String("width").getHash());
    EXPECT_NE(String("WIDTH").hashCaseSensitive(), String("width").hashCaseSensitive());

    // The first short names whose 23-bit hash has bit 22 set, and one without.
    int negatives = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        const char text[] = {'n', c, '\0'};
        // The string keeps 23 bits of the hash and bit 22 acts as the sign, so a field of 0x400000
        // reads back as -4194304.
        const uint32_t field = swfcore::hash_nocase(text, 2, 5381) & 0x7FFFFF;
        const int32_t hash = String(text).getHash();
        EXPECT_EQ(hash < 0, (field & 0x400000) != 0) << text;
        EXPECT_EQ(uint32_t(hash) & 0x7FFFFF, field) << text;
        negatives += hash < 0 ? 1 : 0;
    }
    // Makes sure the loop met at least one negative hash; otherwise the sign check would prove
    // little.
    EXPECT_GT(negatives, 0);
}

TEST(String, CopiesCarryTheHashAndChangesForgetIt)
{
    ScopedLibrary library;
    String source("Member");
    const int32_t hash = source.getHash();
    String copy(source);
    EXPECT_EQ(copy.flags() & String::kHashMask, uint32_t(hash) & String::kHashMask);
    String assigned;
    assigned = source;
    EXPECT_EQ(assigned.flags(), copy.flags());
    assigned.append("s");
    // All hash bits set means that no hash is stored. A change of text has to restore this mark,
    // or lookups would use the old text's hash.
    EXPECT_EQ(assigned.flags() & String::kHashMask, String::kHashMask);
    // Assigning null leaves the text alone instead of emptying it.
    assigned = static_cast<const char*>(nullptr);
    EXPECT_STREQ(assigned.c_str(), "Members");
    assigned = "other";
    EXPECT_EQ(assigned.flags() & String::kHashMask, String::kHashMask);
    EXPECT_TRUE(assigned.equals("other"));
    EXPECT_TRUE(assigned != "Other");
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_FALSE(String("abc") == String("abcd"));
}

std::vector<uint32_t> decodeAll(const char* bytes)
{
    std::vector<uint32_t> out;
    for (const char* cursor = bytes;;) {
        // The decoder moves the cursor itself and answers 0 at the terminator, which ends the loop
        // and is not stored.
        const uint32_t c = swfcore::utf8_decode_next(&cursor);
        if (c == 0) {
            return out;
        }
        out.push_back(c);
    }
}

TEST(Utf8, DecodesAndReplacesBrokenSequences)
{
    const struct {
        const char* bytes;
        std::vector<uint32_t> codepoints;
    } cases[] = {
        {"A\xC3\xA9", {0x41, 0xE9}},
        {"\xC3\x28", {0xFFFD, 0x28}},          // a non-continuation byte is left for the next call
        {"\xC0\x80", {0xFFFD}},                // overlong
        {"\xED\xA0\x80", {0xFFFD}},            // surrogate
        {"\xEF\xBF\xBF", {0xFFFD}},            // U+FFFF
        {"\xF0\x9F\x98\x80", {0x1F600}},       // above U+FFFF
        {"\xF8\x88\x80\x80\x80", {0x200000}},  // five bytes
        {"\x80z", {0xFFFD, 0x7A}},             // a stray continuation byte
        {"\xFE", {0xFFFD}},                    // no such lead
        {"\xE2\x82", {}},                      // cut by the terminator
    };
    for (const auto& c : cases) {
        // A broken sequence gives a single U+FFFD however many bytes it has. The overlong C0 80
        // must not decode to 0, which would look like the end of the text.
        EXPECT_EQ(decodeAll(c.bytes), c.codepoints) << c.bytes;
    }
}

TEST(Utf8, EncodingRoundTrips)
{
    for (uint32_t c : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0x3FFFFFFu, 0x7FFFFFFFu}) {
        // The longest of these encodings takes six bytes, so the zeroed buffer still ends in a
        // terminator for decodeAll.
        char buffer[8] = {};
        int32_t index = 0;
        swfcore::utf8_encode_char(buffer, &index, c);
        EXPECT_EQ(index, swfcore::utf8_encoded_size(c));
        EXPECT_EQ(decodeAll(buffer), std::vector<uint32_t>{c}) << std::hex << c;
    }
    char buffer[8] = {};
    int32_t index = 0;
    swfcore::utf8_encode_char(buffer, &index, 0x1F600);
    EXPECT_STREQ(buffer, "\xF0\x9F\x98\x80");
    swfcore::utf8_encode_char(buffer, &index, 0x80000000u);
    // Values above 31 bits write nothing: the index stays at the 4 bytes of the previous
    // character.
    EXPECT_EQ(index, 4);
}

TEST(String, CharactersCountAndCutAsUtf8)
{
    ScopedLibrary library;
    const String s("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");  // a é € 😀 z
    // The characters take 1 + 2 + 3 + 4 + 1 = 11 bytes. The length passed in is in bytes, the
    // result in characters, so the first 3 bytes count as 2.
    EXPECT_EQ(String::utf8Length(s.c_str(), s.length()), 5);
    EXPECT_EQ(String::utf8Length(s.c_str(), 3), 2);
    EXPECT_EQ(String::utf8Length(s.c_str(), 0), 0);
    EXPECT_EQ(s.utf8CharAt(2), 0x20ACu);
    EXPECT_EQ(s.utf8CharAt(5), 0u);
    String part;
    // Start and end are character positions and the end is excluded: 1 to 3 gives the second and
    // third characters.
    s.substringUtf8(part, 1, 3);
    EXPECT_STREQ(part.c_str(), "\xC3\xA9\xE2\x82\xAC");
    s.substringUtf8(part, 4, 5);
    EXPECT_STREQ(part.c_str(), "z");
    s.substringUtf8(part, 2, 2);
    EXPECT_STREQ(part.c_str(), "");
}

TEST(String, CaseMappingTouchesAsciiOnly)
{
    ScopedLibrary library;
    // The literal is split because "\x9F" followed directly by "e" would be read as one longer hex
    // escape.
    EXPECT_STREQ(String("stra\xC3\x9F"
                        "e")
                     .toUpperCase()
                     .c_str(),
                 "STRA\xC3\x9F"
                 "E");
    EXPECT_STREQ(String("\xC3\x89t\xC3\xA9 Z").toLowerCase().c_str(), "\xC3\x89t\xC3\xA9 z");
}

TEST(String, Utf16UnitsRoundTripWithinTheBasicPlane)
{
    ScopedLibrary library;
    const uint16_t units[] = {0x48, 0xE9, 0x20AC, 0xD83D, 0x41, 0};
    String s("previous text that is long");
    // The lone surrogate 0xD83D is written as the three bytes ED A0 BD, which the UTF-8 decoder
    // would turn into U+FFFD, so this unit does not survive a round trip.
    s.assignUtf16(units);
    EXPECT_STREQ(s.c_str(),
                 "H\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD"
                 "A");
    swfcore::Array<uint16_t> back;
    String("H\xC3\xA9\xE2\x82\xAC").decodeUtf16(back);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[2], 0x20AC);

    String(
        "A\xF0\x90\x80\x80"
        "B")
        .decodeUtf16(back);  // U+10000 ends the units
    // The array is refilled, not appended to, and the "B" after the character that does not fit in
    // one unit is dropped.
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0], 0x41);
    String().decodeUtf16(back);
    EXPECT_EQ(back.size(), 0);
}

TEST(CString, BoundedCopiesAndSizes)
{
    char d[3] = {'?', '?', '?'};
    EXPECT_EQ(swfcore::copy_cstring(d, sizeof d, "abcdef"), 34);
    // A text that does not fit leaves an empty string, not a cut one: three bytes hold two
    // characters and the terminator.
    EXPECT_STREQ(d, "");
    EXPECT_EQ(swfcore::copy_cstring(d, sizeof d, "ab"), 0);
    EXPECT_STREQ(d, "ab");
    EXPECT_EQ(swfcore::copy_cstring(nullptr, 3, "a"), 34);
    EXPECT_EQ(swfcore::copy_cstring(d, 0, "a"), 34);

    char n[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(swfcore::copy_cstring_n(n, 4, "abcdef", 5), 1);
    EXPECT_EQ(swfcore::copy_cstring_n(n, 4, "abcdef", 2), 0);
    EXPECT_STREQ(n, "ab");
    EXPECT_EQ(swfcore::copy_cstring_n(n, 4, "abcdef", 4), 0);
    EXPECT_EQ(memcmp(n, "abcd", 4), 0);  // exactly `size` bytes: no terminator

    const struct {
        const char* text;
        size_t limit;
        size_t size;
    } sizes[] = {{"abc", 10, 4}, {"abc", 2, 2}, {"abc", 0, 0}, {"", 5, 1}, {nullptr, 5, 0}};
    for (const auto& c : sizes) {
        // Counts the terminator when it lies within the limit, so "abc" gives 4 with limit 10 but
        // 2 with limit 2.
        EXPECT_EQ(swfcore::cstring_size_n(c.text, c.limit), c.size);
    }
    EXPECT_EQ(swfcore::string_compare_nocase("Width", "wIDTH"), 0);
    EXPECT_LT(swfcore::string_compare_nocase("a", "B"), 0);
    EXPECT_GT(swfcore::string_compare_nocase("ab", "A"), 0);
}

TEST(String, RecordsFromThePlayerHeapAndPermanentOnes)
{
    EmptyHeapLibrary library;
    auto* record = new (swfcore::swf_new(sizeof(String))) String("a text longer than inline");
    swfcore::delete_string(record);
    // Both the record and its text buffer have to be returned, so every one of the heaps checked
    // must be empty.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(get_unit_heap(i)->usedBytes(), 0) << i;
    }

    alignas(String) unsigned char storage[sizeof(String)];
    char text[32];
    // The string is built in the caller's storage and its 23 characters go into the caller's text
    // array, so both must outlive it.
    String* permanent = String::makePermanent(storage, "a permanent longer text", 23, text);
    EXPECT_TRUE(permanent->isPermanent());
    EXPECT_TRUE(permanent->isHeap());
    EXPECT_EQ(permanent->c_str(), text);
    EXPECT_EQ(permanent->flags() & String::kOwnsBuffer, 0u);
    String copy(*permanent);  // an ordinary string with its own buffer
    EXPECT_FALSE(copy.isPermanent());
    EXPECT_NE(copy.c_str(), text);
    permanent->~String();  // frees nothing
}

}  // namespace
