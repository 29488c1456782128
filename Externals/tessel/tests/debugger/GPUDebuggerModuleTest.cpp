// The engine debugger module "TESSEL" on a device with the null driver:
// statistics, the tool's settings, the scope trace and breaks, against the
// test client over loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tessel/IDevice.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/createDevice.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"

#include "ToolConnection.h"

namespace {

using debuggertest::Host;
using debuggertest::Ints;
using debuggertest::Tool;
using tessel::debugger::CGPUDebugger;
using tessel::debugger::CScopedProfileEvent;
using zkf::debugger::PerfCounters;

// The least an application needs for createDevice: it keeps the working directory and reports each
// event as not handled.
class HeadlessApp : public zkf::App {
public:
    HeadlessApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// One record of message 40.
struct TraceRecord {
    uint32_t id = 0;
    std::string name;
    // The break test expects 0 as the first record's begin, so the times received are offsets
    // within the trace rather than clock values.
    int64_t begin = 0;
    int64_t end = 0;
    int32_t depth = 0;
    int32_t drawIndex = 0;
};

// The decoded form of a whole trace message: the index of the record it was sent for, a triple of
// vertices, type and indices per draw, and the scope records in the order they were opened.
struct Trace {
    int32_t recordIndex = 0;
    std::vector<std::vector<int32_t>> draws;
    std::vector<TraceRecord> records;
};

// Reads the record index, a counted list of draws and a counted list of records, in that order. On
// false the trace may be partly filled, so callers should use it only after true. The shortest
// valid payload is three integers, 12 bytes, with both counts 0.
bool DecodeTrace(const std::vector<uint8_t>& payload, Trace& trace)
{
    dbgclient::PayloadReader reader(payload);
    int32_t count = 0;
    // A negative count is refused at once. One that is too large fails inside the loop, when the
    // reader runs out of bytes.
    if (!reader.Int32(trace.recordIndex) || !reader.Int32(count) || count < 0) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t vertices = 0;
        int32_t type = 0;
        int32_t indices = 0;
        if (!reader.Int32(vertices) || !reader.Int32(type) || !reader.Int32(indices)) {
            return false;
        }
        trace.draws.push_back({vertices, type, indices});
    }
    if (!reader.Int32(count) || count < 0) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        TraceRecord record;
        // The id travels as a signed integer and is cast back to the unsigned type of the record.
        int32_t id = 0;
        if (!reader.Int32(id) || !reader.String(record.name) || !reader.Int64(record.begin) ||
            !reader.Int64(record.end) || !reader.Int32(record.depth) || !reader.Int32(record.drawIndex)) {
            return false;
        }
        record.id = static_cast<uint32_t>(id);
        trace.records.push_back(record);
    }
    // Bytes left over mean that the layout read here differs from the one sent, so they count as a
    // failure too.
    return reader.Left() == 0;
}

// Builds a complete device for each test and takes the debugger from it. The tool is not connected
// here, because some tests check the behaviour without one; the others call connect themselves.
class GPUDebuggerModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(debuggertest::StartHost());
        // The globals and arguments come before the application, and the device last because it is
        // created from the application.
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        app = std::make_unique<HeadlessApp>();
        // Renderer 0 gives the null driver, which the expected values throughout these tests rely
        // on.
        app->GetCreationSettings().renderer = 0;
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        debugger = device->getGPUDebugger();
        ASSERT_NE(debugger, nullptr);
    }
    void TearDown() override
    {
        // The reverse of SetUp, with the tool leaving while the module still exists. `debugger` is
        // a plain pointer to an object that goes with the device, so it is cleared before the
        // device is released.
        tool.close();
        debugger = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
    }

    // Sends the settings and waits until the module has them.
    void settings(const std::vector<uint8_t>& recording, const std::vector<uint8_t>& switches)
    {
        // The recording payload is four integers: recording on, break at the end of a scope, and
        // the two report modes for draw state and attributes. The switches follow as one byte per
        // scope id.
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RECORDING, recording));
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SCOPE_SWITCHES, switches));
        ASSERT_TRUE(tool.fence());
    }

    // A writable array, because argv takes char* and a string literal would not convert to it.
    char name[16] = "tessel_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<HeadlessApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    CGPUDebugger* debugger = nullptr;
    Tool tool;
};

// Builds the full switch message, one byte for each id, with the listed ids set to 1:
// Switches({5}) is all zeros except byte 5. Ids must be below kSwitchCount, as they index the
// vector directly.
std::vector<uint8_t> Switches(std::initializer_list<uint32_t> on)
{
    std::vector<uint8_t> bytes(CGPUDebugger::kSwitchCount, 0);
    for (uint32_t id : on) {
        bytes[id] = 1;
    }
    return bytes;
}

