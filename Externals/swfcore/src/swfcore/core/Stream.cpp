/*
 * Reads bit fields and byte-aligned little-endian values of SWF data from a FileStream. The reads
 * all end in fetch, which stops at mLimit: the end of the innermost open tag, or the end of the
 * data when no tag is open. openTag pushes a tag's end and closeTag pops it and seeks there, so
 * the calls must be paired. The file position is cached and asked for again after a seek.
 */
#include "swfcore/core/Stream.h"

#include <cstring>

#include "swfcore/core/FileStream.h"
#include "swfcore/core/String.h"
#include "swfcore/core/VarU32.h"

namespace swfcore {

namespace {
constexpr int32_t kScratchCapacity = 256;
}

Stream::Stream(FileStream* file, int32_t compressed) : mCompressed(compressed), mFile(file)
{
    mScratch.reserve(kScratchCapacity);
}

Stream::~Stream() = default;

uint32_t Stream::readUInt(int n)
{
    uint32_t result = 0;
    int remaining = n;
    while (remaining > 0) {
        if (mBitsLeft == 0) {
            uint8_t byte = 0;
            fetch(&byte, 1);
            mBitBuffer = byte;
            mBitsLeft = 8;
        }
        // The field ends inside this byte, so its upper bits are taken and the lower d bits wait
        // for the next read. Reading 3 bits of 10110000 gives 101 and leaves 10000 with mBitsLeft
        // at 5.
        if (remaining < mBitsLeft) {
            const int d = mBitsLeft - remaining;
            result |= uint32_t(mBitBuffer) >> d;
            mBitBuffer &= uint8_t((1u << d) - 1);
            mBitsLeft = uint8_t(d);
            break;
        }
        remaining -= mBitsLeft;
        // A field wider than 32 bits keeps its low 32.
        if (remaining < 32) {
            result |= uint32_t(mBitBuffer) << remaining;
        }
        mBitBuffer = 0;
        mBitsLeft = 0;
    }
    return result;
}

int32_t Stream::readSInt(int n)
{
    uint32_t value = readUInt(n);
    // Copies the sign bit upwards: with n = 4, binary 1110 becomes -2. A full 32-bit value needs
    // no extension, and a shift by 32 would be undefined.
    if (n > 0 && n < 32 && (value & (1u << (n - 1))) != 0) {
        value |= ~0u << n;
    }
    return int32_t(value);
}

uint8_t Stream::readU8()
{
    align();
    uint8_t byte = 0;
    fetch(&byte, 1);
    return byte;
}

uint16_t Stream::readU16()
{
    align();
    uint8_t b[2] = {};
    fetch(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t Stream::readU32()
{
    align();
    uint8_t b[4] = {};
    fetch(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

float Stream::readFixed()
{
    return float(int32_t(readU32())) / 65536.0f;
}

float Stream::readFloat16()
{
    const uint32_t h = readU16();
    uint32_t bits = (h & 0x8000) << 16;
    const uint32_t e = (h >> 10) & 31;
    if (e != 0) {
        // The exponent bias here is 16, one more than in the IEEE half format: 0x4000 has e = 16,
        // which becomes 127, so the value is 1.0.
        bits |= (e + 111) << 23;
    }
    bits |= (h & 0x3FF) << 13;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float Stream::readFloat()
{
    const uint32_t bits = readU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double Stream::readDouble()
{
    // The low word comes first in the data. It is read in its own statement because the order of
    // two calls within one expression is not fixed.
    const uint64_t low = readU32();
    const uint64_t bits = low | (uint64_t(readU32()) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t Stream::readVarU32()
{
    align();
    return decode_var_u32([this] {
        uint8_t byte = 0;
        fetch(&byte, 1);
        return uint32_t(byte);
    });
}

void Stream::readString(String& out)
{
    align();
    mScratch.clear();
    for (;;) {
        uint8_t byte = 0;
        // The end of the data closes the string just as a zero byte does.
        if (fetch(&byte, 1) <= 0 || byte == 0) {
            break;
        }
        mScratch.push_back(char(byte));
    }
    out = String(mScratch.data(), mScratch.size());
}

void Stream::readLengthString(String& out)
{
    const int32_t length = readU8();
    mScratch.resize(length + 1);
    const int32_t read = fetch(mScratch.data(), length);
    // Fewer bytes than announced may have arrived, so the terminator goes behind those actually
    // read.
    mScratch[read] = '\0';
    out = String(mScratch.data(), int32_t(std::strlen(mScratch.data())));
}

void Stream::readStringFixed(int32_t length, String& out)
{
    align();
    if (length < 0) {
        length = 0;
    }
    mScratch.resize(length + 1);
    if (mScratch.size() != length + 1) {
        out = String();
        return;
    }
    const int32_t read = fetch(mScratch.data(), length);
    std::memset(mScratch.data() + read, 0, size_t(length + 1 - read));
    // The result points into mScratch without owning it, so its text holds only until the next
    // string read from this stream.
    out.borrow(mScratch.data(), length);
}

int32_t Stream::position()
{
    if (!mPositionKnown) {
        mPosition = mFile->tell();
        mPositionKnown = true;
    }
    return mPosition;
}

int32_t Stream::getPosition()
{
    return position();
}

int32_t Stream::seek(int32_t position)
{
    align();
    mPositionKnown = false;
    return mFile->seek(position);
}

int32_t Stream::fetch(void* buffer, int32_t count)
{
    if (mLimit != INT32_MAX) {
        const int64_t left = int64_t(mLimit) - position();
        if (left <= 0) {
            return 0;
        }
        if (count > left) {
            count = int32_t(left);
        }
    }
    const int32_t read = count == 1 ? (mFile->read(buffer, 1) > 0 ? 1 : 0) : mFile->readBytes(buffer, count);
    if (mPositionKnown) {
        mPosition += read;
    }
    if (read < count) {
        // The data stops before the tags that are open say they end (a
        // header or a tag length claiming more than the file holds): they
        // end here, so that loops bounded by the tag end stop rather than
        // read nothing for as long as a hostile count asks.
        const int32_t at = position();
        for (int32_t i = 0; i < mTagEnds.size(); ++i) {
            if (mTagEnds[i] > at) {
                mTagEnds[i] = at;
            }
        }
        updateLimit();
    }
    return read;
}

int32_t Stream::readBytes(void* buffer, int32_t count)
{
    align();
    return count > 0 ? fetch(buffer, count) : 0;
}

void Stream::updateLimit()
{
    mLimit = mTagEnds.empty() ? mDataEnd : mTagEnds[mTagEnds.size() - 1];
}

void Stream::setDataEnd(int32_t end)
{
    mDataEnd = end;
    updateLimit();
}

int32_t Stream::openTag()
{
    // The low 6 bits are the length and the upper 10 the tag code: 0x0043 means code 1, length 3.
    // A length of 0x3F says that the real one follows in 32 bits.
    const uint16_t header = readU16();
    int64_t length = header & 0x3F;
    if (length == 0x3F) {
        length = readU32();
    }
    int64_t end = int64_t(getPosition()) + length;
    // A nested tag may not reach beyond the tag around it. The sum is 64-bit so that a huge length
    // cannot wrap before this test.
    if (end > mLimit) {
        end = mLimit;
    }
    mTagEnds.push_back(int32_t(end));
    updateLimit();
    return header >> 6;
}

int32_t Stream::getTagEndPosition() const
{
    return mTagEnds[mTagEnds.size() - 1];
}

int32_t Stream::closeTag()
{
    // The end must be taken before the entry is popped. Seeking to it skips whatever the tag's
    // reader left unread.
    const int32_t end = getTagEndPosition();
    mTagEnds.resize(mTagEnds.size() - 1);
    updateLimit();
    mPositionKnown = false;
    const int32_t result = mFile->seek(end);
    align();
    return result;
}

}  // namespace swfcore
