/*
 * Holds text as UTF-8 in a small record: short text sits inline, longer text in a buffer whose
 * capacity follows from its length. The stored size counts the terminator, so an empty string has
 * size 1. Permanent and borrowed buffers are not owned, so the destructor leaves them alone, and a
 * resize to a different long length moves the text to a buffer of its own. The flags also cache a
 * 23-bit hash that ignores case, with all ones meaning that it has not been computed.
 */
#include "swfcore/core/String.h"

#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Array.h"
#include "swfcore/core/CString.h"
#include "swfcore/core/Utf8.h"

namespace swfcore {

namespace {

constexpr uint32_t kHashSeed = 5381;

// Marker, size and an 8-byte pointer in the first 16 bytes, then the flags:
// a record is one 24-byte unit.
static_assert(sizeof(String) == 24);

// Bytes of the heap buffer of a text of `length` bytes: the terminator
// included, in 16-byte steps. The record keeps no capacity of its own; an
// owned buffer's is always this.
int32_t capacityFor(int32_t length)
{
    // Length 15 gives 16, while length 16 gives 32, because the terminator needs a 17th byte.
    return (length + 16) & ~15;
}

}  // namespace

String::String() : mFlags(kHashMask | kOwnsBuffer)
{
    mInline.size = 1;
    memset(mInline.text, 0, sizeof mInline.text);
}

String::String(const char* text) : String(text, text != nullptr ? int32_t(strlen(text)) : 0) {}

String::String(const char* bytes, int32_t count) : mFlags(kHashMask | kOwnsBuffer)
{
    // A new record has no text to keep or alias, so it is written directly.
    if (bytes == nullptr || count <= 0) {
        count = 0;
    }
    if (count <= kInlineLength) {
        mInline.size = uint8_t(count + 1);
        // memcpy may not be given a null source even for zero bytes, hence the empty literal.
        memcpy(mInline.text, bytes != nullptr ? bytes : "", size_t(count));
        memset(mInline.text + count, 0, sizeof mInline.text - size_t(count));
        return;
    }
    const int32_t cap = capacityFor(count);
    auto* buffer = static_cast<char*>(swf_malloc(size_t(cap)));
    memcpy(buffer, bytes, size_t(count));
    memset(buffer + count, 0, size_t(cap - count));
    mHeap.marker = kHeapMarker;
    mHeap.size = count + 1;
    mHeap.data = buffer;
}

String::String(const String& other) : String()
{
    *this = other;
}

String::String(String&& other) noexcept : mFlags(other.mFlags)
{
    memcpy(static_cast<void*>(&mInline), &other.mInline, sizeof mInline);
    // The record's bytes, and with them any heap pointer, now belong to the new string. The source
    // becomes an empty inline string so that its destructor does not free the buffer too.
    other.mInline.size = 1;
    memset(other.mInline.text, 0, sizeof other.mInline.text);
    other.mFlags = kHashMask | kOwnsBuffer;
}

String::~String()
{
    freeBuffer();
}

void String::freeBuffer()
{
    if (isHeap() && (mFlags & kOwnsBuffer) != 0) {
        // The heap wants the block's size back, and it is recomputed from the length. This works
        // only while an owned buffer is allocated with exactly capacityFor bytes.
        swf_free(mHeap.data, size_t(capacityFor(mHeap.size - 1)));
    }
}

String& String::operator=(const String& other)
{
    if (this == &other) {
        return *this;
    }
    // Asking the source for its hash also caches it there, so neither string has to compute it
    // again.
    const uint32_t hash = uint32_t(other.getHash()) & kHashMask;
    assignBytes(other.c_str(), other.length());
    mFlags = (mFlags & ~kHashMask) | hash;
    return *this;
}

String& String::operator=(const char* text)
{
    // Null leaves the old text in place, whereas the constructor turns null into an empty string.
    if (text == nullptr) {
        return *this;
    }
    assignBytes(text, int32_t(strlen(text)));
    invalidateHash();
    return *this;
}

void String::assignBytes(const char* bytes, int32_t count)
{
    const char* own = c_str();
    if (bytes >= own && bytes <= own + length()) {
        // The source is this string's own text, which resizing may move.
        String copy(bytes, count);
        // The copy has its own storage, so this second call passes the overlap test and goes on to
        // the resize.
        assignBytes(copy.c_str(), count);
        return;
    }
    resize(count);
    memcpy(charAt(0), bytes, size_t(count));
}

// Changes the length and keeps the text that fits, moving between the inline and heap forms as
// needed. The cached hash is not touched here; operator= and append renew or reset it after
// writing.
void String::resize(int32_t n)
{
    if (n < 0) {
        n = 0;
    }
    const int32_t cap = capacityFor(n);
    if (isHeap()) {
        if (mHeap.size == n + 1) {
            return;
        }
        if (n > kInlineLength) {
            if ((mFlags & kOwnsBuffer) == 0) {
                // A permanent text is shared; a changed copy gets its own buffer.
                auto* buffer = static_cast<char*>(swf_malloc(size_t(cap)));
                memset(buffer, 0, size_t(cap));
                memcpy(buffer, mHeap.data, size_t(n < mHeap.size ? n : mHeap.size));
                mHeap.data = buffer;
                mFlags |= kOwnsBuffer;
            } else if (cap != capacityFor(mHeap.size - 1)) {
                // Reallocates only when the 16-byte step changes: going from length 20 to 30 keeps
                // a capacity of 32, so the buffer stays where it is.
                mHeap.data =
                    static_cast<char*>(swf_realloc(mHeap.data, size_t(cap), size_t(capacityFor(mHeap.size - 1))));
            }
            mHeap.size = n + 1;
            mHeap.data[n] = '\0';
            return;
        }
        // The inline form shares its bytes with the heap form, so pointer, capacity and ownership
        // must be saved before mInline is written.
        char* old = mHeap.data;
        const int32_t oldCapacity = capacityFor(mHeap.size - 1);
        const bool owned = (mFlags & kOwnsBuffer) != 0;
        mInline.size = uint8_t(n + 1);
        const size_t kept = strnlen(old, sizeof mInline.text);
        memcpy(mInline.text, old, kept);
        memset(mInline.text + kept, 0, sizeof mInline.text - kept);
        mInline.text[n] = '\0';
        if (owned) {
            swf_free(old, size_t(oldCapacity));
        }
        mFlags |= kOwnsBuffer;
        return;
    }
    if (mInline.size == n + 1) {
        return;
    }
    if (n <= kInlineLength) {
        mInline.size = uint8_t(n + 1);
        mInline.text[n] = '\0';
        return;
    }
    auto* buffer = static_cast<char*>(swf_malloc(size_t(cap)));
    memset(buffer, 0, size_t(cap));
    // The inline text must be copied out before the heap fields below overwrite it. Its size
    // includes the terminator.
    memcpy(buffer, mInline.text, size_t(mInline.size));
    mHeap.marker = kHeapMarker;
    mHeap.size = n + 1;
    mHeap.data = buffer;
    mFlags |= kOwnsBuffer;
}

void String::computeHash() const
{
    const uint32_t h = hash_nocase(c_str(), length(), kHashSeed) & kHashMask;
    mFlags = (mFlags & ~kHashMask) | h;
}

int32_t String::getHash() const
{
    // A text whose real hash is all ones looks uncomputed and is hashed again on each call, with
    // the same result.
    if ((mFlags & kHashMask) == kHashMask) {
        computeHash();
    }
    // Bit 22 is the sign.
    return int32_t((mFlags & kHashMask) << 9) >> 9;
}

int32_t String::hashCaseSensitive() const
{
    return int32_t(hash_case_sensitive(c_str(), length(), kHashSeed));
}

bool String::equals(const char* text) const
{
    return strcmp(c_str(), text != nullptr ? text : "") == 0;
}

bool String::operator==(const String& other) const
{
    // Length and bytes both count here, so text behind an embedded zero matters. equals, lessThan
    // and greaterThan use strcmp and stop at the first zero.
    return this == &other || (length() == other.length() && memcmp(c_str(), other.c_str(), size_t(length())) == 0);
}

bool String::lessThan(const String& other) const
{
    return strcmp(c_str(), other.c_str()) < 0;
}

bool String::greaterThan(const String& other) const
{
    return strcmp(c_str(), other.c_str()) > 0;
}

void String::append(const char* text)
{
    if (text == nullptr) {
        return;
    }
    const int32_t added = int32_t(strlen(text));
    const int32_t start = length();
    const char* own = c_str();
    // Text from within this string would be lost if the resize moved the buffer, so it is copied
    // first.
    if (text >= own && text <= own + start) {
        String copy(text);
        append(copy.c_str());
        return;
    }
    resize(start + added);
    // The extra byte brings the terminator along.
    memcpy(charAt(start), text, size_t(added) + 1);
    invalidateHash();
}

void String::appendCodepoint(uint32_t codepoint)
{
    char encoded[8];
    int32_t size = 0;
    utf8_encode_char(encoded, &size, codepoint);
    encoded[size] = '\0';
    append(encoded);
}

int32_t String::utf8Length(const char* bytes, int32_t count)
{
    if (bytes == nullptr || count <= 0) {
        return 0;
    }
    const char* cursor = bytes;
    int32_t characters = 0;
    // Counts characters rather than bytes, ending at a zero character even if count has not been
    // reached.
    while (cursor - bytes < count && utf8_decode_next(&cursor) != 0) {
        ++characters;
    }
    return characters;
}

uint32_t String::utf8CharAt(int32_t index) const
{
    if (index < 0) {
        return 0;
    }
    const char* cursor = c_str();
    for (int32_t i = 0;; ++i) {
        const uint32_t c = utf8_decode_next(&cursor);
        // An index past the end gives 0, the same value as the terminator.
        if (c == 0 || i == index) {
            return c;
        }
    }
}

// Takes the characters from start up to but not including end, counted in code points. For "héllo"
// with 1 and 3, from stops at byte 1 and cursor at byte 4, giving the three bytes of "él". A start
// that the loop never meets, such as a negative one, gives an empty result.
void String::substringUtf8(String& result, int32_t start, int32_t end) const
{
    if (start >= end) {
        result = "";
        return;
    }
    const char* text = c_str();
    const char* cursor = text;
    const char* from = nullptr;
    int32_t index = 0;
    for (; index < end; ++index) {
        if (index == start) {
            from = cursor;
        }
        if (utf8_decode_next(&cursor) == 0) {
            break;
        }
    }
    if (from == nullptr) {
        from = cursor;
    }
    // The piece is built as a separate string before it is assigned, so result may be this very
    // string.
    result = String(from, int32_t(cursor - from));
}

void String::decodeUtf16(Array<uint16_t>& units) const
{
    units.resize(0);
    const char* cursor = c_str();
    for (;;) {
        const auto unit = uint16_t(utf8_decode_next(&cursor));
        // The closing zero ends the loop and is not stored in units.
        if (unit == 0) {
            return;
        }
        units.push_back(unit);
    }
}

void String::assignUtf16(const uint16_t* units)
{
    if (units == nullptr) {
        return;
    }
    int32_t total = 0;
    int32_t count = 0;
    for (;; ++count) {
        // The zero unit is measured too, and encoded by the loop below, so total includes the
        // terminator and the new length is total - 1.
        total += utf8_encoded_size(units[count]);
        if (units[count] == 0) {
            break;
        }
    }
    // The encoding may run over the old text, so it goes to the side first.
    Array<char> encoded;
    encoded.resize(total);
    int32_t index = 0;
    for (int32_t i = 0; i <= count; ++i) {
        utf8_encode_char(encoded.data(), &index, units[i]);
    }
    resize(total - 1);
    memcpy(charAt(0), encoded.data(), size_t(total));
}

// Decodes and re-encodes the text character by character, applying Map below 0x80 only. Letters
// outside ASCII therefore keep their case.
template <char (*Map)(char)>
String String::mapped() const
{
    String result;
    const char* cursor = c_str();
    for (;;) {
        uint32_t c = utf8_decode_next(&cursor);
        if (c == 0) {
            return result;
        }
        if (c < 0x80) {
            c = uint8_t(Map(char(c)));
        }
        result.appendCodepoint(c);
    }
}

String String::toUpperCase() const
{
    return mapped<ascii_to_upper>();
}

String String::toLowerCase() const
{
    return mapped<ascii_to_lower>();
}

// Builds a string in memory supplied by the caller. Text longer than kInlineLength needs length +
// 1 bytes at textStorage; shorter text never touches it, so it may be null.
String* String::makePermanent(void* record, const char* bytes, int32_t length, char* textStorage)
{
    auto* string = new (record) String();
    if (length <= kInlineLength) {
        string->resize(length);
        memcpy(string->mInline.text, bytes, size_t(length));
    } else {
        memcpy(textStorage, bytes, size_t(length));
        textStorage[length] = '\0';
        string->mHeap.marker = kHeapMarker;
        string->mHeap.size = length + 1;
        string->mHeap.data = textStorage;
    }
    // Without kOwnsBuffer the destructor will not free the text storage.
    string->mFlags = kHashMask | kPermanent;
    return string;
}

// Points the string at the caller's bytes in heap form, however short the text is. The bytes must
// outlive this use and have a zero at bytes[length], since none is written here.
void String::borrow(char* bytes, int32_t length)
{
    freeBuffer();
    mHeap.marker = kHeapMarker;
    mHeap.size = length + 1;
    mHeap.data = bytes;
    mFlags = kHashMask;
}

void delete_string(String* string)
{
    if (string == nullptr) {
        return;
    }
    string->~String();
    // The size is passed as 0, as in RefCounted::dropRef, and the heaps look it up.
    swf_free(string, 0);
}

}  // namespace swfcore