TEST_F(GPUDebuggerModuleTest, DeviceRegistersTheModuleAndCommonListsIt)
{
    EXPECT_EQ(Host().FindModule("TESSEL"), debugger);
    EXPECT_EQ(debugger->GetName(), "TESSEL");
    EXPECT_EQ(debugger->GetPluginPath(), "");
    ASSERT_TRUE(tool.connect());
    ASSERT_TRUE(tool.send(2, {}, "COMMON"));
    std::optional<dbgclient::Message> list;
    // The host is pumped on this thread, so the receive uses a short timeout and alternates with
    // pumping. One long receive would wait for an answer that nothing is producing.
    ASSERT_TRUE(debuggertest::PumpUntil([&] {
        list = tool.client.Receive("COMMON", 20);
        return list.has_value();
    }));
    ASSERT_EQ(list->type, 10);
    dbgclient::PayloadReader reader(list->payload);
    int32_t count = 0;
    ASSERT_TRUE(reader.Int32(count));
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        std::string moduleName;
        std::string plugin;
        // The plugin string is unused but has to be read, since the next module's name starts
        // behind it.
        ASSERT_TRUE(reader.String(moduleName) && reader.String(plugin));
        names.push_back(moduleName);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "TESSEL"), names.end());
    tool.close();
    // Releasing the device must end the module as well: the host no longer finds it and the
    // singleton is null. TearDown copes with the pointers already being empty.
    device = nullptr;
    debugger = nullptr;
    EXPECT_EQ(Host().FindModule("TESSEL"), nullptr);
    EXPECT_EQ(CGPUDebugger::getInstance(), nullptr);
}

