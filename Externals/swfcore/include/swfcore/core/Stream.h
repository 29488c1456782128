#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

// Lengths in SWF records are stored in twips, twenty to the pixel.
constexpr float kTwipsPerPixel = 20.0f;

class FileStream;
class String;

// The reader of SWF records and bytecode blocks: bit fields (most
// significant bit first), little-endian numbers, the three string forms, the
// AVM2 variable-length integer and nested tags. Every read that is not a bit
// field drops the pending bits first, so it starts at the next whole byte.
// Reads never pass the innermost open tag's end, nor the data end once set:
// past it they give zero bytes and strings stop there. A tag opened inside
// another ends no later than its parent, so a nested tag that claims a length
// past its sprite cannot eat the next tags. closeTag lands on the end
// whatever was read inside.
//
// The stream keeps its own count of the file position, so a read costs one
// call to the file instead of two; it asks the file again after a seek and
// after file() hands the file out (whoever reads it directly moves it).
class Stream {
public:
    // `file` stays the caller's; `compressed` is only recorded.
    Stream(FileStream* file, int32_t compressed);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void align()
    {
        mBitBuffer = 0;
        mBitsLeft = 0;
    }
    // The next n bits; n <= 0 reads nothing and gives 0.
    uint32_t readUInt(int n);
    // readUInt sign-extended from bit n - 1.
    int32_t readSInt(int n);
    bool readBit() { return readUInt(1) != 0; }

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    // 16.16 fixed point.
    float readFixed();
    // Sign, 5-bit exponent biased by 16 (never infinite), 10-bit mantissa.
    float readFloat16();
    float readFloat();
    double readDouble();
    uint32_t readVarU32();

    // Up to and including a zero byte (or the end of the file).
    void readString(String& out);
    // One length byte, then that many bytes; the text stops at a zero.
    void readLengthString(String& out);
    // Exactly `length` bytes, which `out` borrows from the stream's scratch
    // buffer: valid only until the next string read on this stream.
    void readStringFixed(int32_t length, String& out);

    int32_t getPosition();
    int32_t seek(int32_t position);

    // Where the data ends (INT32_MAX, the default: wherever the file ends).
    void setDataEnd(int32_t end);
    int32_t getDataEnd() const { return mDataEnd; }
    // Reads up to `count` bytes, no further than the innermost end; the
    // bytes read.
    int32_t readBytes(void* buffer, int32_t count);

    // Reads a tag header and opens the tag; its code. The end is clamped to
    // the enclosing tag's end and to the data end.
    int32_t openTag();
    int32_t getTagEndPosition() const;
    int32_t closeTag();
    int32_t openTagCount() const { return mTagEnds.size(); }

    int32_t isCompressed() const { return mCompressed; }
    // The file itself, for readers that take a block at once; the stream
    // asks it for its position at the next read.
    FileStream* file() const
    {
        mPositionKnown = false;
        return mFile;
    }

private:
    void updateLimit();
    int32_t fetch(void* buffer, int32_t count);
    int32_t position();

    int32_t mCompressed;
    FileStream* mFile;
    uint8_t mBitBuffer = 0;
    uint8_t mBitsLeft = 0;
    Array<int32_t> mTagEnds;
    Array<char> mScratch;
    int32_t mDataEnd = INT32_MAX;
    // The innermost end, INT32_MAX when reads are unbounded.
    int32_t mLimit = INT32_MAX;
    // The file position as counted by the reads since it was last asked.
    int32_t mPosition = 0;
    mutable bool mPositionKnown = false;
};

}  // namespace swfcore
