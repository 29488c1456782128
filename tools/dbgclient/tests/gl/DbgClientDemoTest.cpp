// The demo program on this test's private X server, its video driver's
// tweakable set from the command-line client: "Shader Subsitute Type" 4
// (force trivial) draws the textured quad in one flat colour, and 0 brings
// the checkerboard back. The demo waits for the first connection before its
// first frame (answering discovery meanwhile), so the client's changes land
// well before its last frame, which it captures.

#include "DbgClient.h"

#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Runs the demo for `frames` frames and, meanwhile, each `types` in turn
// through the client; the quad's colours in the last frame.
std::set<std::string> QuadAfter(const std::vector<int>& types, std::string& log)
{
    zktest::TempFolder folder("dbgclient_demo");
    const int port = FreePort();
    zktest::CommandOutcome demo;
    std::thread running([&] {
        demo = zktest::RunCommand("env -u DEVICE WAIT_CONNECTION=true ZK_DEBUGGER_PORT=" + std::to_string(port) + " '" +
                                  ZK_DEMO_PROGRAM + "' -frames 300 -capture '" + (folder / "frame.ppm") + "' 2>&1");
    });
    // Asks until the demo answers discovery (it listens from then on) or
    // ends; each ask waits at most 500 ms.
    dbgclient::DiscoverOptions options;
    options.wantPort = port;
    options.timeoutMs = 500;
    std::vector<dbgclient::Answer> answers;
    std::string error;
    for (int attempt = 0; attempt < 40 && answers.empty(); ++attempt)
        EXPECT_TRUE(dbgclient::Discover(options, answers, error)) << error;
    EXPECT_FALSE(answers.empty()) << "the demo did not answer";
    const std::string tweak =
        std::string("'") + DBGCLIENT_PROGRAM + "' tweak 127.0.0.1 " + std::to_string(port) + " set VideoDriver ";
    for (int type : types) {
        const zktest::CommandOutcome set = zktest::RunCommand(tweak + SubstituteDocument(type) + " --wait 10000 2>&1");
        log += set.output;
        EXPECT_EQ(set.exitCode, 0) << set.output;
    }
    running.join();
    log += demo.output;
    EXPECT_EQ(demo.exitCode, 0) << demo.output;
    Capture capture;
    EXPECT_TRUE(capture.Read(folder.Read("frame.ppm"))) << demo.output;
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

}  // namespace