TEST_F(GPUDebuggerModuleTest, EachRecordedAnalyzerDrawSendsTheCountSoFar)
{
    ASSERT_TRUE(tool.connect());
    // This analyzer is created by the test and not taken from the driver; its progress still
    // reaches the tool through the debugger.
    tessel::debugger::CGPUAnalyzer analyzer;
    tessel::debugger::CGPUAnalyzer::SFrameDesc window;
    window.Name = "FB";
    window.Width = 8;
    window.Height = 8;
    analyzer.beginCapture(window, 1, tessel::debugger::ECF_TRIANGLES);
    for (int draw = 0; draw < 3; ++draw) {
        // A true result means the draw is recorded and needs its endDrawCall. The refused draw
        // below gets none.
        ASSERT_TRUE(analyzer.beginDrawCall(0, 0, 0, tessel::core::recti(0, 0, 8, 8), 6, 1, 3, 3));
        analyzer.endDrawCall();
    }
    // A draw the capture leaves out sends nothing.
    EXPECT_FALSE(analyzer.beginDrawCall(0, 0, 0, tessel::core::recti(0, 0, 8, 8), 0, 1, 1, 1));
    ASSERT_TRUE(tool.fence());
    std::vector<int32_t> counts;
    for (const dbgclient::Message& message : tool.drain()) {
        // Other message types are passed over, so the check covers the progress counts and their
        // order alone.
        if (message.type != CGPUDebugger::EOM_ANALYZER_PROGRESS) {
            continue;
        }
        dbgclient::PayloadReader reader(message.payload);
        int32_t count = -1;
        EXPECT_TRUE(reader.Int32(count));
        EXPECT_EQ(reader.Left(), 0u);
        counts.push_back(count);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(GPUDebuggerModuleTest, EveryFrameSetsTheStatisticsWithoutATool)
{
    tessel::video::IVideoDriver* driver = device->getVideoDriver();
    // One distinct bit per memory counter, so that every sum names its parts.
    for (tessel::u32 counter = 0; counter < tessel::video::IVideoDriver::MEMORY_COUNTER_COUNT; ++counter) {
        driver->addVideoMemory(counter, 1 << counter);
    }
    tessel::collada::ps::CParticleSystemManager& particles = tessel::collada::ps::CParticleSystemManager::getInstance();
    // The particle manager and the counters are shared by the whole process, so values from
    // earlier tests are removed first. The count check at the end depends on this.
    particles.setBufferResize(0);
    PerfCounters::GetInstance().Clear();
    ASSERT_FALSE(Host().IsConnected());
    debugger->Update();

    struct Case {
        const char* name;
        int32_t value;
    };
    // Each memory value names its counters by bit: 4 is counter 2 and 32 is counter 5. The actual
    // total 1 + 4 + 32 + 64 = 101 is counters 0, 2, 5 and 6. Counter 0 also enters the requested
    // total, 393, as the buffers have no requested value of their own in this list. The debug
    // total, 1554, takes counters 1, 4, 9 and 10.
    const Case cases[] = {
        {"FPS", static_cast<int32_t>(driver->getFPS(0))},
        {"Primitives", 0},
        {"DrawCalls.2D_SOL", 0},
        {"DrawCalls.2D_TRP", 0},
        {"DrawCalls.3D_SOL", 0},
        {"DrawCalls.3D_TRP", 0},
        {"TextureBindings", 0},
        {"VRAM.Buffer.Actual", 1},
        {"VRAM.Texture.Actual", 4},
        {"VRAM.Texture.Requested", 8},
        {"VRAM.Renderbuffer.Actual", 32},
        {"VRAM.Renderbuffer.Requested", 128},
        {"VRAM.Renderbuffer.MSAA.Actual", 64},
        {"VRAM.Renderbuffer.MSAA.Requested", 256},
        {"VRAM.Total.Actual", 1 + 4 + 32 + 64},
        {"VRAM.Total.Requested", 1 + 8 + 128 + 256},
        {"VRAM.Total.Debug", 2 + 16 + 512 + 1024},
        {"Culling Test", 0},
        {"Culled Nodes", 0},
        {"Traversed Nodes", 0},
        {"ParticleSystem.BufferResize", 0},
    };
    for (const Case& c : cases) {
        // Starting from -1 keeps a counter that was not found from passing as one of the expected
        // zeros.
        int32_t value = -1;
        EXPECT_TRUE(PerfCounters::GetInstance().Get(c.name, value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    // The equal count shows that Update sets no statistic beyond those listed.
    EXPECT_EQ(PerfCounters::GetInstance().GetCount(), std::size(cases));
    // Update reported 0 above and left 1 behind, so the statistic is read before the setting
    // changes. The second Update therefore reports 1.
    EXPECT_EQ(particles.getBufferResize(), 1);
    debugger->Update();
    int32_t resize = 0;
    EXPECT_TRUE(PerfCounters::GetInstance().Get("ParticleSystem.BufferResize", resize));
    EXPECT_EQ(resize, 1);
    PerfCounters::GetInstance().Clear();
}

TEST_F(GPUDebuggerModuleTest, SettingsMessagesAndTheScopeTable)
{
    ASSERT_TRUE(tool.connect());
    // Four of the 22 switches on, then a message of 10 bytes over them.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SCOPE_SWITCHES, Switches({2, 11, 12, 21})));
    // The short message overwrites ids 0 to 9 and leaves the rest as they were, so 11, 12 and 21
    // stay on and 13 switches are on in all.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SCOPE_SWITCHES, std::vector<uint8_t>(10, 1)));
    // A type past the table, with a payload that would be a full setting.
    ASSERT_TRUE(tool.send(36, Ints({1, 1, 2, 2})));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SCOPE_TABLE));
    ASSERT_TRUE(tool.fence());
    for (uint32_t id = 0; id < CGPUDebugger::kSwitchCount; ++id) {
        const bool on = id < 10 || id == 11 || id == 12 || id == 21;
        EXPECT_EQ(debugger->getScopeSwitch(id), on ? 1 : 0) << id;
    }
    // These are still the defaults, recording off and both modes 1, which shows that the unknown
    // type 36 changed nothing despite its plausible payload.
    EXPECT_FALSE(debugger->isRecording());
    EXPECT_EQ(debugger->getDrawStateMode(), 1);
    EXPECT_EQ(debugger->getAttributeMode(), 1);

    const std::vector<dbgclient::Message> messages = tool.drain();
    ASSERT_EQ(Tool::types(messages), std::vector<int32_t>{CGPUDebugger::EOM_SCOPE_TABLE});
    dbgclient::PayloadReader reader(messages[0].payload);
    int32_t count = 0;
    ASSERT_TRUE(reader.Int32(count));
    ASSERT_EQ(count, 22);
    for (int32_t id = 0; id < count; ++id) {
        std::string scope;
        int8_t on = 0;
        // An entry is the scope's name followed by a single byte for its switch, not a full
        // integer.
        ASSERT_TRUE(reader.String(scope) && reader.Int8(on));
        EXPECT_EQ(scope, CScopedProfileEvent::getScopeName(id));
        EXPECT_EQ(on, debugger->getScopeSwitch(id)) << id;
    }
    std::string kind0;
    std::string kind1;
    // `count` is reused for a second table behind the scopes, two names without switches.
    ASSERT_TRUE(reader.Int32(count) && reader.String(kind0) && reader.String(kind1));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kind0, "Texture");
    EXPECT_EQ(kind1, "Material Renderer");
    EXPECT_EQ(reader.Left(), 0u);
}

TEST_F(GPUDebuggerModuleTest, CountsInToolMessagesStopAtTheEndOfThePayload)
{
    ASSERT_TRUE(tool.connect());
    // Three entries claimed, one and a half sent.
    std::vector<uint8_t> payload = Ints({3, 0, 7, 1});
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_WATCH_LIST, payload));
    ASSERT_TRUE(tool.fence());
    EXPECT_EQ(debugger->getWatchCount(), 1u);
    // The list is replaced, not extended: a huge count with nothing behind it leaves 0 entries,
    // and the one stored before is gone.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_WATCH_LIST, Ints({0x7fffffff})));
    ASSERT_TRUE(tool.fence());
    EXPECT_EQ(debugger->getWatchCount(), 0u);
}

