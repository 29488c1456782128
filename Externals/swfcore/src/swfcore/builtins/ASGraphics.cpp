/*
 * Backs the script Graphics object: native functions turn drawing calls from script into path
 * commands on a Canvas held by the object, and a character instance created from that canvas
 * presents the result. A native resolves its receiver through graphics_this, converts pixel
 * coordinates to twips and feeds the canvas; the calls that add edges, and clear, then refresh the
 * instance so that its bounds follow. The bitmap hook is shared by all Graphics objects and must
 * be set before beginBitmapFill has any effect. make_graphics builds the object and rejects one
 * whose canvas could not be allocated.
 */
#include "swfcore/builtins/ASGraphics.h"

#include <new>

#include "swfcore/builtins/Canvas.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/RGBA.h"

namespace swfcore {

namespace {

// Twips per pixel: scripts pass pixels, the canvas takes twips.
constexpr float kGraphicsTwips = 20.0f;
constexpr int32_t kGraphicsBitmapDataId = 65;

// Null until set_bitmap_data_character_fn is called, and bitmap fills are ignored as long as it
// is.
BitmapDataCharacterFn sBitmapDataCharacter = nullptr;

float graphics_clamp(double value, double low, double high)
{
    // NaN compares false both ways and lands on the low end.
    if (!(value >= low)) {
        return float(low);
    }
    return float(value > high ? high : value);
}

// An AS3 colour: the integer's low three bytes, alpha a fraction of 1.
RGBA graphics_color(const FunctionCall& call, int32_t colorArg)
{
    RGBA color;
    // A missing colour argument gives black. For 0xFF8000 the shifts and the narrowing to a byte
    // give r 255, g 128, b 0.
    const uint32_t rgb = call.nargs > colorArg ? uint32_t(call.arg(colorArg).toInt()) : 0u;
    color.r = uint8_t(rgb >> 16);
    color.g = uint8_t(rgb >> 8);
    color.b = uint8_t(rgb);
    // Missing alpha means opaque. The product is truncated, so 0.5 gives 127; the clamp makes 2.0
    // end at 255 instead of leaving the range of a byte.
    const double alpha = call.nargs > colorArg + 1 ? call.arg(colorArg + 1).toNumber() : 1.0;
    color.a = uint8_t(int32_t(graphics_clamp(alpha, 0.0, 1.0) * 255.0f));
    return color;
}

// Yields null both for a receiver of another type and for a Graphics without a canvas, so a native
// holding a non-null result can use getCanvas without a further check.
ASGraphics* graphics_this(const FunctionCall& call)
{
    auto* graphics = as_cast<ASGraphics::kGraphicsId, ASGraphics>(call.thisObject);
    return graphics != nullptr && graphics->getCanvas() != nullptr ? graphics : nullptr;
}

// Callers check nargs first. An argument of 2.5 pixels becomes 50 twips.
float graphics_twips(const FunctionCall& call, int32_t i)
{
    return float(call.arg(i).toNumber()) * kGraphicsTwips;
}

void graphics_begin_fill(const FunctionCall& call)
{
    if (ASGraphics* g = graphics_this(call)) {
        g->getCanvas()->beginFill(graphics_color(call, 0));
    }
}

void graphics_begin_bitmap_fill(const FunctionCall& call)
{
    ASGraphics* g = graphics_this(call);
    ASObject* data = call.nargs >= 1 ? call.arg(0).toObject() : nullptr;
    // The type test comes before the hook is called, so that an arbitrary script object is not
    // handed over as bitmap data.
    if (g == nullptr || data == nullptr || !data->is(kGraphicsBitmapDataId) || sBitmapDataCharacter == nullptr) {
        return;
    }
    CharacterDef* bitmap = sBitmapDataCharacter(data);
    if (bitmap == nullptr) {
        return;
    }
    Matrix matrix;
    // A missing second argument, or one that is no matrix, leaves the default constructed matrix
    // in place.
    if (auto* m = as_cast<ASMatrix::kMatrixId, ASMatrix>(call.nargs >= 2 ? call.arg(1).toObject() : nullptr)) {
        matrix = m->matrix;
    }
    const bool repeat = call.nargs >= 3 ? call.arg(2).toBool() : true;
    g->getCanvas()->beginBitmapFill(bitmap, matrix, repeat);
}

void graphics_end_fill(const FunctionCall& call)
{
    if (ASGraphics* g = graphics_this(call)) {
        g->getCanvas()->endFill();
    }
}

void graphics_clear(const FunctionCall& call)
{
    if (ASGraphics* g = graphics_this(call)) {
        g->getCanvas()->clear();
        // Passing false recomputes the bounds without invalidating the bitmap cache.
        g->refreshInstance(false);
    }
}

void graphics_move_to(const FunctionCall& call)
{
    ASGraphics* g = graphics_this(call);
    // Fewer than two coordinates make the call a no-op. A move adds no edge, so no refresh
    // follows.
    if (g != nullptr && call.nargs >= 2) {
        g->getCanvas()->moveTo(graphics_twips(call, 0), graphics_twips(call, 1));
    }
}

void graphics_line_to(const FunctionCall& call)
{
    ASGraphics* g = graphics_this(call);
    if (g != nullptr && call.nargs >= 2) {
        g->getCanvas()->lineTo(graphics_twips(call, 0), graphics_twips(call, 1));
        g->refreshInstance(true);
    }
}

void graphics_curve_to(const FunctionCall& call)
{
    ASGraphics* g = graphics_this(call);
    if (g != nullptr && call.nargs >= 4) {
        // The control point comes first, then the end point.
        g->getCanvas()->curveTo(graphics_twips(call, 0), graphics_twips(call, 1), graphics_twips(call, 2),
                                graphics_twips(call, 3));
        g->refreshInstance(true);
    }
}

void graphics_line_style(const FunctionCall& call)
{
    ASGraphics* g = graphics_this(call);
    if (g == nullptr) {
        return;
    }
    // Called without arguments, lineStyle switches the line off.
    if (call.nargs == 0) {
        g->getCanvas()->endLineStyle();
        return;
    }
    // The width stays in pixels, the unit of shape line styles.
    const float width = graphics_clamp(call.arg(0).toNumber(), 0.0, 255.0);
    // The cast drops the fraction, so a width of 1.5 becomes 1. Colour and alpha follow the width
    // as arguments 1 and 2.
    g->getCanvas()->lineStyle(uint16_t(width), graphics_color(call, 1));
}

void graphics_draw_rect(const FunctionCall& call)
{
    ASGraphics* g = graphics_this(call);
    if (g == nullptr) {
        return;
    }
    // With fewer than four arguments nothing is drawn, though the refresh below still runs.
    if (call.nargs >= 4) {
        const float x = graphics_twips(call, 0);
        const float y = graphics_twips(call, 1);
        const float w = graphics_twips(call, 2);
        const float h = graphics_twips(call, 3);
        Canvas* canvas = g->getCanvas();
        // The outline returns to its start, which closes the contour for the fill. For x 0, y 0, w
        // 10, h 5 it visits (0,0), (0,100), (200,100), (200,0) and (0,0) in twips.
        canvas->moveTo(x, y);
        canvas->lineTo(x, y + h);
        canvas->lineTo(x + w, y + h);
        canvas->lineTo(x + w, y);
        canvas->lineTo(x, y);
    }
    g->refreshInstance(true);
}

// The constructor sets these on the object under the given names, so a new native has to be listed
// here to be callable from script.
constexpr struct {
    const char* name;
    NativeFunction native;
} kGraphicsMethods[] = {
    {"beginFill", graphics_begin_fill}, {"beginBitmapFill", graphics_begin_bitmap_fill},
    {"endFill", graphics_end_fill},     {"clear", graphics_clear},
    {"moveTo", graphics_move_to},       {"lineTo", graphics_line_to},
    {"curveTo", graphics_curve_to},     {"lineStyle", graphics_line_style},
    {"drawRect", graphics_draw_rect},
};

// Nothing is left to do here, since the C++ constructor sets up canvas and methods.
void construct_graphics(const FunctionCall&) {}

}  // namespace

// When the canvas cannot be allocated, the object stays without canvas, instance and methods;
// make_graphics tests for that.
ASGraphics::ASGraphics(Player* player, Character* owner) : ASObject(player)
{
    void* block = swf_new(sizeof(Canvas));
    if (block == nullptr) {
        return;
    }
    mCanvas = new (block) Canvas(player);
    mInstance = mCanvas->createCharacterInstance(owner, -1);
    for (const auto& method : kGraphicsMethods) {
        void* function = swf_new(sizeof(ASCppFunction));
        ASValue value(function != nullptr ? new (function) ASCppFunction(player, method.native, 0) : nullptr);
        setBuiltinMember(String(method.name), value);
    }
}

ASGraphics::~ASGraphics()
{
    // The instance is dropped before the canvas it was created from.
    mInstance = nullptr;
    mCanvas = nullptr;
}

// Reports the display instance to the collector besides what the base class reports, so that
// objects reached through it count as in use.
void ASGraphics::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    if (mInstance) {
        player.pushMarked(mInstance.get());
    }
}

