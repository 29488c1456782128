#pragma once

#include <cstdint>

namespace swfcore {

template <class T>
class Array;

// The player's text: UTF-8 bytes, up to 14 of them inline in the record,
// longer texts in a buffer from the player allocator that grows in 16-byte
// steps ((length + 16) & ~15 bytes). The record caches a 23-bit
// case-insensitive hash so that the player's tables never rehash a name.
//
// Flags: bits 0 to 22 the cached hash (0x7FFFFF: not computed), bit 23
// permanent (lives as long as the pool or table that made it, and is shared
// by pointer), bit 24 owns its heap buffer.
class String {
public:
    static constexpr uint32_t kHashMask = 0x7FFFFF;
    static constexpr uint32_t kPermanent = 1u << 23;
    static constexpr uint32_t kOwnsBuffer = 1u << 24;
    // Longest text kept inline.
    static constexpr int32_t kInlineLength = 14;

    String();
    // A null pointer gives the empty text.
    String(const char* text);  // NOLINT: implicit like a C string literal
    String(const char* bytes, int32_t count);
    // Copies the text and the source's hash (computing it there if needed).
    String(const String& other);
    // Takes the other's text, hash and flags and leaves it empty.
    String(String&& other) noexcept;
    ~String();

    // Copies the text and the source's hash; the permanent and ownership
    // bits of this record stay as they are.
    String& operator=(const String& other);
    // Replaces the text and forgets the hash; a null pointer changes nothing.
    String& operator=(const char* text);

    int32_t length() const { return isHeap() ? mHeap.size - 1 : mInline.size - 1; }
    bool isHeap() const { return mInline.size == kHeapMarker; }
    const char* c_str() const { return isHeap() ? mHeap.data : mInline.text; }
    // The byte at `index` (0 to length).
    char* charAt(int32_t index) { return (isHeap() ? mHeap.data : mInline.text) + index; }
    uint32_t flags() const { return mFlags; }
    bool isPermanent() const { return (mFlags & kPermanent) != 0; }
    void setPermanent() { mFlags |= kPermanent; }

    // Sets the length and the terminator; the bytes between the old and the
    // new terminator are left for the caller to write. Keeps the hash.
    void resize(int32_t length);

    void computeHash() const;
    void invalidateHash() { mFlags |= kHashMask; }
    // The cached case-insensitive hash, sign-extended from 23 bits.
    int32_t getHash() const;
    // h = h * 33 XOR byte over the bytes, last first, seed 5381, no folding.
    int32_t hashCaseSensitive() const;

    // Byte-wise comparisons; a null text compares as the empty one.
    bool equals(const char* text) const;
    bool operator==(const String& other) const;
    // Byte order of the texts as unsigned bytes up to the terminator: case
    // counts and no locale applies ("Z" comes before "a").
    bool lessThan(const String& other) const;
    bool greaterThan(const String& other) const;
    bool operator!=(const char* text) const { return !equals(text); }

    void append(const char* text);
    void appendCodepoint(uint32_t codepoint);

    // Characters in the first `count` bytes.
    static int32_t utf8Length(const char* bytes, int32_t count);
    // The code point of character `index`; 0 past the end.
    uint32_t utf8CharAt(int32_t index) const;
    // Characters start to end - 1 into `result` (0 <= start <= end <= characters).
    void substringUtf8(String& result, int32_t start, int32_t end) const;
    // The text as 16-bit units (code points above 0xFFFF are cut to their
    // low 16 bits; a unit of 0 ends the text). No terminator is stored.
    void decodeUtf16(Array<uint16_t>& units) const;
    // Replaces the text by the UTF-8 form of the zero-terminated units, each
    // unit on its own (surrogate halves become three-byte sequences). The
    // flags are left alone: callers with a computed hash forget it.
    void assignUtf16(const uint16_t* units);

    // ASCII letters mapped; every other character stays.
    String toUpperCase() const;
    String toLowerCase() const;

    // Makes a permanent string in `record` (room for one String) over
    // `length` bytes: inline when it fits, else over `textStorage` (length + 1
    // bytes that outlive the record), which it does not own.
    static String* makePermanent(void* record, const char* bytes, int32_t length, char* textStorage);

    // Makes this text refer to `length` bytes at `bytes` (followed by a zero
    // byte) without owning them, whatever its length: it changes when they
    // do, and must be copied before they go.
    void borrow(char* bytes, int32_t length);

private:
    static constexpr uint8_t kHeapMarker = 0xFF;

    struct InlineForm {
        uint8_t size;  // length + 1
        char text[15];
    };
    struct HeapForm {
        uint8_t marker;
        int32_t size;  // length + 1
        char* data;
    };

    void assignBytes(const char* bytes, int32_t count);
    void freeBuffer();
    template <char (*Map)(char)>
    String mapped() const;

    union {
        InlineForm mInline;
        HeapForm mHeap;
    };
    // Written by getHash on strings that are only read.
    mutable uint32_t mFlags;
};

// Frees a String record that came from swf_new, with its buffer.
void delete_string(String* string);

}  // namespace swfcore
