/*
 * Checks the zkwebtools encoders, digests and XXTEA cipher against independent answers:
 * command-line tools, a Python script and literal expected values. RandomBytes and OracleInputs
 * supply repeatable inputs, ToolOutput runs a command and cuts its output to one word, and ToHex
 * and Upper bring both sides to uppercase hex. The tests share no state, but the comparisons need
 * base64, md5sum, sha256sum, openssl and python3 to be runnable. Refused calls are tested as
 * closely as accepted ones, often with a prefilled buffer that shows nothing was written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Sha256Blocks.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/Md5.h"
#include "zkwebtools/Sha256.h"
#include "zkwebtools/Xxtea.h"

namespace {

// The C++ standard fixes the sequence mt19937 gives for a seed, so a failure can be reproduced
// from size and seed alone. Only the low 8 bits of each draw are kept, so NUL bytes and bytes of
// 128 and above can occur.
std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::string Upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values other
    // than EOF, which a signed char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string ToHex(const std::string& bytes)
{
    std::string hex;
    for (const char c : bytes) {
        // ByteToHex fills exactly two characters with no terminator, hence the explicit length in
        // the append below.
        char pair[2];
        zkwebtools::ByteToHex(static_cast<uint8_t>(c), pair);
        hex.append(pair, 2);
    }
    return hex;
}

// The first word a tool prints (its digest or its whole text), trimmed.
std::string ToolOutput(const std::string& command)
{
    const zktest::CommandOutcome outcome = zktest::RunCommand(command);
    // ASSERT_EQ cannot be used in a function that returns a value, so a failing command is
    // recorded here and the caller still goes on to its own comparison.
    EXPECT_EQ(outcome.exitCode, 0) << command << ": " << outcome.output;
    return outcome.output.substr(0, outcome.output.find_first_of(" \n"));
}

// Published vectors and the boundary sizes of the 64-byte blocks and the
// 3-byte Base64 groups, all checked against Debian's tools.
std::vector<std::string> OracleInputs()
{
    std::vector<std::string> inputs = {
        "f",
        "fo",
        "foo",
        "foob",
        "fooba",
        "foobar",
        "abc",
        "message digest",
        "abcdefghijklmnopqrstuvwxyz",
        "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890"};
    uint32_t seed = 1;
    // MD5 and SHA-256 padding adds one byte and an 8-byte length, so 55 bytes still fit one block
    // (55 + 1 + 8 = 64) while 56 spill into a second. Sizes 1, 2 and 3 cover the Base64
    // remainders. The growing seed gives each size its own content.
    for (const size_t size : {1u, 2u, 3u, 55u, 56u, 57u, 63u, 64u, 65u, 65536u}) {
        inputs.push_back(RandomBytes(size, seed++));
    }
    // 1000000 is 15625 * 64, so the padding gets a block to itself after a long run. It also
    // leaves remainder 1 by 3, so the Base64 text ends in "==".
    inputs.push_back(std::string(1000000, 'a'));
    return inputs;
}

// Each input goes to the library from memory and to the tools through a file, because random bytes
// may include NULs and newlines that a command line cannot carry. The Base64 text is then decoded
// again and must give back the input.
TEST(EncodingTest, EncodersAndDigestsMatchTheSystemTools)
{
    zktest::TempFolder folder("zkwebtools");
    ASSERT_FALSE(folder.Path().empty());
    const std::string file = folder / "input";
    for (const std::string& input : OracleInputs()) {
        SCOPED_TRACE(input.size());
        folder.Write("input", input);

        std::string base64;
        ASSERT_TRUE(zkwebtools::Base64Encode(input.data(), input.size(), base64));
        // Without -w0 the tool wraps its lines, and ToolOutput would keep only the first one.
        EXPECT_EQ(base64, ToolOutput("base64 -w0 " + file));

        // The array has room for the 32 digits and no terminator, so the string below is built
        // with an explicit length. The 64 digits of SHA-256 are handled the same way.
        char md5[32];
        ASSERT_TRUE(zkwebtools::Md5Hex(input.data(), input.size(), md5));
        const std::string md5Text(md5, 32);
        EXPECT_EQ(md5Text, Upper(ToolOutput("md5sum " + file)));
        // The -r option prints the digest before the file name, which is the order ToolOutput
        // relies on.
        EXPECT_EQ(md5Text, Upper(ToolOutput("openssl dgst -md5 -r " + file)));

        char sha[64];
        ASSERT_TRUE(zkwebtools::Sha256Hex(input.data(), input.size(), sha));
        const std::string shaText(sha, 64);
        EXPECT_EQ(shaText, Upper(ToolOutput("sha256sum " + file)));
        EXPECT_EQ(shaText, Upper(ToolOutput("openssl dgst -sha256 -r " + file)));

        // This form of Base64Decode is given no capacity, so the buffer must first be sized by
        // Base64DecodedLength with the same flag.
        std::vector<uint8_t> decoded(zkwebtools::Base64DecodedLength(base64, false));
        EXPECT_EQ(decoded.size(), input.size());
        EXPECT_EQ(zkwebtools::Base64Decode(base64, decoded.data(), false), input.size());
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), input);
    }
}

// The compression on the processor's SHA extensions gives the portable
// form's state, block by block and over runs of blocks, from the initial
// state and from a state already mixed.
TEST(EncodingTest, ShaExtensionBlocksMatchThePortableBlocks)
{
    // This check has to come first: running the SHA instructions on a processor without them
    // raises an illegal instruction fault.
    if (!zkwebtools::detail::HasShaExtensions()) {
        GTEST_SKIP() << "no SHA extensions on this processor";
    }
    const std::string data = RandomBytes(64 * 37, 11);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{37}}) {
        SCOPED_TRACE(count);
        zkwebtools::SHA256_CTX portable;
        zkwebtools::Sha256Init(&portable);
        // Copying the initialised context gives both forms the same starting state, so any
        // difference comes from the blocks.
        zkwebtools::SHA256_CTX extensions = portable;
        zkwebtools::detail::Sha256BlocksPortable(portable.state, bytes, count);
        zkwebtools::detail::Sha256BlocksShaExtensions(extensions.state, bytes, count);
        EXPECT_EQ(std::memcmp(portable.state, extensions.state, sizeof(portable.state)), 0);
        // On from there, with the blocks at an odd address.
        zkwebtools::detail::Sha256BlocksPortable(portable.state, bytes + 1, 3);
        // Three blocks from bytes + 1 cover offsets 1 to 192 of the 2368-byte buffer. A load that
        // insists on 16-byte alignment would fault here if it happened to work at the original
        // address.
        zkwebtools::detail::Sha256BlocksShaExtensions(extensions.state, bytes + 1, 3);
        EXPECT_EQ(std::memcmp(portable.state, extensions.state, sizeof(portable.state)), 0);
    }
}

// The one-shot functions refuse empty or absent input, while the step-by-step forms accept it and
// produce the digest of the empty message. The text "kept" shows that a refused encoding leaves
// its output alone.
TEST(EncodingTest, EmptyInputs)
{
    std::string out = "kept";
    EXPECT_FALSE(zkwebtools::Base64Encode("x", 0, out));
    EXPECT_FALSE(zkwebtools::Base64Encode(nullptr, 3, out));
    EXPECT_FALSE(zkwebtools::Base64EncodeWithAlphabet("x", 0, out, "abc"));
    EXPECT_EQ(out, "kept");

    // Sized for the longer digest: 32 digits for MD5, 64 for SHA-256.
    char hex[64];
    EXPECT_FALSE(zkwebtools::Md5Hex("x", 0, hex));
    EXPECT_FALSE(zkwebtools::Sha256Hex("x", 0, hex));
    EXPECT_FALSE(zkwebtools::Md5Hex(nullptr, 1, hex));
    EXPECT_FALSE(zkwebtools::Sha256Hex("x", 1, nullptr));

    // The step-by-step forms give the empty input's digests.
    zkwebtools::Md5Context md5;
    zkwebtools::Md5Init(&md5);
    zkwebtools::Md5Update(&md5, "ignored", 0);
    // A negative count must add nothing, just like 0, or the digest below would not be that of the
    // empty message.
    zkwebtools::Md5Update(&md5, "ignored", -4);
    uint8_t md5Digest[16];
    zkwebtools::Md5Final(&md5, md5Digest);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(md5Digest), 16)), "D41D8CD98F00B204E9800998ECF8427E");

    zkwebtools::SHA256_CTX sha;
    EXPECT_EQ(zkwebtools::Sha256Init(&sha), 0);
    // The result is 0 with or without a context, so it cannot be used to detect an absent one.
    EXPECT_EQ(zkwebtools::Sha256Init(nullptr), 0);
    zkwebtools::Sha256Update(&sha, nullptr, 0);
    uint8_t shaDigest[32];
    zkwebtools::Sha256Final(shaDigest, &sha);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(shaDigest), 32)),
              "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    // The context is wiped, also when no digest is asked for.
    zkwebtools::Sha256Init(&sha);
    zkwebtools::Sha256Update(&sha, "abc", 3);
    zkwebtools::Sha256Final(nullptr, &sha);
    const zkwebtools::SHA256_CTX zero{};
    // The comparison spans the whole struct, not just the state words, so anything else kept in
    // the context must be cleared too.
    EXPECT_EQ(std::memcmp(&sha, &zero, sizeof(sha)), 0);

    // Absent contexts and data are reported, and nothing happens.
    zktest::AssertRecorder asserts;
    // The context is still all zeros from the wipe above, which lets the last comparison show that
    // the refused update did not touch it.
    zkwebtools::Sha256Update(nullptr, "abc", 3);
    // Null data is reported here because the count is 3; the earlier call with null data and count
    // 0 was valid.
    zkwebtools::Sha256Update(&sha, nullptr, 3);
    zkwebtools::Sha256Final(shaDigest, nullptr);
    // One report for each of the three calls above.
    EXPECT_EQ(asserts.Count(), 3);
    EXPECT_TRUE(asserts.Saw("context != nullptr"));
    EXPECT_EQ(std::memcmp(&sha, &zero, sizeof(sha)), 0);
}

TEST(EncodingTest, Base64LinesAndDecoding)
{
    struct Case {
        std::string input;
        // Counts encoded characters, with 0 for a single unbroken line. At 4, the 7 bytes of
        // "abcdefg" become three groups joined by two CRLF pairs, with none after the last group.
        uint32_t lineLength;
        std::string text;
    };
    const Case encodings[] = {
        {"abc", 0, "YWJj"},
        {"ab", 0, "YWI="},
        {"a", 0, "YQ=="},
        {"abcdef", 4, "YWJj\r\nZGVm"},
        {"abcdefg", 4, "YWJj\r\nZGVm\r\nZw=="},
        {"abcdefg", 0, "YWJjZGVmZw=="},
    };
    for (const Case& c : encodings) {
        std::string out;
        EXPECT_TRUE(zkwebtools::Base64Encode(c.input.data(), c.input.size(), out, c.lineLength));
        EXPECT_EQ(out, c.text) << c.input << " " << c.lineLength;
    }

    struct Decoding {
        std::string text;
        // When true, line breaks are left out of both the count and the decoding. "YW\r\nJj" then
        // has 4 characters and gives 3 bytes; otherwise all 6 count, and 6 * 3 / 4 rounds down to
        // 4.
        bool skip;
        size_t bytes;
        std::string prefix;  // the first decoded bytes
    };
    // Padding is optional: the 6 characters of "YWJjZG" give 4 bytes, and the 5 of "YWJjZ" give 3,
    // the leftover bits being dropped. Text made only of "=" decodes to nothing.
    const Decoding decodings[] = {
        {"YWI=", false, 2, "ab"},     {"YWJjZG", false, 4, "abcd"}, {"YWJjZ", false, 3, "abc"},
        {"YW\r\nJj", true, 3, "abc"}, {"YW\r\nJj", false, 4, ""},   {"", false, 0, ""},
        {"====", false, 0, ""},
    };
    for (const Decoding& d : decodings) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(zkwebtools::Base64DecodedLength(d.text, d.skip), d.bytes);
        char out[16] = {};
        EXPECT_EQ(zkwebtools::Base64Decode(d.text, out, d.skip), d.bytes);
        // An empty prefix compares nothing, so for the unskipped line break only the byte count is
        // fixed, not the bytes.
        EXPECT_EQ(std::string(out, d.prefix.size()), d.prefix);
        // A null output gives 0 even for text that holds data, so this call is no way to ask for
        // the length.
        EXPECT_EQ(zkwebtools::Base64Decode(d.text.data(), d.text.size(), nullptr, d.skip), 0u);
    }
}

TEST(EncodingTest, DecodersStopAtTheirCapacity)
{
    const std::string text = "YWJjZGVmZ2hp";  // "abcdefghi"
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Capacities 1, 4 and 8 end inside a 3-byte group, and 9 is an exact fit. With 4 the buffer
    // must read "abcd########": the "#" fill exposes a write beyond the capacity.
    for (const size_t capacity : {0u, 1u, 4u, 8u, 9u}) {
        std::string out(12, '#');
        const size_t expected = std::min<size_t>(capacity, 9);
        EXPECT_EQ(zkwebtools::Base64Decode(text.data(), text.size(), out.data(), capacity, false), expected);
        EXPECT_EQ(out.substr(0, expected), std::string("abcdefghi").substr(0, expected));
        EXPECT_EQ(out.substr(expected), std::string(12 - expected, '#'));
        // The fill is renewed because the first decoder left its bytes behind. For the second
        // decoder only the count and the untouched tail are compared.
        out.assign(12, '#');
        EXPECT_EQ(zkwebtools::Base64DecodeWithAlphabet(text.data(), text.size(), out.data(), capacity, alphabet),
                  expected);
        EXPECT_EQ(out.substr(expected), std::string(12 - expected, '#'));
    }
}

TEST(EncodingTest, CallerAlphabet)
{
    // The standard alphabet reversed: 64 distinct characters below 128.
    std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Value v is now written as the character that stands for 63 - v in the standard alphabet. No
    // whole v equals 63 - v, so each character other than padding differs from the standard text,
    // which the EXPECT_NE below relies on.
    std::reverse(alphabet.begin(), alphabet.end());
    for (const size_t size : {1u, 2u, 3u, 4u, 100u}) {
        const std::string input = RandomBytes(size, 77);
        std::string text;
        ASSERT_TRUE(zkwebtools::Base64EncodeWithAlphabet(input.data(), input.size(), text, alphabet.c_str()));
        std::string standard;
        zkwebtools::Base64Encode(input.data(), input.size(), standard);
        EXPECT_NE(text, standard);
        std::string out(size, '\0');
        EXPECT_EQ(zkwebtools::Base64DecodeWithAlphabet(text, out.data(), alphabet.c_str()), size);
        EXPECT_EQ(out, input);
    }
    // Bytes outside the alphabet, those of 128 and above included, count as 0
    // (the reversed alphabet's 0 is "/").
    char out[3] = {1, 1, 1};
    // Four characters that each count as 0 make 24 zero bits, hence three zero bytes.
    EXPECT_EQ(zkwebtools::Base64DecodeWithAlphabet(std::string("\xE9*\x80!"), out, alphabet.c_str()), 3u);
    EXPECT_EQ(std::string(out, 3), std::string(3, '\0'));
    EXPECT_EQ(zkwebtools::Base64DecodeWithAlphabet(std::string("////"), nullptr, alphabet.c_str()), 0u);
}

TEST(EncodingTest, UrlEncodingMatchesPythonQuote)
{
    // The explicit length 5 keeps the embedded NUL and the "x" after it, where a plain C string
    // would stop at "nul".
    const std::string texts[] = {"AZaz09-._~",  "a b/c", "\xE9t\xE9", "100%?&=+#", std::string("nul\0x", 5),
                                 "\x7F\x80\xFF"};
    for (const std::string& text : texts) {
        std::string quoted;
        EXPECT_TRUE(zkwebtools::UrlEncode(text, quoted));
        // The input travels as hex so that NULs, quotes and high bytes survive the command line.
        // Python leaves "/" unescaped by default; passing safe replaces that default, so it
        // becomes %2F. Spaces come out as %20, so ToolOutput's cut at the first space loses
        // nothing.
        const std::string command =
            "python3 -c 'import sys, urllib.parse; "
            "print(urllib.parse.quote(bytes.fromhex(sys.argv[1]), safe=\"-._~\"))' " +
            ToHex(text);
        EXPECT_EQ(quoted, ToolOutput(command)) << ToHex(text);
    }
    // UrlEncode appends to its output, so the text already there has to remain in front.
    std::string out = "q=";
    zkwebtools::UrlEncode(" /\xE9", out);
    EXPECT_EQ(out, "q=%20%2F%E9");
}

// A segment that is exactly "." or ".." has a special meaning in a URL path, so its dots are
// escaped; in any longer name they stay. A slash inside the segment becomes %2F, so "../x" remains
// a single segment.
TEST(EncodingTest, PathSegmentsKeepTheirDotsOnlyInsideLongerNames)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {".a", ".a"},
        {"a..", "a.."},
        {"../x", "..%2Fx"},
        {"a b/c?d#e%", "a%20b%2Fc%3Fd%23e%25"},
        {"AZaz09-._~", "AZaz09-._~"},
    };
    for (const auto& [segment, encoded] : cases) {
        std::string out = "/";
        EXPECT_TRUE(zkwebtools::UrlEncodePathSegment(segment, out));
        EXPECT_EQ(out, "/" + encoded) << segment;
    }
}

TEST(EncodingTest, XxteaMatchesThePublishedAlgorithm)
{
    const uint32_t key[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};
    // The same key as bytes, each word with its lowest byte first: 0x01234567 becomes 67 45 23 01.
    const std::string keyHex = "67452301EFCDAB8998BADCFE10325476";
    const std::string oracle = std::string("python3 ") + ZKWEBTOOLS_TEST_DIR + "/xxtea_oracle.py ";

    struct Case {
        size_t length;
        // Must hold the input rounded up to whole 4-byte words: 9 bytes need 12, so 11 is refused.
        // The 7-byte case is refused although 8 bytes would hold it, because encryption takes no
        // input shorter than two words.
        size_t capacity;
        bool accepted;
    };
    const Case cases[] = {{7, 8, false}, {8, 8, true}, {9, 11, false}, {9, 12, true}, {13, 64, true}, {200, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string input = RandomBytes(c.length, static_cast<uint32_t>(c.length));
        std::vector<uint8_t> out(c.capacity, 0xAA);
        ASSERT_EQ(zkwebtools::XxteaEncrypt(input.data(), input.size(), out.data(), out.size(), key), c.accepted);
        if (!c.accepted) {
            // The 0xAA fill must be intact, so a refusal happens before anything is written.
            EXPECT_EQ(out, std::vector<uint8_t>(c.capacity, 0xAA));
            continue;
        }
        const size_t padded = zkwebtools::XxteaPaddedSize(c.length);
        // Only the padded length holds cipher text; with 13 bytes in a buffer of 64 the rest is
        // still fill. The copy must be taken before the decryption below overwrites the buffer,
        // since the oracle needs it again.
        const std::string cipher(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(padded));
        EXPECT_EQ(ToHex(cipher), Upper(ToolOutput(oracle + "encrypt " + keyHex + " " + ToHex(input))));

        // In place, the padded length back, and the zero padding with it.
        EXPECT_TRUE(zkwebtools::XxteaDecrypt(out.data(), padded, out.data(), out.size(), key));
        // The cipher text does not carry the original length, so 13 bytes come back as 16 with
        // three zeros at the end. A caller who needs the exact length has to keep it separately.
        std::string expected = input + std::string(padded - c.length, '\0');
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(padded)), expected);
        EXPECT_EQ(ToHex(expected), Upper(ToolOutput(oracle + "decrypt " + keyHex + " " + ToHex(cipher))));
    }

    uint8_t buffer[16] = {};
    struct Refusal {
        const void* input;
        size_t length;
        void* output;
        size_t capacity;
        const uint32_t* key;
    };
    // In order: empty input, a length that is not a multiple of 4, an output smaller than the
    // input, then a null input, output and key.
    const Refusal decryptRefusals[] = {{buffer, 0, buffer, 16, key},  {buffer, 6, buffer, 16, key},
                                       {buffer, 16, buffer, 12, key}, {nullptr, 8, buffer, 16, key},
                                       {buffer, 8, nullptr, 16, key}, {buffer, 8, buffer, 16, nullptr}};
    for (const Refusal& r : decryptRefusals) {
        EXPECT_FALSE(zkwebtools::XxteaDecrypt(r.input, r.length, r.output, r.capacity, r.key)) << r.length;
    }
    EXPECT_FALSE(zkwebtools::XxteaEncrypt(buffer, 8, buffer, 16, nullptr));
    EXPECT_FALSE(zkwebtools::XxteaEncrypt(nullptr, 8, buffer, 16, key));
    // A single word deciphers without reading past it.
    EXPECT_TRUE(zkwebtools::XxteaDecrypt(buffer, 4, buffer, 4, key));
}

}  // namespace
