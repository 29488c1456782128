// Drawing 1,000 rectangles through the Graphics object's natives (one fill,
// each rectangle a drawRect) and tessellating the drawing, against the same
// rectangles read from a DefineShape3 body our SWF writer made and
// tessellated: the ratio is the cost of building a shape by script calls
// instead of reading it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <vector>

#include "BitWriter.h"
#include "ShapeWriter.h"
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace bench_swfcore_graphics {

namespace {

// The grid has 25 rows, since 1000 / 40 = 25. Both benchmarks take their positions from these
// constants, so a change here keeps the two drawings alike.
constexpr int kRectangles = 1000;
constexpr int kColumns = 40;
// Pixels: 40 columns of 25 rows, each rectangle 8 x 6 on a 10 x 8 grid.
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 8;
constexpr int kRectWidth = 8;
constexpr int kRectHeight = 6;
// Both benchmarks tessellate with this same value, so their times differ by how the shape was
// built and not by how finely it is cut.
constexpr float kTolerance = 1.0f;
constexpr uint16_t kDefineShape3 = 32;

// Calls natives as script does, with the arguments on an environment's stack. It keeps a raw
// pointer to the object, so the caller must hold a reference for as long as this is used.
struct GraphicsCaller {
    explicit GraphicsCaller(swfcore::ASObject* graphics) : object(graphics) {}

    // The cast is unchecked: the name must be that of a function member.
    swfcore::ASFunction* method(const char* name)
    {
        swfcore::ASValue value;
        object->getMember(swfcore::String(name), value);
        return static_cast<swfcore::ASFunction*>(value.toObject());
    }

    void call(swfcore::ASFunction* function, std::initializer_list<double> args)
    {
        const int32_t base = env.stackSize();
        // Pushed last to first, so that the first argument ends on top, at stackSize() - 1. For
        // drawRect(x, y, w, h) on an empty stack the order is h, w, y, x, and firstArgIndex is 3,
        // the slot of x.
        for (auto it = std::rbegin(args); it != std::rend(args); ++it) {
            env.push(swfcore::ASValue(*it));
        }
        swfcore::ASValue result;
        swfcore::FunctionCall c;
        c.result = &result;
        c.thisObject = object;
        c.env = &env;
        c.nargs = int32_t(args.size());
        c.firstArgIndex = env.stackSize() - 1;
        function->call(c);
        // Drops the arguments again; without this each drawRect would leave four values behind.
        env.cutStack(base);
    }

    swfcore::ASObject* object;
    swfcore::ASEnvironment env{nullptr, 16};
};

void BM_GraphicsRectangles(benchmark::State& state)
{
    void* block = swfcore::swf_new(sizeof(swfcore::ASGraphics));
    const swfcore::StrongRef<swfcore::ASGraphics> graphics(new (block) swfcore::ASGraphics(nullptr, nullptr));
    GraphicsCaller caller(graphics.get());
    // The functions are looked up once, before timing, so the loop measures the calls and not the
    // member searches.
    swfcore::ASFunction* clear = caller.method("clear");
    swfcore::ASFunction* beginFill = caller.method("beginFill");
    swfcore::ASFunction* drawRect = caller.method("drawRect");
    swfcore::ASFunction* endFill = caller.method("endFill");
    for (auto _ : state) {
        // Empties the drawing first, or each iteration would tessellate the rectangles of the
        // earlier ones too.
        caller.call(clear, {});
        caller.call(beginFill, {double(0xFF8000)});
        for (int i = 0; i < kRectangles; ++i) {
            // The operators group left to right: i = 41 is column 1, row 1, so x = 10 and y = 8.
            caller.call(drawRect, {double(i % kColumns * kCellWidth), double(i / kColumns * kCellHeight),
                                   double(kRectWidth), double(kRectHeight)});
        }
        caller.call(endFill, {});
        swfcore::MeshSet* set = graphics->getCanvas()->tessellate(kTolerance);
        benchmark::DoNotOptimize(set->getLayerCount());
        // The caller owns the mesh set, and freeing it is part of the timed work.
        delete set;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRectangles);
}
BENCHMARK(BM_GraphicsRectangles)->Unit(benchmark::kMillisecond);

// The same rectangles as one DefineShape3 tag, inside its tag header as the
// movie reader meets it.
std::vector<uint8_t> shape_tag()
{
    swfwrite::ShapeDescription shape;
    swfwrite::ShapeFill fill;
    // The same opaque orange as 0xFF8000 in the script version.
    fill.color = swfwrite::ShapeColor{255, 128, 0, 255};
    shape.fills = {fill};
    for (int i = 0; i < kRectangles; ++i) {
        // Shape records count in twips, 20 to a pixel: i = 41 gives x = 200 and y = 160, with the
        // far corner at 360, 280.
        const int x = i % kColumns * kCellWidth * 20;
        const int y = i / kColumns * kCellHeight * 20;
        shape.paths.push_back(swfwrite::rectangle_path(x, y, x + kRectWidth * 20, y + kRectHeight * 20, 1));
    }
    const std::vector<uint8_t> body = swfwrite::encode_shape(kDefineShape3, 1, shape);
    swfwrite::BitWriter w;
    // The tag code sits above the low six bits; 0x3F in those bits says that a 32-bit length
    // follows. Here the word is 0x83F.
    w.u16(uint32_t(kDefineShape3) << 6 | 0x3F);
    w.u32(uint32_t(body.size()));
    w.bytes(body);
    return w.data();
}

void BM_DefineShapeRectangles(benchmark::State& state)
{
    std::vector<uint8_t> tag = shape_tag();
    for (auto _ : state) {
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(tag.size()), tag.data());
        {
            // The inner scope ends the stream, which points at the file, before the file is
            // closed.
            swfcore::Stream in(&file, 0);
            in.openTag();
            // Steps over the character id that starts the body, as the definition's read begins
            // after it.
            in.readU16();
            void* block = swfcore::swf_new(sizeof(swfcore::ShapeCharacterDef));
            const swfcore::StrongRef<swfcore::ShapeCharacterDef> shape(new (block)
                                                                           swfcore::ShapeCharacterDef(nullptr, 1));
            shape->read(in, kDefineShape3, true, nullptr);
            swfcore::MeshSet* set = shape->tessellate(kTolerance);
            benchmark::DoNotOptimize(set->getLayerCount());
            delete set;
        }
        file.close();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRectangles);
}
BENCHMARK(BM_DefineShapeRectangles)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_swfcore_graphics
