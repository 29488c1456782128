/*
 * Reads a line style and passes its colour and width to the render state; tags other than
 * DefineShape4 hold just a width and a colour.
 */
#include "swfcore/swf/LineStyle.h"

#include "swfcore/core/Stream.h"
#include "swfcore/render/RenderHandler.h"

namespace swfcore {

void LineStyle::read(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    // Twips become pixels: 30 gives 1.5.
    width = float(in.readU16()) / 20.0f;
    if (tagCode != kTagDefineShape4) {
        color.read(in, tagCode);
        return;
    }
    startCap = uint8_t(in.readUInt(2));
    join = uint8_t(in.readUInt(2));
    hasFill = in.readBit();
    noHScale = in.readBit();
    noVScale = in.readBit();
    pixelHinting = in.readBit();
    // Unused bits are still read, so that the flags add up to 16 bits and the next field starts on
    // a byte.
    in.readUInt(5);
    noClose = in.readBit();
    endCap = uint8_t(in.readUInt(2));
    if (join == kMiterJoin) {
        miterLimit = in.readU16();
    }
    if (hasFill) {
        // A filled stroke has no colour of its own in the stream, so color keeps its earlier
        // value.
        fillStyle.read(in, tagCode, definition);
        return;
    }
    color.readRGBA(in);
}

void LineStyle::apply(float /*ratio*/)
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr) {
        return;
    }
    handler->state().color = color;
    handler->state().lineWidth = width;
}

}  // namespace swfcore
