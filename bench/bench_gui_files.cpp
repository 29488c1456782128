// GUI files of 500 buttons under a window: saveGUI into memory and loadGUI
// back into a cleared environment, beside the same 500 attribute containers
// written with the attribute XML writer alone and read back with its reader
// alone (no elements made, no tree walked).
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/EXMLNodeType.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace bench_gui_files {

namespace {

using namespace tessel;
using core::recti;

// The grid in build() puts 25 buttons in a row, so 500 make 20 rows and the last one ends at 30 +
// 19 * 38 + 36 = 788, inside the window's height of 800. A 21st row would end at 826, below its
// edge.
constexpr int kButtons = 500;

// Keeps every byte in memory; cleared between writes, keeping its capacity.
class GUIBenchWriteFile : public io::IWriteFile {
public:
    // Appends at the end and reports the full size as written; running out of memory shows as the
    // vector's exception, not as a short count.
    s32 write(const void* buffer, u32 sizeToWrite) override
    {
        const auto* bytes = static_cast<const u8*>(buffer);
        data.insert(data.end(), bytes, bytes + sizeToWrite);
        return static_cast<s32>(sizeToWrite);
    }
    // Seeking is refused because write() can only append. The position is therefore the size, and
    // output has to be produced from front to back.
    bool seek(s32, bool) override { return false; }
    s32 getPos() const override { return static_cast<s32>(data.size()); }
    const char* getFileName() const override { return "gui.xml"; }
    const char* getFullPath() const override { return "gui.xml"; }

    std::vector<u8> data;
};

// Members are destroyed in reverse order, so the environment's reference goes before that of the
// driver it was built on. Keep the driver declared first.
struct ButtonScene {
    boost::intrusive_ptr<video::IVideoDriver> driver{new video::CNullDriver(nullptr)};
    boost::intrusive_ptr<gui::CGUIEnvironment> environment;

    ButtonScene()
    {
        driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), {1000, 800}));
        environment = new gui::CGUIEnvironment(nullptr, driver.get(), nullptr);
    }
    void build()
    {
        // buttonContainers() takes the environment's first child to be this window, so nothing may
        // be added ahead of it.
        const auto window = environment->addWindow(recti(0, 0, 1000, 800), false, L"Buttons", nullptr, 1);
        for (int i = 0; i < kButtons; ++i) {
            // Cells are 40 by 38 pixels and buttons 38 by 36, which leaves 2 pixels between
            // neighbours. Button 27 is in column 2 of row 1, at x = 80 and y = 30 + 38 = 68.
            const int x = (i % 25) * 40;
            const int y = 30 + (i / 25) * 38;
            environment->addButton(recti(x, y, x + 38, y + 36), window.get(), 100 + i, L"Go");
        }
    }
};

void BM_SaveGUI500Buttons(benchmark::State& state)
{
    ButtonScene scene;
    scene.build();
    boost::intrusive_ptr<GUIBenchWriteFile> file(new GUIBenchWriteFile());
    for (auto _ : state) {
        file->data.clear();
        scene.environment->saveGUI(file.get());
        benchmark::DoNotOptimize(file->data.data());
    }
    state.counters["bytes"] = static_cast<double>(file->data.size());
}
BENCHMARK(BM_SaveGUI500Buttons)->Unit(benchmark::kMillisecond);

void BM_LoadGUI500Buttons(benchmark::State& state)
{
    ButtonScene scene;
    scene.build();
    boost::intrusive_ptr<GUIBenchWriteFile> file(new GUIBenchWriteFile());
    // Saved once, outside the timing, so that every iteration parses the same bytes. The
    // environment is then emptied, so the first load starts as the later ones do.
    scene.environment->saveGUI(file.get());
    scene.environment->clear();
    for (auto _ : state) {
        boost::intrusive_ptr<io::IReadFile> in(
            new io::CMemoryReadFile(file->data.data(), static_cast<s32>(file->data.size()), "gui.xml", false));
        scene.environment->loadGUI(in.get());
        // Removing the loaded elements is left out of the timing, yet it has to happen in each
        // iteration for the next load to find an empty environment.
        state.PauseTiming();
        scene.environment->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadGUI500Buttons)->Unit(benchmark::kMillisecond);

// The peer's containers: what each button writes, plus the root's skin.
std::vector<boost::intrusive_ptr<io::IAttributes>> buttonContainers()
{
    // The scene ends with this function and only the filled containers outlast it, so the
    // benchmarks that use them have no element tree to walk.
    ButtonScene scene;
    scene.build();
    std::vector<boost::intrusive_ptr<io::IAttributes>> containers;
    containers.emplace_back(new io::CAttributes());
    scene.environment->serializeAttributes(containers.back().get());
    // The window serves only to reach its children; its own attributes are not collected.
    const auto& window = scene.environment->getChildren().front();
    for (const auto& button : window->getChildren()) {
        containers.emplace_back(new io::CAttributes());
        button->serializeAttributes(containers.back().get());
    }
    return containers;
}

void BM_WriteSameAttributes(benchmark::State& state)
{
    const auto containers = buttonContainers();
    boost::intrusive_ptr<GUIBenchWriteFile> file(new GUIBenchWriteFile());
    for (auto _ : state) {
        file->data.clear();
        // A new writer for each iteration starts the document afresh, matching the buffer just
        // cleared.
        boost::intrusive_ptr<io::IXMLWriter> writer(new io::CXMLWriter(file));
        writer->writeXMLHeader();
        for (const auto& attributes : containers) {
            io::CXMLAttributesWriter(writer, false).write(attributes.get());
        }
        benchmark::DoNotOptimize(file->data.data());
    }
    state.counters["bytes"] = static_cast<double>(file->data.size());
}
BENCHMARK(BM_WriteSameAttributes)->Unit(benchmark::kMillisecond);

void BM_ReadSameAttributes(benchmark::State& state)
{
    const auto containers = buttonContainers();
    boost::intrusive_ptr<GUIBenchWriteFile> file(new GUIBenchWriteFile());
    {
        // The writer lives only in this block, so its reference to the file is gone before the
        // timed reading starts.
        boost::intrusive_ptr<io::IXMLWriter> writer(new io::CXMLWriter(file));
        writer->writeXMLHeader();
        // An XML document has a single root element, so the containers are wrapped in one for the
        // reader to parse.
        writer->writeElement(L"all", false);
        for (const auto& attributes : containers) {
            io::CXMLAttributesWriter(writer, false).write(attributes.get());
        }
        writer->writeClosingTag(L"all");
    }
    // One container takes every block in every iteration, which keeps making containers out of the
    // timing.
    boost::intrusive_ptr<io::IAttributes> target(new io::CAttributes());
    for (auto _ : state) {
        boost::intrusive_ptr<io::IReadFile> in(
            new io::CMemoryReadFile(file->data.data(), static_cast<s32>(file->data.size()), "gui.xml", false));
        const boost::intrusive_ptr<io::IXMLReader> reader = io::createXMLReader(in);
        int read = 0;
        while (reader->read()) {
            // Passes over the root and any closing tags, stopping only at the opening tag of a
            // container.
            if (reader->getNodeType() == io::EXN_ELEMENT &&
                std::u16string_view(reader->getNodeName()) == u"attributes") {
                // The attribute reader shares this reader and starts on the tag just found, so the
                // outer loop carries on from wherever it stops.
                io::CXMLAttributesReader(reader, true).read(target.get());
                ++read;
            }
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadSameAttributes)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_gui_files
