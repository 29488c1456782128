/*
 * Lets scripts draw vector shapes on a sprite at run time. Each native resolves its target sprite,
 * fetches that sprite's canvas, converts the script's units and passes the command on. Fill and
 * line style are canvas state that later path commands use, and only the commands that add a line
 * or curve refresh the sprite's canvas instance.
 */
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/builtins/SpriteMethods.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/swf/RGBA.h"

// The ActionScript 2 drawing methods of MovieClip: colours in 0xRRGGBB,
// alphas in percent and coordinates in pixels, which reach the canvas in
// twips like the ActionScript 3 ones.
namespace swfcore {

namespace {

// Twips per pixel: a coordinate of 2.5 pixels reaches the canvas as 50.
constexpr float kSpriteDrawingTwips = 20.0f;

SpriteInstance* drawing_target(const FunctionCall& call)
{
    return getTargetSprite(call);
}

int32_t drawing_clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// Each cast keeps the low byte, so 0x336699 gives 0x33, 0x66 and 0x99 and bits above the red byte
// are dropped. Alpha is left alone.
void drawing_set_rgb(RGBA& color, int32_t rgb)
{
    color.r = uint8_t(rgb >> 16);
    color.g = uint8_t(rgb >> 8);
    color.b = uint8_t(rgb);
}

float drawing_twips(const FunctionCall& call, int32_t i)
{
    return float(call.arg(i).toNumber()) * kSpriteDrawingTwips;
}

Canvas* drawing_canvas(const FunctionCall& call)
{
    SpriteInstance* sprite = drawing_target(call);
    return sprite != nullptr ? sprite->getCanvas() : nullptr;
}

void sprite_begin_fill(const FunctionCall& call)
{
    Canvas* canvas = drawing_canvas(call);
    if (canvas == nullptr) {
        return;
    }
    RGBA color;
    color.r = color.g = color.b = 0;
    if (call.nargs >= 1) {
        drawing_set_rgb(color, call.arg(0).toInt());
    }
    if (call.nargs >= 2) {
        // Clamping first keeps the result within a byte, and multiplying before the integer
        // division keeps the precision: 50 gives 12750 / 100 = 127. Without this argument the
        // alpha stays as RGBA's constructor left it.
        color.a = uint8_t(drawing_clamp(call.arg(1).toInt(), 0, 100) * 255 / 100);
    }
    canvas->beginFill(color);
}

void sprite_end_fill(const FunctionCall& call)
{
    if (Canvas* canvas = drawing_canvas(call)) {
        canvas->endFill();
    }
}

void sprite_line_style(const FunctionCall& call)
{
    Canvas* canvas = drawing_canvas(call);
    if (canvas == nullptr) {
        return;
    }
    // lineStyle() with no arguments turns the outline off.
    if (call.nargs == 0) {
        canvas->endLineStyle();
        return;
    }
    float width = float(call.arg(0).toNumber());
    // The negated test also catches NaN, which becomes 0 like a negative width. 300 becomes 255,
    // and the cast below drops fractions, so 2.9 draws as 2.
    width = !(width >= 0.0f) ? 0.0f : (width > 255.0f ? 255.0f : width);
    RGBA color;
    color.r = color.g = color.b = 0;
    if (call.nargs >= 2) {
        // A float holds every 24-bit colour exactly, so nothing is lost on the way.
        const float rgb = float(call.arg(1).toNumber());
        // NaN and values beyond the integers give black rather than an
        // undefined conversion.
        drawing_set_rgb(color, rgb >= -2147483648.0f && rgb < 2147483648.0f ? int32_t(rgb) : 0);
    }
    if (call.nargs >= 3) {
        const double alpha = call.arg(2).toNumber();
        // Fractions of a percent count here: 0.5 gives 1.275, stored as 1. NaN becomes 0.
        const double limited = !(alpha >= 0.0) ? 0.0 : (alpha > 100.0 ? 100.0 : alpha);
        color.a = uint8_t(limited / 100.0 * 255.0);
    }
    canvas->lineStyle(uint16_t(width), color);
}

void sprite_move_to(const FunctionCall& call)
{
    Canvas* canvas = call.nargs >= 2 ? drawing_canvas(call) : nullptr;
    if (canvas != nullptr) {
        canvas->moveTo(drawing_twips(call, 0), drawing_twips(call, 1));
    }
}

void sprite_line_to(const FunctionCall& call)
{
    SpriteInstance* sprite = call.nargs >= 2 ? drawing_target(call) : nullptr;
    if (Canvas* canvas = sprite != nullptr ? sprite->getCanvas() : nullptr) {
        canvas->lineTo(drawing_twips(call, 0), drawing_twips(call, 1));
        // The path has grown, so the sprite's instance of the canvas has to catch up; moveTo adds
        // nothing and skips this.
        sprite->refreshCanvasInstance();
    }
}

void sprite_curve_to(const FunctionCall& call)
{
    SpriteInstance* sprite = call.nargs >= 4 ? drawing_target(call) : nullptr;
    if (Canvas* canvas = sprite != nullptr ? sprite->getCanvas() : nullptr) {
        canvas->curveTo(drawing_twips(call, 0), drawing_twips(call, 1), drawing_twips(call, 2), drawing_twips(call, 3));
        sprite->refreshCanvasInstance();
    }
}

// Drops the whole canvas, and the fill and line style kept in it go too.
void sprite_clear(const FunctionCall& call)
{
    if (SpriteInstance* sprite = drawing_target(call)) {
        sprite->removeCanvas();
    }
}

}  // namespace

// Adds to the same kSpriteMethods table that registerSpriteMethods fills.
void register_sprite_drawing_methods()
{
    const struct {
        const char* name;
        NativeFunction native;
    } methods[] = {
        {"beginFill", sprite_begin_fill}, {"endFill", sprite_end_fill}, {"lineStyle", sprite_line_style},
        {"moveTo", sprite_move_to},       {"lineTo", sprite_line_to},   {"curveTo", sprite_curve_to},
        {"clear", sprite_clear},
    };
    for (const auto& method : methods) {
        ASValue value;
        value.setNativeFunction(method.native);
        add_builtin_method(kSpriteMethods, method.name, value);
    }
}

}  // namespace swfcore
