// The demo program on this test's private X server, driven by the
// command-line client. Its video driver's tweakable: "Shader Subsitute Type"
// 4 (force trivial) draws the textured quad in one flat colour, and 0 brings
// the checkerboard back. Its engine debugger: the textures with their
// thumbnails, the scene graph, and a break that stops the renderer inside a
// frame and lets it go on. The demo waits for the first connection before
// its first frame (answering discovery meanwhile), so the client's requests
// land well before its last frame.

#include "DbgClient.h"

#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"

#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <png.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int FreePort()
{
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    close(handle);
    return ntohs(address.sin_port);
}

// The demo's capture: a binary PPM, RGB rows, top row first.
struct Capture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;

    bool Read(const std::string& bytes)
    {
        std::istringstream in(bytes);
        std::string magic;
        uint32_t maximum = 0;
        if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255)
            return false;
        in.get();
        pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return pixels.size() == static_cast<size_t>(width) * height * 3;
    }
    // The pixel under normalised device coordinates (x, y), as "r,g,b".
    std::string At(float x, float y) const
    {
        const auto column = static_cast<uint32_t>((x + 1.0f) * 0.5f * static_cast<float>(width));
        const auto row = static_cast<uint32_t>((1.0f - y) * 0.5f * static_cast<float>(height));
        const auto* p =
            reinterpret_cast<const uint8_t*>(pixels.data()) + (static_cast<size_t>(row) * width + column) * 3;
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    // The colours of the quad's 8 x 8 texel centres (x 0.2 to 0.8, y -0.3 to
    // 0.3).
    std::set<std::string> QuadColours() const
    {
        std::set<std::string> colours;
        for (int ty = 0; ty < 8; ++ty) {
            for (int tx = 0; tx < 8; ++tx)
                colours.insert(At(0.2f + 0.6f * (float(tx) + 0.5f) / 8.0f, 0.3f - 0.6f * (float(ty) + 0.5f) / 8.0f));
        }
        return colours;
    }
};

std::string SubstituteDocument(int type)
{
    return "'<attributes ><group name=\"VideoDriver\" ><int name=\"Shader Subsitute Type\" value=\"" +
           std::to_string(type) + "\" /></group></attributes>'";
}

