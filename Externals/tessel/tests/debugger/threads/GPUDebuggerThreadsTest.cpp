// The engine debugger's buffer registry under threads: a worker creates and
// destroys hardware buffers while the tool lists the buffers and the render
// thread reports the state of every draw.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "../ToolConnection.h"
#include "TesselDecoders.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"

namespace {

using debuggertest::Host;
using debuggertest::Ints;
using debuggertest::Tool;
using tessel::debugger::CGPUDebugger;
using namespace tessel::video;

// Minimal application to hand to createDevice. It keeps the working directory and answers false to
// each event.
class HeadlessApp : public zkf::App {
public:
    HeadlessApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// The worker's buffers take sizes from 16 to 415 bytes, one of each, since the loop index is added
// to 16.
constexpr int kWorkerBuffers = 400;
constexpr int kListings = 40;

TEST(GPUDebuggerThreadsTest, BuffersComeAndGoWhileTheToolListsThemAndTheDrawStates)
{
    // The locals below are destroyed in reverse order, so the application and the globals outlive
    // the device made from them.
    ASSERT_TRUE(debuggertest::StartHost());
    char name[24] = "tessel_threads_tests";
    char* argv[2] = {name, nullptr};
    zkf::AppGlobals globals;
    globals.SetArguments(1, argv);
    HeadlessApp app;
    app.GetCreationSettings().renderer = 0;
    boost::intrusive_ptr<tessel::IDevice> device = tessel::createDevice(&app);
    ASSERT_TRUE(device);
    CGPUDebugger* debugger = device->getGPUDebugger();
    IVideoDriver* driver = device->getVideoDriver();

    // Four vertices of three floats make 48 bytes, which matches the vertex count of 4 and the
    // stride of 12 set below. The bytes are all zero because only the draw calls matter here, not
    // the picture.
    const tessel::u32 size = 4 * 3 * sizeof(float);
    auto* data = new tessel::u8[size]();
    boost::intrusive_ptr<IBuffer> vertices = driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, size, data));
    ASSERT_TRUE(vertices);
    boost::intrusive_ptr<CVertexStreams> streams;
    ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
    streams->setVertexCount(4);
    streams->setStream(0, SVertexStream(vertices, 0, ECT_FLOAT, 3, 12), false);

    Tool tool;
    ASSERT_TRUE(tool.connect());
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RECORDING, Ints({1, 0, 2, 0})));
    // The fence stands between the message and the check, so that recording is on before either
    // thread starts.
    ASSERT_TRUE(tool.fence());
    ASSERT_TRUE(debugger->isRecording());

    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        for (int i = 0; i < kWorkerBuffers; ++i) {
            boost::intrusive_ptr<IBuffer> buffer =
                driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_STATIC, static_cast<tessel::u32>(16 + i)));
            // Letting go of the reference here makes the worker thread, not the render thread,
            // give up the buffer.
            buffer = nullptr;
        }
        workerDone = true;
    });

    std::atomic<bool> clientDone{false};
    // These three are plain variables: while the client thread runs only it touches them, and the
    // test reads them after the join.
    int lists = 0;
    int drawStates = 0;
    bool decoded = true;
    std::thread client([&] {
        for (int i = 0; i < kListings; ++i) {
            // A failed send leaves the loop early but still reaches clientDone, so the render loop
            // can end and the count of lists reports the failure.
            if (!tool.send(CGPUDebugger::EIM_BUFFERS)) {
                break;
            }
            // Draw states arrive in between; read until this listing's answer.
            while (std::optional<dbgclient::Message> message = tool.client.Receive("TESSEL", 10000)) {
                if (message->type == CGPUDebugger::EOM_DRAW_STATE) {
                    dbgclient::TesselDrawState state;
                    // The first payload that fails to decode leaves the flag false for good, and
                    // later payloads are then only counted.
                    decoded = decoded && dbgclient::DecodeTesselDrawState(message->payload, state);
                    ++drawStates;
                } else if (message->type == CGPUDebugger::EOM_BUFFERS) {
                    std::vector<dbgclient::TesselBuffer> buffers;
                    decoded = decoded && dbgclient::DecodeTesselBufferList(message->payload, buffers);
                    ++lists;
                    break;
                }
            }
        }
        clientDone = true;
    });

    // The render thread: frames of draws, each answering what has come.
    while (!clientDone || !workerDone) {
        // The client waits for answers while this loop runs, so the loop must go on until both
        // flags are set. Joining the client earlier would leave its requests without frames to
        // answer them.
        debugger->Update();
        for (int i = 0; i < 4; ++i) {
            driver->draw(streams, SIndexStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_STRIP));
        }
        Host().PumpNetwork();
    }
    worker.join();
    client.join();
    EXPECT_EQ(lists, kListings);
    EXPECT_GT(drawStates, 0);
    EXPECT_TRUE(decoded);
    tool.close();
    // The streams and the vertex buffer came from this device's driver, so they are released
    // before the device.
    streams = nullptr;
    vertices = nullptr;
    device = nullptr;
}

}  // namespace