TEST_F(GPUDebuggerModuleTest, ViewMatrixMessageIsStoredAndFlagZeroRestores)
{
    ASSERT_TRUE(tool.connect());
    const float translate[3] = {1.5f, -2.0f, 8.0f};
    // The leading 1 is the flag that turns the custom matrix on; the 16 elements follow it, making
    // 17 integers or 68 bytes.
    std::vector<int32_t> values = {1};
    tessel::core::matrix4 sent;
    sent.setTranslation({translate[0], translate[1], translate[2]});
    for (int i = 0; i < 16; ++i) {
        int32_t bits = 0;
        // The float's bits are copied, not its value converted, so -2.0 and 1.5 arrive exactly and
        // the matrices can be compared for equality.
        std::memcpy(&bits, &sent[i], 4);
        values.push_back(bits);
    }
    dbgclient::PayloadWriter writer;
    for (int32_t value : values) {
        writer.Int32(value);
    }
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_VIEW_MATRIX, writer.Data()));
    ASSERT_TRUE(tool.fence());
    EXPECT_TRUE(debugger->hasCustomMatrix());
    EXPECT_EQ(debugger->getCustomMatrix(), sent);
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_VIEW_MATRIX, Ints({0})));
    ASSERT_TRUE(tool.fence());
    EXPECT_FALSE(debugger->hasCustomMatrix());
    EXPECT_TRUE(tool.drain().empty());
}

TEST_F(GPUDebuggerModuleTest, WithoutAToolScopesCallNothing)
{
    // `counts` refers to the live counters, while the two copies below keep the values from before
    // the scopes.
    CGPUDebugger::SCallCounts& counts = CGPUDebugger::getCallCounts();
    const uint64_t profiled = counts.profiled;
    const uint64_t traced = counts.traced;
    {
        CScopedProfileEvent scope(tessel::debugger::EPS_DRAW);
        // With no tool connected the scope drops the id it was given and reports EPS_NONE, for
        // both the id and the label constructor.
        EXPECT_EQ(scope.getId(), tessel::debugger::EPS_NONE);
        CScopedProfileEvent labelled("[Tessel] drawPendingBatch");
        EXPECT_EQ(labelled.getId(), tessel::debugger::EPS_NONE);
    }
    EXPECT_EQ(counts.profiled, profiled);
    EXPECT_EQ(counts.traced, traced);
}

TEST_F(GPUDebuggerModuleTest, RecordingZeroProfilesButTracesNothing)
{
    ASSERT_TRUE(tool.connect());
    CGPUDebugger::SCallCounts& counts = CGPUDebugger::getCallCounts();
    const uint64_t profiled = counts.profiled;
    const uint64_t traced = counts.traced;
    debugger->Update();
    {
        CScopedProfileEvent scope(tessel::debugger::EPS_CLEAR);
        EXPECT_EQ(scope.getId(), tessel::debugger::EPS_CLEAR);
    }
    // A connected tool is enough for a scope to be profiled; entering it in the trace also takes
    // recording, which is off here.
    EXPECT_EQ(counts.profiled, profiled + 1);
    EXPECT_EQ(counts.traced, traced);
    EXPECT_TRUE(debugger->getTrace().empty());
}

TEST_F(GPUDebuggerModuleTest, ScopesOfAnotherThreadAreNeverRecorded)
{
    ASSERT_TRUE(tool.connect());
    settings(Ints({1, 0, 1, 1}), Switches({}));
    ASSERT_TRUE(debugger->isRecording());
    debugger->Update();
    const uint64_t profiled = CGPUDebugger::getCallCounts().profiled;
    // The join comes before any check, so the worker's scope is opened and closed by then and
    // nothing reads the trace while it runs.
    std::thread worker([] { CScopedProfileEvent scope(tessel::debugger::EPS_DRAW); });
    worker.join();
    // The worker's scope is profiled like any other but leaves no record in the trace.
    EXPECT_EQ(CGPUDebugger::getCallCounts().profiled, profiled + 1);
    EXPECT_TRUE(debugger->getTrace().empty());
    {
        // The same scope on this thread is recorded, which proves that the empty trace above was
        // not due to recording being off.
        CScopedProfileEvent scope(tessel::debugger::EPS_DRAW);
    }
    ASSERT_EQ(debugger->getTrace().size(), 1u);
    EXPECT_EQ(debugger->getTrace()[0].id, tessel::debugger::EPS_DRAW);
}