// The demo started with `arguments` and its debugger on a free port; the
// run is waited for when the object goes.
class DemoRun {
public:
    explicit DemoRun(const std::string& arguments) : mPort(FreePort())
    {
        mRunning = std::thread([this, arguments] {
            mOutcome =
                zktest::RunCommand("env -u DEVICE WAIT_CONNECTION=true ZK_DEBUGGER_PORT=" + std::to_string(mPort) +
                                   " '" + ZK_DEMO_PROGRAM + "' " + arguments + " 2>&1");
        });
    }
    ~DemoRun() { Wait(); }
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    // Asks until the demo answers discovery (it listens from then on) or
    // does not within 20 s; each ask waits at most 500 ms.
    bool Answered()
    {
        dbgclient::DiscoverOptions options;
        options.wantPort = mPort;
        options.timeoutMs = 500;
        std::vector<dbgclient::Answer> answers;
        std::string error;
        for (int attempt = 0; attempt < 40 && answers.empty(); ++attempt)
            EXPECT_TRUE(dbgclient::Discover(options, answers, error)) << error;
        return !answers.empty();
    }
    // Repeats the client's `command` with `operands` until its output holds
    // `text`, at most 40 times: the first connection ends the demo's wait
    // before its engine device exists, and the device's modules and
    // tweakables come with it.
    bool Until(const std::string& command, const std::string& operands, const std::string& text)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (zktest::RunCommand(Client(command) + operands + " --wait 2000 2>&1").output.find(text) !=
                std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The client's command line for `command`, up to the target.
    std::string Client(const std::string& command) const
    {
        return std::string("'") + DBGCLIENT_PROGRAM + "' " + command + " 127.0.0.1 " + std::to_string(mPort) + " ";
    }
    const zktest::CommandOutcome& Wait()
    {
        if (mRunning.joinable())
            mRunning.join();
        return mOutcome;
    }

private:
    int mPort;
    zktest::CommandOutcome mOutcome;
    std::thread mRunning;
};

// Runs the demo for 300 frames and, meanwhile, each `types` in turn
// through the client; the quad's colours in the last frame.
std::set<std::string> QuadAfter(const std::vector<int>& types, std::string& log)
{
    zktest::TempFolder folder("dbgclient_demo");
    DemoRun demo("-frames 300 -capture '" + (folder / "frame.ppm") + "'");
    EXPECT_TRUE(demo.Answered()) << "the demo did not answer";
    EXPECT_TRUE(demo.Until("tweak", "list", "\tVideoDriver\n")) << "the demo has no video driver tweakable";
    const std::string tweak = demo.Client("tweak") + "set VideoDriver ";
    for (int type : types) {
        const zktest::CommandOutcome set = zktest::RunCommand(tweak + SubstituteDocument(type) + " --wait 10000 2>&1");
        log += set.output;
        EXPECT_EQ(set.exitCode, 0) << set.output;
    }
    const zktest::CommandOutcome& run = demo.Wait();
    log += run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Capture capture;
    EXPECT_TRUE(capture.Read(folder.Read("frame.ppm"))) << run.output;
    return capture.QuadColours();
}

TEST(DbgClientDemoTest, TheShaderSubstituteTypeIsSetFromTheClient)
{
    std::string log;
    const std::set<std::string> trivial = QuadAfter({4}, log);
    EXPECT_EQ(trivial.size(), 1u) << log;
    // The checkerboard's colours are gone.
    EXPECT_EQ(trivial.count("250,240,20"), 0u) << log;
    EXPECT_EQ(trivial.count("20,30,200"), 0u) << log;

    const std::set<std::string> restored = QuadAfter({4, 0}, log);
    EXPECT_EQ(restored, (std::set<std::string>{"250,240,20", "20,30,200"})) << log;
}

// An RGBA picture the client saved, or an empty one when it cannot be read.
struct SavedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    explicit SavedPicture(const std::string& path)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
            png_image_free(&image);
            return;
        }
        width = image.width;
        height = image.height;
        rgba = std::move(pixels);
    }
    // "r,g,b" of the pixel at (x, y).
    std::string At(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
};