void ASGraphics::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    if (mInstance) {
        mInstance->clearRefs(mark);
    }
}

void ASGraphics::refreshInstance(bool invalidate)
{
    Character* instance = mInstance.get();
    if (instance == nullptr) {
        return;
    }
    // The type test guards the static cast; an instance of another kind keeps its bounds.
    if (instance->is(Character::kGenericId)) {
        static_cast<GenericCharacter*>(instance)->refreshDefinitionBounds();
    }
    if (invalidate) {
        instance->invalidateBitmapCache();
    }
}

StrongRef<ASGraphics> make_graphics(Player* player, Character* owner)
{
    void* block = swf_new(sizeof(ASGraphics));
    if (block == nullptr) {
        return nullptr;
    }
    StrongRef<ASGraphics> graphics(new (block) ASGraphics(player, owner));
    // Returning null here lets the strong reference release the incomplete object.
    if (graphics->getCanvas() == nullptr) {
        return nullptr;
    }
    // In an AS3 player the object is also initialised as an instance of flash.display.Graphics; if
    // the lookup finds no class, it is returned without that step.
    if (player != nullptr && player->isAS3()) {
        if (ASClass* asClass =
                player->getClassRegistry().lookupClass(String("flash.display"), String("Graphics"), true)) {
            asClass->initInstance(graphics.get());
        }
    }
    return graphics;
}

void addGraphicsClass(Player* /*player*/, ASPackage* package)
{
    if (package == nullptr) {
        return;
    }
    package->addNativeClass(nullptr, "Graphics", nullptr, construct_graphics);
}

void set_bitmap_data_character_fn(BitmapDataCharacterFn fn)
{
    sBitmapDataCharacter = fn;
}

}  // namespace swfcore