TEST_F(GPUDebuggerModuleTest, TraceRecordsDepthAndTimesAndSurvivesDeepNesting)
{
    ASSERT_TRUE(tool.connect());
    settings(Ints({1, 0, 1, 1}), Switches({}));
    debugger->Update();
    {
        CScopedProfileEvent run(tessel::debugger::EPS_RUN);
        CScopedProfileEvent labelled("[Tessel] drawPendingBatch");
        std::vector<std::unique_ptr<CScopedProfileEvent>> deep;
        // Two scopes are already open at depths 0 and 1, so these 300 take depths 2 to 301 and the
        // trace reaches 302 records.
        for (int i = 0; i < 300; ++i) {
            deep.push_back(std::make_unique<CScopedProfileEvent>(tessel::debugger::EPS_SKIN));
        }
        // Scopes must close in the reverse of the order they opened. Popping from the back ensures
        // it, whereas the vector's own destruction promises no such order.
        while (!deep.empty()) {
            deep.pop_back();
        }
    }
    const std::vector<tessel::debugger::SScopeRecord>& trace = debugger->getTrace();
    ASSERT_EQ(trace.size(), 302u);
    EXPECT_EQ(trace[0].depth, 0);
    EXPECT_STREQ(trace[1].name, "[Tessel] drawPendingBatch");
    // A scope opened with a label has the common id EPS_SCOPE and is told apart by its name.
    EXPECT_EQ(trace[1].id, tessel::debugger::EPS_SCOPE);
    EXPECT_EQ(trace[1].depth, 1);
    EXPECT_EQ(trace[301].depth, 301);
    for (const tessel::debugger::SScopeRecord& record : trace) {
        EXPECT_GE(record.end, record.begin);
        // No draw took place, and -1 stands for a record without one.
        EXPECT_EQ(record.drawIndex, -1);
    }
    // The next frame starts empty.
    debugger->Update();
    EXPECT_TRUE(debugger->getTrace().empty());
}

TEST_F(GPUDebuggerModuleTest, ModeTwoReportsEveryScopeAfterOneFrameMarker)
{
    ASSERT_TRUE(tool.connect());
    settings(Ints({1, 0, 2, 2}), Switches({}));
    for (int frame = 0; frame < 2; ++frame) {
        debugger->Update();
        // Both scopes close at the end of the loop body, before the next Update starts a new
        // frame.
        CScopedProfileEvent run(tessel::debugger::EPS_RUN);
        CScopedProfileEvent clear(tessel::debugger::EPS_CLEAR);
    }
    ASSERT_TRUE(tool.fence());
    const std::vector<dbgclient::Message> messages = tool.drain();
    // The null driver has no material: the driver's and the lights'
    // attributes follow each record index, the technique and material do
    // not.
    const std::vector<int32_t> expected = {41, 53, 46, 52, 53, 46, 52, 41, 53, 46, 52, 53, 46, 52};
    // A frame is 41 once and then 53, 46, 52 for each of its two scopes, 1 + 2 x 3 = 7 messages,
    // so two frames give 14.
    EXPECT_EQ(Tool::types(messages), expected);
    // Message 4 is the second 53 of the first frame, after 41 and the three messages of the first
    // scope. Its record index counts from 0, hence 1.
    dbgclient::PayloadReader reader(messages[4].payload);
    int32_t index = -1;
    ASSERT_TRUE(reader.Int32(index));
    EXPECT_EQ(index, 1);
}

// The client's side of a break, on its own thread: the render thread stands
// inside the scope and pumps the network itself.
struct BreakClient {
    // The client thread fills these fields, and the test reads them only after joining it, so they
    // need no lock. Types are kept in order of arrival.
    std::vector<int32_t> types;
    std::vector<int32_t> duringBreak;
    std::optional<Trace> trace;
    bool callStack = false;
    std::vector<std::vector<uint8_t>> images;
};

// Takes `count` module messages and then the call stack, which comes on the COMMON module as type
// 6. The count must match what the break sends: if it is too high, the receive times out and
// returns with callStack false; if too low, the remaining messages stay queued.
void ReceiveBreak(Tool& tool, BreakClient& seen, size_t count)
{
    while (seen.types.size() < count) {
        std::optional<dbgclient::Message> message = tool.client.Receive("TESSEL", 5000);
        if (!message) {
            return;
        }
        seen.types.push_back(message->type);
        if (message->type == CGPUDebugger::EOM_TRACE) {
            Trace trace;
            // A trace that does not decode leaves the optional empty, and the test's has_value
            // check then fails.
            if (DecodeTrace(message->payload, trace)) {
                seen.trace = trace;
            }
        }
        // The range test relies on the colour, depth and stencil types being consecutive. The
        // images are stored in that order, so images[1] is the depth image.
        if (message->type >= CGPUDebugger::EOM_COLOUR && message->type <= CGPUDebugger::EOM_STENCIL) {
            seen.images.push_back(message->payload);
        }
    }
    std::optional<dbgclient::Message> stack = tool.client.Receive("COMMON", 5000);
    seen.callStack = stack.has_value() && stack->type == 6;
}

