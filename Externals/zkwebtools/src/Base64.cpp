/*
 * Turns bytes into Base64 text and back, with the standard alphabet or one the caller gives.
 * Encoding appends to the output string, and the standard form can then break it into lines.
 * Decoding drops trailing equals signs, maps characters to 6-bit values through a reverse table
 * and lets Packer join them into bytes, up to the given capacity. When it need not skip
 * characters, the standard decoder takes whole groups of four directly and leaves the rest to
 * Packer. Overloads without a capacity set no limit, so their callers must provide the room.
 */
#include "zkwebtools/Base64.h"

#include <cstring>
#include <limits>

namespace zkwebtools {

namespace {

constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real values end at 63, so this mark cannot collide with one.
constexpr uint8_t kOutside = 0xFF;

struct ReverseTable {
    uint8_t value[256];
};

// The standard alphabet's values; kOutside marks every other byte so that the
// skip flag can find them (without it they decode as 0).
const ReverseTable& StandardTable()
{
    // Built once, on the first call; the language makes that initialisation safe between threads,
    // and the table is only read afterwards.
    static const ReverseTable table = [] {
        ReverseTable t;
        std::memset(t.value, kOutside, sizeof(t.value));
        for (int i = 0; i < 64; ++i) {
            t.value[static_cast<uint8_t>(kStandardAlphabet[i])] = static_cast<uint8_t>(i);
        }
        return t;
    }();
    return table;
}

// Appends to `out` and leaves it unchanged on false. `bytes` must not point into `out`, because
// the resize may move its storage.
bool EncodeWith(const void* bytes, size_t count, std::string& out, const char* alphabet)
{
    if (bytes == nullptr || count == 0) {
        return false;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Written in place into the grown string: appending character by
    // character costs more than the encoding itself.
    const size_t start = out.size();
    // Every started group of 3 bytes takes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.resize(start + (count + 2) / 3 * 4);
    char* text = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= count; i += 3, text += 4) {
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        text[0] = alphabet[(group >> 18) & 63];
        text[1] = alphabet[(group >> 12) & 63];
        text[2] = alphabet[(group >> 6) & 63];
        text[3] = alphabet[group & 63];
    }
    // One or two bytes are left over; their last bits are filled up with zeros. The byte 0x4D
    // gives the values 19 and 16, so "TQ==".
    if (count - i == 1) {
        text[0] = alphabet[in[i] >> 2];
        text[1] = alphabet[(in[i] & 3) << 4];
        text[2] = '=';
        text[3] = '=';
    } else if (count - i == 2) {
        text[0] = alphabet[in[i] >> 2];
        text[1] = alphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        text[2] = alphabet[(in[i + 1] & 15) << 2];
        text[3] = '=';
    }
    return true;
}

size_t StripPadding(const char* text, size_t length)
{
    while (length > 0 && text[length - 1] == '=') {
        --length;
    }
    return length;
}

// Packs 6-bit values in groups of 4 into `out`, stopping at `capacity`.
class Packer {
public:
    Packer(uint8_t* out, size_t capacity) : mOut(out), mCapacity(capacity) {}

    // Values gather in mGroup from the high end; the fourth completes 24 bits, which leave as 3
    // bytes, highest first.
    void Add(uint8_t sixBits)
    {
        mGroup = (mGroup << 6) | (sixBits & 63u);
        if (++mPending == 4) {
            Put(static_cast<uint8_t>(mGroup >> 16));
            Put(static_cast<uint8_t>(mGroup >> 8));
            Put(static_cast<uint8_t>(mGroup));
            mGroup = 0;
            mPending = 0;
        }
    }

    // A final group of 2 or 3 values gives 1 or 2 bytes; a single one nothing.
    size_t Finish()
    {
        // Two values hold 12 bits, of which the low 4 are filler: 19 and 16 make 1232, and 1232 >>
        // 4 is 0x4D again. Three hold 18 bits with 2 of filler. The group is not cleared, so call
        // this once, after the last Add.
        if (mPending == 2) {
            Put(static_cast<uint8_t>(mGroup >> 4));
        } else if (mPending == 3) {
            Put(static_cast<uint8_t>(mGroup >> 10));
            Put(static_cast<uint8_t>(mGroup >> 2));
        }
        return mWritten;
    }

private:
    void Put(uint8_t byte)
    {
        // Bytes beyond the capacity are dropped without an error, and mWritten counts the stored
        // ones only.
        if (mWritten < mCapacity) {
            mOut[mWritten++] = byte;
        }
    }