// The client finds the demo's engine debugger, lists its textures and saves the checkerboard's
// thumbnail and level 0, prints the scene graph, then stops the renderer at
// the first draw of a frame and lets it go on: the demo draws its remaining
// frames and ends normally.
TEST(DbgClientDemoTest, TheEngineDebuggerShowsTexturesAndSceneAndStopsAtABreak)
{
    zktest::TempFolder folder("dbgclient_tessel");
    ASSERT_FALSE(folder.Path().empty());
    // Thumbnails and tiles draw through the 2D drawer's effects, written by
    // our own package writer.
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    folder.MakeDir("pictures");
    // Frames enough to outlast the commands many times over: the client's
    // round trips slow down with the demo's frames on a busy machine, and
    // the demo draws several hundred a second on an idle one.
    DemoRun demo("-effects '" + (folder / "DefaultEffects.bdae") + "' -frames 6000");
    ASSERT_TRUE(demo.Answered()) << "the demo did not answer";
    // The device registers its debugger module with the host.
    ASSERT_TRUE(demo.Until("modules", "", "TESSEL\t")) << "the demo has no engine debugger module";

    const zktest::CommandOutcome textures =
        zktest::RunCommand(demo.Client("tessel textures") + "'" + (folder / "pictures") + "' --wait 10000 2>&1");
    EXPECT_EQ(textures.exitCode, 0) << textures.output;
    // "id, size, format, state, name": the checkerboard's id names its files.
    const size_t line = textures.output.find("\tdemo checker\n");
    ASSERT_NE(line, std::string::npos) << textures.output;
    const size_t start =
        textures.output.rfind('\n', line) == std::string::npos ? 0 : textures.output.rfind('\n', line) + 1;
    const std::string record = textures.output.substr(start, line - start);
    EXPECT_NE(record.find("\t8x8\t"), std::string::npos) << record;
    EXPECT_NE(record.find("\tloaded"), std::string::npos) << record;
    const std::string id = record.substr(0, record.find('\t'));
    const SavedPicture level(folder / ("pictures/texture-" + id + ".png"));
    ASSERT_EQ(level.width, 8u) << textures.output;
    ASSERT_EQ(level.height, 8u);
    EXPECT_EQ(level.At(0, 0), "20,30,200");
    EXPECT_EQ(level.At(1, 0), "250,240,20");
    EXPECT_EQ(level.At(7, 7), "20,30,200");
    // The thumbnail scales the 8 x 8 texels to 128 x 128: 16 pixels a texel.
    const SavedPicture thumbnail(folder / ("pictures/thumbnail-" + id + ".png"));
    ASSERT_EQ(thumbnail.width, 128u) << textures.output;
    ASSERT_EQ(thumbnail.height, 128u);
    EXPECT_EQ(thumbnail.At(8, 8), "20,30,200");
    EXPECT_EQ(thumbnail.At(24, 8), "250,240,20");
    EXPECT_EQ(thumbnail.At(120, 104), "250,240,20");

    // The root holds the camera and the pivot, in the order the demo added
    // them; one line a node, children indented.
    const zktest::CommandOutcome scene = zktest::RunCommand(demo.Client("tessel scene") + "--wait 10000 2>&1");
    EXPECT_EQ(scene.exitCode, 0) << scene.output;
    std::istringstream lines(scene.output);
    std::vector<std::string> nodes;
    for (std::string node; std::getline(lines, node);)
        nodes.push_back(node);
    ASSERT_EQ(nodes.size(), 3u) << scene.output;
    EXPECT_EQ(nodes[0].substr(nodes[0].rfind('\t')), "\t2") << scene.output;
    EXPECT_EQ(nodes[1].rfind("  ", 0), 0u) << scene.output;
    EXPECT_NE(nodes[2].find("\tpivot\t"), std::string::npos) << scene.output;
    EXPECT_EQ(nodes[2].rfind("  ", 0), 0u) << scene.output;

    // Scope 5, a draw: its draw state (the demo's camera), the trace up to
    // the break, then the target's images, the last one ending the break.
    const zktest::CommandOutcome stop = zktest::RunCommand(demo.Client("tessel break") + "5 --wait 10000 2>&1");
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_NE(stop.output.find("camera near 1 far 3000 "), std::string::npos) << stop.output;
    EXPECT_NE(stop.output.find("\nbreak at record "), std::string::npos) << stop.output;
    EXPECT_NE(stop.output.find("\n[Tessel] run\t"), std::string::npos) << stop.output;
    EXPECT_NE(stop.output.find("\n[Tessel] draw\t"), std::string::npos) << stop.output;
    EXPECT_NE(stop.output.find("\nimage 45: "), std::string::npos) << stop.output;

    // The overdraw view and a name filter are set and cleared again; the
    // cost capture prints its four variants, each with its switch.
    for (const char* options : {"mode=2", "by-name draw", ""}) {
        const zktest::CommandOutcome filter =
            zktest::RunCommand(demo.Client("tessel capture-filter") + options + " --wait 10000 2>&1");
        EXPECT_EQ(filter.exitCode, 0) << options << ": " << filter.output;
    }
    const zktest::CommandOutcome cost = zktest::RunCommand(demo.Client("tessel cost") + "--wait 10000 2>&1");
    EXPECT_EQ(cost.exitCode, 0) << cost.output;
    for (const char* variant : {"[All]\t0\t0\t0\t0\t", "\n[All-draw]\t1\t0\t0\t0\t", "\n[All-raster]\t0\t1\t0\t0\t",
                                "\n[All-textureFetch]\t0\t0\t1\t0\t"})
        EXPECT_NE(cost.output.find(variant), std::string::npos) << cost.output;

    // The renderer went on: the demo drew all its frames and ended.
    const zktest::CommandOutcome& run = demo.Wait();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("DemoApp: 6000 frames"), std::string::npos) << run.output;
}

}  // namespace
