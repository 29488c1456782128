/*
 * Wraps an encoded tag body in a tag header, opens it as an in-memory movie stream and lets a
 * shape or morph definition parse it, so tests can compare what was written with what is read. The
 * read functions build the reader, skip the character id and return the definition, which outlives
 * the reader. Two small builders make the solid fills and lines for such descriptions.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "BitWriter.h"
#include "ScriptTestSupport.h"
#include "ShapeWriter.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/swf/MorphCharacterDef.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace swftest {

// A tag body read back as the movie reader would: inside its open tag.
struct ShapeTagReader {
    ShapeTagReader(uint16_t code, const std::vector<uint8_t>& body)
        : bytes(wrap(code, body)),
          file(swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data())),
          stream(new swfcore::Stream(&file, 0))
    {
        stream->openTag();
    }
    static std::vector<uint8_t> wrap(uint16_t code, const std::vector<uint8_t>& body)
    {
        // The low six bits set to 0x3F select the long tag header, so the length follows as 32
        // bits and a body of any size takes the same path.
        swfwrite::BitWriter w;
        w.u16(uint32_t(code) << 6 | 0x3F);
        w.u32(uint32_t(body.size()));
        w.bytes(body);
        return w.data();
    }
    ~ShapeTagReader()
    {
        // The stream holds a pointer to the file, so it goes first.
        delete stream;
        file.close();
    }
    // A copy would delete the same stream twice.
    ShapeTagReader(const ShapeTagReader&) = delete;
    ShapeTagReader& operator=(const ShapeTagReader&) = delete;

    // Declaration order matters: the file is built from these bytes, and the stream from the file.
    std::vector<uint8_t> bytes;
    swfcore::FileStream file;
    swfcore::Stream* stream = nullptr;
};

// The shape a DefineShape body of our writer reads as.
inline swfcore::StrongRef<swfcore::ShapeCharacterDef> read_test_shape(uint16_t code,
                                                                      const swfwrite::ShapeDescription& shape)
{
    ShapeTagReader reader(code, swfwrite::encode_shape(code, 1, shape));
    // Takes the character id off the front, since the definition's read starts after it.
    reader.stream->readU16();
    auto definition = make_object<swfcore::ShapeCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
    definition->read(*reader.stream, code, true, nullptr);
    return definition;
}

inline swfcore::StrongRef<swfcore::MorphCharacterDef> read_test_morph(uint16_t code,
                                                                      const swfwrite::MorphDescription& morph)
{
    ShapeTagReader reader(code, swfwrite::encode_morph_shape(code, 1, morph));
    reader.stream->readU16();
    auto definition = make_object<swfcore::MorphCharacterDef>(static_cast<swfcore::Player*>(nullptr), 1);
    definition->read(*reader.stream, code, nullptr);
    return definition;
}

inline swfwrite::ShapeFill solid_fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    swfwrite::ShapeFill fill;
    fill.color = {r, g, b, a};
    return fill;
}

inline swfwrite::ShapeLine solid_line(uint16_t widthTwips, uint8_t r, uint8_t g, uint8_t b)
{
    swfwrite::ShapeLine line;
    line.width = widthTwips;
    line.color = {r, g, b, 255};
    return line;
}

}  // namespace swftest
