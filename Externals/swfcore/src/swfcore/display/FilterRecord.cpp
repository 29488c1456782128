/*
 * Turns the packed filter list of a movie stream into records appended to the caller's array. The
 * list carries no lengths, so every known filter is read to its last byte even when its values are
 * dropped; one field too few or too many would make the next id come from the middle of a record.
 * Fields are therefore read in stream order, one per statement.
 */
#include "swfcore/display/FilterRecord.h"

#include "swfcore/core/Stream.h"

namespace swfcore {

namespace {

// The stream holds red, green, blue, alpha; the result packs alpha on top. Bytes 11 22 33 FF (hex)
// give 0xFF112233.
uint32_t read_argb(Stream& in)
{
    const uint32_t r = in.readU8();
    const uint32_t g = in.readU8();
    const uint32_t b = in.readU8();
    const uint32_t a = in.readU8();
    return a << 24 | r << 16 | g << 8 | b;
}

// Unsigned 8.8 fixed point: 0x0180 is 384, and 384 / 256 gives 1.5.
float read_fixed8(Stream& in)
{
    return in.readU16() / 256.0f;
}

void read_flags(Stream& in, FilterRecord& f)
{
    // Three flag bits on top, a five-bit count below: 0xA1 sets inner and compositeSource, leaves
    // knockout clear and gives 1 pass.
    const uint8_t flags = in.readU8();
    f.inner = (flags & 0x80) != 0;
    f.knockout = (flags & 0x40) != 0;
    f.compositeSource = (flags & 0x20) != 0;
    f.passes = flags & 0x1F;
}

// Bevel, gradient glow and gradient bevel: read and dropped.
void skip_bevel_like(Stream& in, int32_t id)
{
    if (id == 3) {
        in.readU32();
        in.readU32();
    } else {
        // All colours come first, then one byte for each: a count of 2 takes 8 bytes and then 2
        // more.
        const int32_t colors = in.readU8();
        for (int32_t i = 0; i < colors; ++i) {
            in.readU32();
        }
        for (int32_t i = 0; i < colors; ++i) {
            in.readU8();
        }
    }
    for (int i = 0; i < 4; ++i) {
        in.readFixed();
    }
    read_fixed8(in);
    in.readU8();
}

}  // namespace

void read_filter_list(Stream& in, Array<FilterRecord>& out)
{
    // Skipped kinds add nothing, so the array may grow by fewer than this count.
    const int32_t count = in.readU8();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = in.readU8();
        FilterRecord f;
        f.type = id;
        switch (id) {
        case FilterRecord::kDropShadow:
            f.color = read_argb(in);
            f.blurX = in.readFixed();
            f.blurY = in.readFixed();
            f.angle = in.readFixed();
            f.distance = in.readFixed();
            f.strength = read_fixed8(in);
            read_flags(in, f);
            out.push_back(f);
            break;
        case FilterRecord::kBlur: {
            f.blurX = in.readFixed();
            f.blurY = in.readFixed();
            // The count sits in the upper five bits: 0x18 gives 3.
            f.passes = int32_t(in.readU8() >> 3);
            out.push_back(f);
            break;
        }
        case FilterRecord::kGlow:
            f.color = read_argb(in);
            f.blurX = in.readFixed();
            f.blurY = in.readFixed();
            f.strength = read_fixed8(in);
            read_flags(in, f);
            f.blurPasses = 1;
            out.push_back(f);
            break;
        case 3:
        case 4:
        case 7:
            skip_bevel_like(in, id);
            break;
        case 5: {
            const int32_t columns = in.readU8();
            const int32_t rows = in.readU8();
            in.readFloat();
            in.readFloat();
            for (int32_t k = 0; k < columns * rows; ++k) {
                in.readFloat();
            }
            in.readU32();
            in.readU8();
            break;
        }
        case FilterRecord::kColorMatrix:
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 4; ++column) {
                    // The stream runs along rows but the array is stored by columns: row 1, column
                    // 2 lands at index 9. The fifth float of each row is its offset, scaled so
                    // that 128 becomes 0.5.
                    f.matrix[column * 4 + row] = in.readFloat();
                }
                f.offsets[row] = in.readFloat() / 256.0f;
            }
            out.push_back(f);
            break;
        default:
            // Nothing more belongs to an unknown filter.
            break;
        }
    }
}

}  // namespace swfcore
