/*
 * Turns each render operation into one text entry appended to `calls`, in the order the calls
 * arrive. An override builds its argument text with the small formatters at the top and passes it
 * to `record`, which adds the current drawing state. A few overrides then call the base class, so
 * the inherited behaviour still runs after the entry is stored. Those that must answer return a
 * fixed value or a plain object. Nothing here empties the log, so entries build up over the
 * handler's whole life.
 */
#include "support/RecordingRenderHandler.h"

#include <cstdio>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/DrawRequest.h"

namespace swftest {

namespace {

// Joins the values with single spaces; an empty list gives an empty string. `%g` keeps six
// significant digits and drops trailing zeros, so {1, 0.5} becomes "1 0.5" while 16777216 becomes
// "1.67772e+07", and large values that differ only in later digits log alike. Callers cast
// integers to double because a braced list refuses that narrowing conversion.
std::string format_floats(std::initializer_list<double> values)
{
    std::string out;
    for (double v : values) {
        // The longest `%g` result, sign and three-digit exponent included, plus the separator
        // stays well under 32 characters.
        char text[32];
        std::snprintf(text, sizeof(text), "%s%g", out.empty() ? "" : " ", v);
        out += text;
    }
    return out;
}

std::string format_matrix(const swfcore::Matrix& m)
{
    return format_floats({m.a, m.b, m.c, m.d, m.tx, m.ty});
}

// Both x limits come before both y limits, so a rectangle 10 wide and 20 high at the origin reads
// "0 10 0 20", not as two corner points.
std::string format_rect(const swfcore::Rect& r)
{
    return format_floats({r.xMin, r.xMax, r.yMin, r.yMax});
}

std::string format_rgba(const swfcore::RGBA& c)
{
    return format_floats({double(c.r), double(c.g), double(c.b), double(c.a)});
}

}  // namespace

// Uses the same formatter as the log, so expected text built from it matches the recorded
// rounding.
std::string RecordingRenderHandler::format(double value)
{
    return format_floats({value});
}

void RecordingRenderHandler::record(const char* name, const std::string& args)
{
    // The state is copied into the entry, so later changes to `mState` leave earlier entries as
    // they were.
    calls.push_back(Call{name, args, mState});
}

// Arguments and states are left out, which lets a test check the order of calls alone.
std::string RecordingRenderHandler::names() const
{
    std::string out;
    for (const Call& call : calls) {
        out += out.empty() ? "" : " ";
        out += call.name;
    }
    return out;
}

swfcore::BitmapInfo* RecordingRenderHandler::createBitmapInfo(const swfcore::BitmapDescription& d)
{
    record("createBitmapInfo", format_floats({double(d.kind), double(d.width), double(d.height)}));
    // The storage comes from the library's allocator and the object is built in place; when the
    // allocation fails the caller gets null, though the call is already logged.
    void* memory = swfcore::swf_new(sizeof(swfcore::BitmapInfo));
    return memory != nullptr ? new (memory) swfcore::BitmapInfo(d.kind, d.width, d.height, d.name) : nullptr;
}

// Only the kind and the texture are filled in; the other fields keep their defaults. The pointer
// stays out of the log because addresses differ between runs.
swfcore::BitmapDescription RecordingRenderHandler::describeTexture(tessel::video::ITexture* texture)
{
    record("describeTexture");
    swfcore::BitmapDescription d;
    d.kind = swfcore::BitmapDescription::kTexture;
    d.texture = texture;
    return d;
}

void RecordingRenderHandler::beginDisplay(const swfcore::RGBA& background, int32_t viewportX, int32_t viewportY,
                                          int32_t viewportWidth, int32_t viewportHeight, float xMin, float xMax,
                                          float yMin, float yMax)
{
    // Twelve numbers: four of colour, then the viewport's x, y, width and height, then the x and y
    // limits.
    record("beginDisplay", format_rgba(background) + " " +
                               format_floats({double(viewportX), double(viewportY), double(viewportWidth),
                                              double(viewportHeight), xMin, xMax, yMin, yMax}));
}

void RecordingRenderHandler::endDisplay()
{
    record("endDisplay");
}

void RecordingRenderHandler::beginFilters()
{
    record("beginFilters");
}

// The filter records themselves are not logged, so two different filters with equal count and
// bounds give the same entry.
void RecordingRenderHandler::applyFilters(const swfcore::FilterRecord*, int32_t count, const swfcore::Rect& bounds)
{
    record("applyFilters", format_floats({double(count)}) + " " + format_rect(bounds));
}

void RecordingRenderHandler::setRenderTarget(swfcore::BitmapInfo* target)
{
    record("setRenderTarget", target != nullptr ? "bitmap" : "null");
}

void RecordingRenderHandler::reserved8()
{
    record("reserved8");
}

void RecordingRenderHandler::reserved9(Opaque, Opaque, Opaque, Opaque)
{
    record("reserved9");
}

void RecordingRenderHandler::setDebugDrawMode(int32_t mode)
{
    record("setDebugDrawMode", format_floats({double(mode)}));
}

void RecordingRenderHandler::setBufferMode(int32_t mode, int32_t capacity)
{
    record("setBufferMode", format_floats({double(mode), double(capacity)}));
}

void RecordingRenderHandler::setLibraryContext(swfcore::LibraryContext*)
{
    record("setLibraryContext");
}

void RecordingRenderHandler::setRootMovie(swfcore::RootMovie* root)
{
    record("setRootMovie");
    RenderHandler::setRootMovie(root);
}

void RecordingRenderHandler::setBlendMode(int32_t mode)
{
    record("setBlendMode", format_floats({double(mode)}));
}

void RecordingRenderHandler::setMatrix(const swfcore::Matrix& matrix)
{
    record("setMatrix", format_matrix(matrix));
}

void RecordingRenderHandler::setColorTransform(const swfcore::ColorTransform& c)
{
    // Multiplier and addend alternate channel by channel, so a transform that changes nothing
    // reads "1 0 1 0 1 0 1 0".
    record("setColorTransform",
           format_floats({c.channels[0].mul, c.channels[0].add, c.channels[1].mul, c.channels[1].add, c.channels[2].mul,
                          c.channels[2].add, c.channels[3].mul, c.channels[3].add}));
}

void RecordingRenderHandler::fillColor(int32_t side, const swfcore::RGBA& color)
{
    record("fillColor", format_floats({double(side)}) + " " + format_rgba(color));
}

void RecordingRenderHandler::fillBitmap(int32_t side, swfcore::BitmapInfo* bitmap, const swfcore::Matrix& matrix,
                                        int32_t clamp)
{
    // A bitmap is represented by its width, and a missing one by -1: side 0 with a 64-wide bitmap
    // starts "0 64", with null "0 -1". Bitmaps of equal width cannot be told apart.
    record("fillBitmap", format_floats({double(side), bitmap != nullptr ? double(bitmap->getWidth()) : -1.0}) + " " +
                             format_matrix(matrix) + " " + format_floats({double(clamp)}));
}

void RecordingRenderHandler::lineColor(const swfcore::RGBA& color)
{
    record("lineColor", format_rgba(color));
}

void RecordingRenderHandler::lineWidth(float width)
{
    record("lineWidth", format_floats({width}));
}

void RecordingRenderHandler::drawMesh(const swfcore::DrawRequest& r)
{
    record("drawMesh", format_floats({double(r.kind), double(r.vertexCount), double(r.indexCount), r.xMin, r.xMax,
                                      r.yMin, r.yMax}));
}

void RecordingRenderHandler::drawGlyphBatch(const swfcore::GlyphBatch&, swfcore::Character*)
{
    record("drawGlyphBatch");
}

void RecordingRenderHandler::pushTransform(const swfcore::Matrix4x4& matrix, const void* owner)
{
    // Logs only elements 3, 7 and 11, the last in each of the first three groups of four. The
    // entry precedes the base call, so its state is the one from before the push.
    record("pushTransform", format_floats({matrix.m[3], matrix.m[7], matrix.m[11]}));
    RenderHandler::pushTransform(matrix, owner);
}

void RecordingRenderHandler::popTransform()
{
    record("popTransform");
    RenderHandler::popTransform();
}

void RecordingRenderHandler::setPerspective(float fieldOfView, int32_t stageWidth, int32_t stageHeight)
{
    record("setPerspective", format_floats({fieldOfView, double(stageWidth), double(stageHeight)}));
    RenderHandler::setPerspective(fieldOfView, stageWidth, stageHeight);
}

void RecordingRenderHandler::drawBitmap(const swfcore::Matrix& matrix, swfcore::BitmapInfo*,
                                        const swfcore::Rect& coordinates, const swfcore::Rect& uv,
                                        const swfcore::RGBA& color)
{
    record("drawBitmap",
           format_matrix(matrix) + " " + format_rect(coordinates) + " " + format_rect(uv) + " " + format_rgba(color));
}

void RecordingRenderHandler::drawVideoFrame(const swfcore::Matrix& matrix, swfcore::BitmapInfo*, swfcore::BitmapInfo*,
                                            swfcore::BitmapInfo*, const swfcore::Rect& coordinates,
                                            const swfcore::Rect& uv, const swfcore::RGBA& color)
{
    record("drawVideoFrame",
           format_matrix(matrix) + " " + format_rect(coordinates) + " " + format_rect(uv) + " " + format_rgba(color));
}

void RecordingRenderHandler::drawMappedMesh(const swfcore::DrawRequest& r, swfcore::BitmapInfo*,
                                            const swfcore::Rect& mapBounds, const swfcore::Rect& bounds,
                                            const swfcore::Matrix& mapMatrix, const swfcore::Matrix& matrix)
{
    // Twenty-one numbers, with the map's bounds and matrix each ahead of the mesh's own; the map
    // bitmap is not logged, not even whether it is null.
    record("drawMappedMesh", format_floats({double(r.vertexCount)}) + " " + format_rect(mapBounds) + " " +
                                 format_rect(bounds) + " " + format_matrix(mapMatrix) + " " + format_matrix(matrix));
}

void RecordingRenderHandler::beginSubmitMask()
{
    record("beginSubmitMask");
}

void RecordingRenderHandler::endSubmitMask()
{
    record("endSubmitMask");
}

void RecordingRenderHandler::disableMask()
{
    record("disableMask");
}

// `PixelRenderHandler` overrides this with a counter, so its log holds no "flush" entries.
void RecordingRenderHandler::flush()
{
    record("flush");
}

void RecordingRenderHandler::reserved33(Opaque)
{
    record("reserved33");
}

void RecordingRenderHandler::reserved34(Opaque)
{
    record("reserved34");
}

bool RecordingRenderHandler::isRectVisible(const swfcore::Rect& rect)
{
    record("isRectVisible", format_rect(rect));
    // The answer is the same for an empty or off-stage rectangle, so a caller that skips invisible
    // content skips nothing here.
    return true;
}

void RecordingRenderHandler::initialize()
{
    record("initialize");
}

void RecordingRenderHandler::releaseTextures()
{
    record("releaseTextures");
}

void RecordingRenderHandler::reserved38(Opaque)
{
    record("reserved38");
}

int32_t RecordingRenderHandler::getScreenOrientation()
{
    record("getScreenOrientation");
    return 0;
}

void RecordingRenderHandler::flushPending()
{
    // Recorded first, so any operation the base issues through this handler lands after this
    // entry.
    record("flushPending");
    RenderHandler::flushPending();
}

void RecordingRenderHandler::restoreEngineTransforms()
{
    record("restoreEngineTransforms");
}

int32_t RecordingRenderHandler::getMaxTextureSize()
{
    record("getMaxTextureSize");
    return kMaxTextureSize;
}

}  // namespace swftest
