// lsftool: the cloud save container from outside the library.
//
//   lsftool write <file> <key> [--bad-crc N] <text>...
//       one object per text, enciphered under <key>; with --bad-crc the
//       object at index N carries a wrong CRC-32
//   lsftool list <file>
//       the size fields of every object and the count, without the key
//   lsftool print <file> <key>
//       deciphers and prints every object (its CRC checked)
//   lsftool keytext <key>
//       the Base64 text of the key, as tables of contents and restore
//       messages carry it
//
// A key is 32 hexadecimal digits: the 16 key bytes in file order (four
// little-endian 32-bit words).
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zkwebtools/Base64.h"
#include "zkwebtools/Xxtea.h"

namespace {

// Writes the low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
// GetLsfWord is its inverse.
void PutLsfWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// The caller must have checked that four bytes are readable at `in`.
uint32_t GetLsfWord(const uint8_t* in)
{
    // Each byte is widened before its shift; a plain uint8_t would promote to signed int, and a
    // high byte of 0x80 or more would be shifted into the sign bit.
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

// Fills the key in both forms: the bytes for Base64 text and the words for the cipher. On false
// either array may be left partly or wholly unset, so callers must not use them.
bool ParseKey(const std::string& text, uint8_t bytes[16], uint32_t words[4])
{
    if (text.size() != 32) {
        return false;
    }
    for (size_t i = 0; i < 16; ++i) {
        char* end = nullptr;
        const std::string pair = text.substr(i * 2, 2);
        const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
        // strtoul has to consume both characters of the pair; "1g" stops after the 1 and is
        // refused.
        if (end != pair.c_str() + 2) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    // The words are little-endian, so key text starting 01020304 gives a first word of 0x04030201.
    for (size_t word = 0; word < 4; ++word) {
        words[word] = GetLsfWord(bytes + word * 4);
    }
    return true;
}

// False means the file could not be opened. An empty file is read with success and gives an empty
// vector, which WalkContainer then refuses.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// Returns 2 so that callers can return it directly as the exit code for a bad command line;
// failures in the work itself return 1.
int Usage()
{
    std::fprintf(stderr,
                 "usage: lsftool write <file> <key> [--bad-crc N] <text>...\n"
                 "       lsftool list <file>\n"
                 "       lsftool print <file> <key>\n"
                 "       lsftool keytext <key>\n");
    return 2;
}

int WriteContainer(int argc, char** argv)
{
    // The key is argv[3]. Texts may be missing: the container is then just its four-byte count of
    // zero.
    if (argc < 4) {
        return Usage();
    }
    uint8_t keyBytes[16];
    uint32_t key[4];
    if (!ParseKey(argv[3], keyBytes, key)) {
        std::fprintf(stderr, "lsftool: a key is 32 hexadecimal digits\n");
        return 2;
    }
    int first = 4;
    long badCrc = -1;
    // The option needs its number in argv[5] as well; a lone "--bad-crc" after the key is written
    // as an ordinary text.
    if (argc > 5 && std::strcmp(argv[4], "--bad-crc") == 0) {
        badCrc = std::strtol(argv[5], nullptr, 10);
        first = 6;
    }
    std::vector<uint8_t> out;
    uint32_t count = 0;
    for (int i = first; i < argc; ++i, ++count) {
        const std::string text = argv[i];
        uLongf packed = compressBound(static_cast<uLong>(text.size()));
        // Eight spare bytes hold the four of the CRC and up to three of padding. They start as
        // zero, so the padding has a fixed value before enciphering.
        std::vector<uint8_t> sealed(packed + 8, 0);
        if (compress(sealed.data(), &packed, reinterpret_cast<const Bytef*>(text.data()),
                     static_cast<uLong>(text.size())) != Z_OK) {
            std::fprintf(stderr, "lsftool: compress failed\n");
            return 1;
        }
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
        if (static_cast<long>(count) == badCrc) {
            // One flipped bit is enough to fail the check, while the packed data stays valid, so a
            // reader gets past inflating and stops at the CRC.
            crc ^= 0x00010000u;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            // `packed` is now the real compressed length rather than the bound, so the CRC sits
            // directly behind the data, where PrintContainer looks for it at sealed - 4.
            sealed[packed + static_cast<size_t>(shift / 8)] = static_cast<uint8_t>(crc >> shift);
        }
        const uint32_t sealedLength = static_cast<uint32_t>(packed) + 4;
        // Rounds up to whole 32-bit words: a sealed length of 13 gives a block of 16, and 12 stays
        // 12. The exact length is stored too, since the CRC can't be located from the padded one.
        const uint32_t block = (sealedLength + 3) & ~3u;
        if (!zkwebtools::XxteaEncrypt(sealed.data(), sealedLength, sealed.data(), sealed.size(), key)) {
            std::fprintf(stderr, "lsftool: encipher failed\n");
            return 1;
        }
        // The three words go out in the order WalkContainer reads them: plain size, sealed length,
        // block length. They are not enciphered, which lets `list` work without a key.
        PutLsfWord(out, static_cast<uint32_t>(text.size()));
        PutLsfWord(out, sealedLength);
        PutLsfWord(out, block);
        out.insert(out.end(), sealed.begin(), sealed.begin() + block);
    }
    PutLsfWord(out, count);
    // The file is opened only after every object has been sealed, so an earlier failure leaves an
    // existing file untouched.
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A failed open leaves the stream in a failed state and the write does nothing, so this one
    // check covers both.
    if (!file) {
        std::fprintf(stderr, "lsftool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// Walks the objects; `visit` gets each one's fields and block. False (with
// a message) when the fields run past the file.
template <typename Visit>
bool WalkContainer(const std::vector<uint8_t>& bytes, uint32_t& count, Visit visit)
{
    if (bytes.size() < 4) {
        std::fprintf(stderr, "lsftool: shorter than its count\n");
        return false;
    }
    const size_t end = bytes.size() - 4;
    // The count is the last word of the file, and it is set before the walk, so the caller has it
    // even when an object is refused.
    count = GetLsfWord(bytes.data() + end);
    size_t offset = 0;
    for (uint32_t index = 0; offset < end; ++index) {
        if (end - offset < 12) {
            std::fprintf(stderr, "lsftool: object %u: fields cut short\n", index);
            return false;
        }
        const uint32_t size = GetLsfWord(bytes.data() + offset);
        const uint32_t sealed = GetLsfWord(bytes.data() + offset + 4);
        const uint32_t block = GetLsfWord(bytes.data() + offset + 8);
        // Compares against what is left instead of adding to the offset, so a huge block value
        // can't wrap. The check above guarantees that the subtraction of 12 doesn't go below zero.
        if (block > end - offset - 12) {
            std::fprintf(stderr, "lsftool: object %u: block of %u runs past the file\n", index, block);
            return false;
        }
        if (!visit(index, size, sealed, block, bytes.data() + offset + 12)) {
            return false;
        }
        offset += 12 + block;
    }
    return true;
}

int ListContainer(int argc, char** argv)
{
    std::vector<uint8_t> bytes;
    if (argc != 3 || !ReadWholeFile(argv[2], bytes)) {
        // argc is tested first, so argv[2] is read only when it exists. The comma expression
        // prints the message and yields exit code 1.
        return argc != 3 ? Usage() : (std::fprintf(stderr, "lsftool: cannot read %s\n", argv[2]), 1);
    }
    uint32_t count = 0;
    const bool whole =
        WalkContainer(bytes, count, [](uint32_t index, uint32_t size, uint32_t sealed, uint32_t block, const uint8_t*) {
            std::printf("object %u: size %u sealed %u block %u\n", index, size, sealed, block);
            return true;
        });
    // Printed even after a failed walk, following the objects that were still whole; it stays 0 if
    // the file was too short to hold a count.
    std::printf("count %u\n", count);
    return whole ? 0 : 1;
}

int PrintContainer(int argc, char** argv)
{
    uint8_t keyBytes[16];
    uint32_t key[4];
    std::vector<uint8_t> bytes;
    if (argc != 4 || !ParseKey(argv[3], keyBytes, key)) {
        return Usage();
    }
    if (!ReadWholeFile(argv[2], bytes)) {
        std::fprintf(stderr, "lsftool: cannot read %s\n", argv[2]);
        return 1;
    }
    uint32_t count = 0;
    const bool whole = WalkContainer(
        bytes, count, [&](uint32_t index, uint32_t size, uint32_t sealed, uint32_t block, const uint8_t* data) {
            // Deciphering works in place, so it gets a copy and the file's bytes stay as read.
            std::vector<uint8_t> plain(data, data + block);
            // These limits come before any use of the fields: below 4, sealed - 4 would wrap;
            // above block, the CRC would be read outside the buffer; and size is capped at 64 MiB
            // before it sets an allocation.
            if (sealed < 4 || sealed > block || size > (64u << 20) ||
                !zkwebtools::XxteaDecrypt(plain.data(), block, plain.data(), block, key)) {
                std::fprintf(stderr, "lsftool: object %u: bad sizes\n", index);
                return false;
            }
            // The extra byte keeps the buffer non-empty for an object of size 0. It isn't offered
            // to uncompress, whose capacity is exactly `size`, so data that inflates to more than
            // the stated size fails.
            std::vector<uint8_t> object(size + 1u);
            uLongf length = size;
            if (uncompress(object.data(), &length, plain.data(), sealed - 4) != Z_OK || length != size) {
                std::fprintf(stderr, "lsftool: object %u: does not inflate (wrong key?)\n", index);
                return false;
            }
            const uint32_t crc = static_cast<uint32_t>(crc32(0, object.data(), static_cast<uInt>(size)));
            if (crc != GetLsfWord(plain.data() + sealed - 4)) {
                std::fprintf(stderr, "lsftool: object %u: CRC mismatch\n", index);
                return false;
            }
            std::printf("%.*s\n", static_cast<int>(size), reinterpret_cast<const char*>(object.data()));
            return true;
        });
    return whole ? 0 : 1;
}

int PrintKeyText(int argc, char** argv)
{
    uint8_t keyBytes[16];
    uint32_t key[4];
    if (argc != 3 || !ParseKey(argv[2], keyBytes, key)) {
        return Usage();
    }
    std::string text;
    zkwebtools::Base64Encode(keyBytes, sizeof(keyBytes), text);
    std::printf("%s\n", text.c_str());
    return 0;
}

}  // namespace

// Passes argc and argv on whole, so each command finds its own arguments from argv[2] on.
int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "write") {
        return WriteContainer(argc, argv);
    }
    if (command == "list") {
        return ListContainer(argc, argv);
    }
    if (command == "print") {
        return PrintContainer(argc, argv);
    }
    if (command == "keytext") {
        return PrintKeyText(argc, argv);
    }
    return Usage();
}