TEST_F(GPUDebuggerModuleTest, BreakAtASwitchedScopeReportsAndWaitsForContinue)
{
    ASSERT_TRUE(tool.connect());
    // Switch 5 belongs to the draw scope, so the run scope opens without stopping.
    settings(Ints({1, 0, 1, 1}), Switches({5}));
    debugger->Update();
    BreakClient seen;
    // The client must be running before the scopes open, because the draw scope holds this thread
    // in its constructor until the continue message arrives.
    std::thread client([&] {
        ReceiveBreak(tool, seen, 8);
        // While the frame stands: the colour image on request, then go on.
        tool.send(CGPUDebugger::EIM_COLOUR_IMAGE);
        if (std::optional<dbgclient::Message> reply = tool.client.Receive("TESSEL", 5000)) {
            seen.duringBreak.push_back(reply->type);
        }
        tool.send(CGPUDebugger::EIM_CONTINUE);
    });
    {
        CScopedProfileEvent run(tessel::debugger::EPS_RUN);
        CScopedProfileEvent draw(tessel::debugger::EPS_DRAW);
    }
    client.join();
    EXPECT_TRUE(debugger->isRunning());
    // Mode 1 reports draw state and attributes only where the frame stops: two scopes were opened,
    // yet 53, 46 and 52 appear once, followed by the trace and the three images.
    const std::vector<int32_t> expected = {41, 53, 46, 52, 40, 43, 44, 45};
    EXPECT_EQ(seen.types, expected);
    EXPECT_TRUE(seen.callStack);
    EXPECT_EQ(seen.duringBreak, std::vector<int32_t>{CGPUDebugger::EOM_COLOUR_REPLY});
    ASSERT_TRUE(seen.trace.has_value());
    // The break belongs to record 1, the draw scope, with the run scope before it as record 0.
    EXPECT_EQ(seen.trace->recordIndex, 1);
    ASSERT_EQ(seen.trace->records.size(), 2u);
    EXPECT_EQ(seen.trace->records[0].begin, 0);
    EXPECT_EQ(seen.trace->records[0].name, "[Tessel] run");
    EXPECT_EQ(seen.trace->records[1].name, "[Tessel] draw");
    EXPECT_EQ(seen.trace->records[1].depth, 1);
    EXPECT_GE(seen.trace->records[1].begin, 0);
    // The null driver reads nothing back: every image is its header alone.
    ASSERT_EQ(seen.images.size(), 3u);
    EXPECT_EQ(seen.images[0].size(), 12u);
    EXPECT_EQ(seen.images[2].size(), 12u);
    // No camera: the depth image carries the far-apart defaults.
    ASSERT_EQ(seen.images[1].size(), 20u);
    // The depth image is 12 bytes of header plus two floats, 20 in all, with near at offset 12 and
    // far at 16. They are copied out because the byte buffer need not be aligned for a float.
    float nearValue = 0.0f;
    float farValue = 0.0f;
    std::memcpy(&nearValue, seen.images[1].data() + 12, 4);
    std::memcpy(&farValue, seen.images[1].data() + 16, 4);
    EXPECT_EQ(nearValue, 1000000.0f);
    EXPECT_EQ(farValue, -10000000.0f);
}

TEST_F(GPUDebuggerModuleTest, BreakAtTheEndReportsTheRecordJustClosed)
{
    ASSERT_TRUE(tool.connect());
    // Recording and break at the end are on and both modes are 0, so no draw state or attribute
    // messages appear among the expected types. Switch 2 is the clear scope.
    settings(Ints({1, 1, 0, 0}), Switches({2}));
    EXPECT_TRUE(debugger->isBreakAtEnd());
    debugger->Update();
    BreakClient seen;
    std::thread client([&] {
        ReceiveBreak(tool, seen, 4);
        tool.send(CGPUDebugger::EIM_CONTINUE);
    });
    {
        CScopedProfileEvent run(tessel::debugger::EPS_RUN);
        {
            // `inner` is declared later and so closes first. The break then comes as `clear`
            // closes, when both records already have their ends.
            CScopedProfileEvent clear(tessel::debugger::EPS_CLEAR);
            CScopedProfileEvent inner(tessel::debugger::EPS_CLEAR_IMPL);
        }
    }
    client.join();
    const std::vector<int32_t> expected = {41, 40, 43, 44};
    EXPECT_EQ(seen.types, expected);
    ASSERT_TRUE(seen.trace.has_value());
    EXPECT_EQ(seen.trace->recordIndex, 1);
    ASSERT_EQ(seen.trace->records.size(), 3u);
    const TraceRecord& closed = seen.trace->records[1];
    // Records stand in opening order: run, clear, inner. Index 1 is therefore the clear scope,
    // although it closed last of the two.
    EXPECT_EQ(closed.id, tessel::debugger::EPS_CLEAR);
    // Its end was set before the report; the outer scope is still open.
    EXPECT_GE(closed.end, seen.trace->records[2].end);
    // A scope that is still open carries its begin as its end.
    EXPECT_EQ(seen.trace->records[0].end, seen.trace->records[0].begin);
    ASSERT_TRUE(tool.fence());
    // ReceiveBreak took four messages, so the stencil image, the fifth, is still waiting here.
    EXPECT_EQ(Tool::types(tool.drain()), std::vector<int32_t>{45});
}