    uint8_t* mOut;
    size_t mCapacity;
    size_t mWritten = 0;
    uint32_t mGroup = 0;
    int mPending = 0;
};

// Must agree with Packer::Finish on the last group: 6 characters give 3 + 1 = 4 bytes, while 5
// give 3 because a single value makes no byte.
size_t BytesOf(size_t characters)
{
    const size_t rest = characters % 4;
    return characters / 4 * 3 + (rest == 2 ? 1 : rest == 3 ? 2 : 0);
}

}  // namespace

bool Base64Encode(const void* bytes, size_t count, std::string& out, uint32_t lineLength)
{
    if (!EncodeWith(bytes, count, out, kStandardAlphabet)) {
        return false;
    }
    // Breaks go between lines, not after the last one: 8 characters with a lineLength of 4 become
    // 4, CR LF, 4.
    if (lineLength > 0 && out.size() > lineLength) {
        std::string broken;
        // There are at most size / lineLength breaks of 2 characters each, so the appends below
        // need no further allocation.
        broken.reserve(out.size() + out.size() / lineLength * 2);
        for (size_t start = 0; start < out.size(); start += lineLength) {
            if (start > 0) {
                broken.append("\r\n");
            }
            broken.append(out, start, lineLength);
        }
        out.swap(broken);
    }
    return true;
}

bool Base64EncodeWithAlphabet(const void* bytes, size_t count, std::string& out, const char* alphabet)
{
    return alphabet != nullptr && EncodeWith(bytes, count, out, alphabet);
}

// Returns the number of bytes written. A short buffer gives a truncated result: 8 characters into
// a capacity of 4 store 3 bytes in the group loop and 1 through the packer.
size_t Base64Decode(const char* text, size_t length, void* out, size_t capacity, bool skipOthers)
{
    if (out == nullptr || text == nullptr) {
        return 0;
    }
    length = StripPadding(text, length);
    const ReverseTable& table = StandardTable();
    auto* bytes = static_cast<uint8_t*>(out);
    size_t i = 0;
    size_t written = 0;
    // Skipped characters would shift the group boundaries, so with skipOthers everything goes
    // through the packer.
    if (!skipOthers) {
        // Whole groups while they fit, without the packer's per-byte checks.
        for (; i + 4 <= length && written + 3 <= capacity; i += 4, written += 3) {
            const uint32_t group = (uint32_t{table.value[static_cast<uint8_t>(text[i])] & 63u} << 18) |
                                   (uint32_t{table.value[static_cast<uint8_t>(text[i + 1])] & 63u} << 12) |
                                   (uint32_t{table.value[static_cast<uint8_t>(text[i + 2])] & 63u} << 6) |
                                   (table.value[static_cast<uint8_t>(text[i + 3])] & 63u);
            bytes[written] = static_cast<uint8_t>(group >> 16);
            bytes[written + 1] = static_cast<uint8_t>(group >> 8);
            bytes[written + 2] = static_cast<uint8_t>(group);
        }
    }
    // The loop above stops on a group boundary, so the packer can start with an empty group right
    // behind the bytes already written.
    Packer packer(bytes + written, capacity - written);
    for (; i < length; ++i) {
        const uint8_t value = table.value[static_cast<uint8_t>(text[i])];
        if (value == kOutside && skipOthers) {
            continue;
        }
        packer.Add(value);
    }
    return written + packer.Finish();
}

// `out` needs room for the count Base64DecodedLength gives for the same text and flag.
size_t Base64Decode(const char* text, size_t length, void* out, bool skipOthers)
{
    return Base64Decode(text, length, out, std::numeric_limits<size_t>::max(), skipOthers);
}

size_t Base64Decode(const std::string& text, void* out, bool skipOthers)
{
    return Base64Decode(text.data(), text.size(), out, std::numeric_limits<size_t>::max(), skipOthers);
}

size_t Base64DecodedLength(const std::string& text, bool skipOthers)
{
    size_t length = StripPadding(text.data(), text.size());
    // Counts just the characters the decoder would keep, so use the same flag for both calls.
    if (skipOthers) {
        const ReverseTable& table = StandardTable();
        size_t kept = 0;
        for (size_t i = 0; i < length; ++i) {
            kept += table.value[static_cast<uint8_t>(text[i])] != kOutside ? 1 : 0;
        }
        length = kept;
    }
    return BytesOf(length);
}

size_t Base64DecodeWithAlphabet(const char* text, size_t length, void* out, size_t capacity, const char* alphabet)
{
    if (out == nullptr || text == nullptr || alphabet == nullptr) {
        return 0;
    }
    // Rebuilt on each call from the first 64 characters of `alphabet`, which must therefore be
    // that long. If a character repeats, its last position wins.
    uint8_t reverse[128] = {};
    for (int i = 0; i < 64; ++i) {
        const auto c = static_cast<uint8_t>(alphabet[i]);
        if (c < 128) {
            reverse[c] = static_cast<uint8_t>(i);
        }
    }
    length = StripPadding(text, length);
    Packer packer(static_cast<uint8_t*>(out), capacity);
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // A character that is not in the alphabet counts as 0 and still takes its place in the
        // group; nothing is skipped here.
        packer.Add(c < 128 ? reverse[c] : 0);
    }
    return packer.Finish();
}

size_t Base64DecodeWithAlphabet(const char* text, size_t length, void* out, const char* alphabet)
{
    return Base64DecodeWithAlphabet(text, length, out, std::numeric_limits<size_t>::max(), alphabet);
}

size_t Base64DecodeWithAlphabet(const std::string& text, void* out, const char* alphabet)
{
    return Base64DecodeWithAlphabet(text.data(), text.size(), out, std::numeric_limits<size_t>::max(), alphabet);
}

}  // namespace zkwebtools