TEST_F(GPUDebuggerModuleTest, DisconnectingDuringABreakLetsTheFrameGoOnAndClearsTheSettings)
{
    ASSERT_TRUE(tool.connect());
    // One entry, the pair 1 and 3, gives the disconnect something to clear from the watch list.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_WATCH_LIST, Ints({1, 1, 3})));
    settings(Ints({1, 0, 2, 2}), Switches({9, 14}));
    debugger->Update();
    BreakClient seen;
    std::thread client([&] {
        ReceiveBreak(tool, seen, 3);
        // The connection is closed without a continue message, so the disconnect alone has to
        // release the render thread from the scope below.
        tool.client.Close();
    });
    {
        CScopedProfileEvent lock(tessel::debugger::EPS_TEX_LOCK);
    }
    client.join();
    // With mode 2 the draw state and attributes precede the break; the client reads three messages
    // and leaves the rest.
    EXPECT_EQ(seen.types, (std::vector<int32_t>{41, 53, 46}));
    EXPECT_TRUE(debugger->isRunning());
    EXPECT_FALSE(Host().IsConnected());
    // Everything the tool had set returns to the defaults: switches off, no watches, no recording
    // and both modes 1. The next tool thus starts from a known state.
    for (uint32_t id = 0; id < CGPUDebugger::kSwitchCount; ++id) {
        EXPECT_EQ(debugger->getScopeSwitch(id), 0) << id;
    }
    EXPECT_EQ(debugger->getWatchCount(), 0u);
    EXPECT_FALSE(debugger->isRecording());
    EXPECT_FALSE(debugger->isBreakAtEnd());
    EXPECT_EQ(debugger->getDrawStateMode(), 1);
    EXPECT_EQ(debugger->getAttributeMode(), 1);
}

// ---- Substitutions and analyzer control on the null driver ----

// Message 58's override value of the program with `id`; -1 when not listed.
int32_t ListedOverrideValue(Tool& tool, int32_t id)
{
    // The fence makes the list complete before the drain. The drain also throws away any other
    // waiting messages, so callers should collect theirs first.
    EXPECT_TRUE(tool.send(CGPUDebugger::EIM_PROGRAMS));
    EXPECT_TRUE(tool.fence());
    int32_t value = -1;
    for (const dbgclient::Message& message : tool.drain()) {
        if (message.type != CGPUDebugger::EOM_PROGRAMS) {
            continue;
        }
        dbgclient::PayloadReader reader(message.payload);
        int32_t count = 0;
        EXPECT_TRUE(reader.Int32(count));
        for (int32_t i = 0; i < count; ++i) {
            int32_t counter = 0;
            int32_t references = 0;
            int32_t programId = 0;
            std::string name;
            int32_t overrideValue = 0;
            // All five fields are read for every program, wanted or not, because the next entry
            // starts directly behind them.
            EXPECT_TRUE(reader.Int32(counter) && reader.Int32(references) && reader.Int32(programId) &&
                        reader.String(name) && reader.Int32(overrideValue));
            if (programId == id) {
                value = overrideValue;
            }
        }
    }
    return value;
}

TEST_F(GPUDebuggerModuleTest, ProgramOverrideValuesBelowThreeAreStoredAndListed)
{
    ASSERT_TRUE(tool.connect());
    // The reference is held to the end of the test, so the program keeps its id and stays in the
    // list through all the cases.
    boost::intrusive_ptr<tessel::video::IShaderProgram> program =
        device->getVideoDriver()->getShaderManager()->getOrCreatePlaceholderProgram("override test");
    ASSERT_TRUE(program);
    const int32_t id = program->getId();
    // The cases build on one another, as a refused value leaves the previous one in place: 2 is
    // stored, 3 keeps 2, 1 is stored, 70 and -1 keep 1, 0 is stored. The last two name other
    // programs and must leave this one at 0.
    const struct {
        int32_t programId;
        int32_t value;
        int32_t stored;
    } cases[] = {
        {id, 2, 2}, {id, 3, 2}, {id, 1, 1}, {id, 70, 1}, {id, -1, 1}, {id, 0, 0}, {id + 100, 2, 0}, {-1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.programId << " " << c.value);
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_PROGRAM_OVERRIDE, Ints({c.programId, c.value})));
        // The value is checked both as the tool sees it in the list and as the program itself
        // holds it.
        EXPECT_EQ(ListedOverrideValue(tool, id), c.stored);
        EXPECT_EQ(program->getSubstituteRequest(), c.stored);
    }
}

TEST_F(GPUDebuggerModuleTest, TheToolSetsAndClearsTheAnalyzersDrawAndMaterialFilters)
{
    ASSERT_TRUE(tool.connect());
    tessel::video::IVideoDriver* driver = device->getVideoDriver();
    // The first integer is the count, so draws 5 and 9 are filtered and the 2 must not be taken
    // for a draw.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_DRAW_FILTER, Ints({2, 5, 9})));
    // Two triples of renderer, technique and pass follow the count: 2, 1, 3 and 1, 0x1FF, 0x102.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_MATERIAL_FILTER, Ints({2, 2, 1, 3, 1, 0x1FF, 0x102})));
    ASSERT_TRUE(tool.fence());
    const tessel::debugger::CGPUAnalyzer* analyzer = driver->getGPUAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    EXPECT_TRUE(analyzer->isDrawUidFiltered(5));
    EXPECT_TRUE(analyzer->isDrawUidFiltered(9));
    EXPECT_FALSE(analyzer->isDrawUidFiltered(2));
    // Renderer 2, technique 1, pass 3; the technique and pass keep 8 bits.
    EXPECT_TRUE(analyzer->isMaterialKeyFiltered(131331u));
    EXPECT_TRUE(analyzer->isMaterialKeyFiltered(0x1FF02u));

    // A count past the payload takes what is there.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_DRAW_FILTER, Ints({4, 7})));
    ASSERT_TRUE(tool.fence());
    EXPECT_TRUE(analyzer->isDrawUidFiltered(7));
    // A new message replaces the earlier filter, so draw 5 is no longer in it.
    EXPECT_FALSE(analyzer->isDrawUidFiltered(5));

    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_DRAW_FILTER, Ints({0})));
    ASSERT_TRUE(tool.fence());
    EXPECT_FALSE(analyzer->isDrawUidFiltered(7));
    // Clearing the draw filter leaves the material filter alone, so filters remain until the next
    // message clears that one too.
    EXPECT_TRUE(analyzer->hasDrawFilters());
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_MATERIAL_FILTER, Ints({0})));
    ASSERT_TRUE(tool.fence());
    EXPECT_FALSE(analyzer->hasDrawFilters());
}

TEST_F(GPUDebuggerModuleTest, ACaptureRequestTakesTheKnownOptionsThatAreOn)
{
    ASSERT_TRUE(tool.connect());
    tessel::video::IVideoDriver* driver = device->getVideoDriver();
    struct Option {
        const char* name;
        int32_t value;
    };
    // Any value other than 0 turns an option on, so 3 and -1 both count. The third case yields no
    // flags: one option is off, one name is unknown and one differs in case.
    const struct {
        std::vector<Option> options;
        int32_t count;
        tessel::u32 flags;
    } cases[] = {
        {{{"add_triangles", 1}}, 1, tessel::debugger::ECF_TRIANGLES},
        {{{"add_points", 3}, {"read_frame_buffer", -1}},
         2,
         tessel::debugger::ECF_POINTS | tessel::debugger::ECF_READ_FRAME_BUFFER},
        {{{"add_lines", 0}, {"add_quads", 1}, {"Add_Points", 1}}, 3, 0},
        // A count past the payload stops at its end.
        {{{"add_lines", 1}}, 9, tessel::debugger::ECF_LINES},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        dbgclient::PayloadWriter writer;
        // The count is written as the case gives it and not taken from the options, which lets one
        // case claim 9 while sending 1.
        writer.Int32(c.count);
        for (const Option& option : c.options) {
            writer.String(option.name).Int32(option.value);
        }
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_ANALYZER_CAPTURE, writer.Data()));
        ASSERT_TRUE(tool.fence());
        EXPECT_TRUE(debugger->isAnalyzerCaptureRequested());
        EXPECT_TRUE(driver->isGpuCaptureRequested());
        // The request is taken up when the scene begins, so the analyzer's flags can be read only
        // from here on.
        ASSERT_TRUE(driver->beginScene());
        ASSERT_NE(driver->getGPUAnalyzer(), nullptr);
        EXPECT_EQ(driver->getGPUAnalyzer()->getCaptureFlags(), c.flags);
        driver->endScene();
        // The analyzer and the request are both reset, as otherwise the next case could find the
        // request already set and pass without its own message.
        driver->getGPUAnalyzer()->reset();
        debugger->clearAnalyzerCaptureRequest();
    }
}

// The null driver has no programmable shaders and no textures by these ids:
// the commands change nothing and answer nothing.
TEST_F(GPUDebuggerModuleTest, SubstitutionsWithoutTheirObjectsAnswerNothing)
{
    ASSERT_TRUE(tool.connect());
    dbgclient::PayloadWriter test;
    // The target name is a real one from the engine's table, so the name itself gives no reason to
    // refuse the message.
    test.Int32(7).String(tessel::video::getShaderTargetNames()[0]).String("void main() {}");
    dbgclient::PayloadWriter replace;
    replace.String("no such program").String("<attributes/>");
    dbgclient::PayloadWriter reload;
    reload.Int32(4000).String("missing.png");
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_TEST_SHADER, test.Data()));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_REPLACE_PROGRAM, replace.Data()));
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_RELOAD_TEXTURE, reload.Data()));
    // Modes 0 to 3 are all sent for a texture id that does not exist, and none of them may answer.
    for (int32_t mode = 0; mode < 4; ++mode) {
        ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SUBSTITUTE_TEXTURE, Ints({4000, mode})));
    }
    // Cut short: the reader gives zeros for what is missing.
    ASSERT_TRUE(tool.send(CGPUDebugger::EIM_SUBSTITUTE_TEXTURE, {1}));
    // The fence still succeeding shows that the module read past all these messages, the cut one
    // included, and kept the connection.
    ASSERT_TRUE(tool.fence());
    EXPECT_TRUE(tool.drain().empty());
}

}  // namespace
