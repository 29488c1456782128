/*
 * Tests the library's core: process-wide start-up and teardown, result codes, the WebTools
 * manager, and handles with their table and type registry. With the core's own thread turned off,
 * objects move only when a test calls Update or Terminate, which makes counts exact. Test objects
 * record what the core does to them, replacement libcurl calls count or block, and log sinks watch
 * for messages by their full text. The sink and the libcurl calls are process-wide settings, so
 * they must outlive the cores that use them and be put back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestObject.h"
#include "GlobalStartup.h"
#include "HandleTable.h"
#include "HandleTypeRegistry.h"
#include "RecordingLogSink.h"
#include "WebToolsCore.h"
#include "zkwebtools/Handle.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"
#include "zkwebtools/WebTools.h"

namespace {

using zkwebtools::CreationSettings;
using zkwebtools::Handle;
using zkwebtools::HandleTable;
using zkwebtools::WebTools;
using zkwebtools::WebToolsCore;
using zkwebtools::test::CoreTestObject;
using zkwebtools::test::RecordingLogSink;

// Settings whose core moves only when the test updates it.
CreationSettings ManualSettings()
{
    CreationSettings settings;
    settings.useThread = false;
    return settings;
}

// Compares whole lines, so a message with another instance count in it is not a match.
int CountLines(const RecordingLogSink& sink, const std::string& text)
{
    int count = 0;
    for (const auto& line : sink.lines) {
        count += line.text == text ? 1 : 0;
    }
    return count;
}

// libcurl's global calls, counted instead of made.
struct CountedCurl {
    // Init and Cleanup are handed over as plain function pointers with no object behind them, so
    // the state they touch has to be static.
    static std::atomic<int>& Inits()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& Cleanups()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& InitResult()
    {
        static std::atomic<int> result{0};
        return result;
    }
    // Counts attempts, not successes: the number rises even when the test has chosen a failing
    // result.
    static int Init(long /*flags*/)
    {
        Inits().fetch_add(1);
        return InitResult().load();
    }
    static void Cleanup() { Cleanups().fetch_add(1); }

    CountedCurl()
    {
        // The counters live as long as the process, so they are reset before the calls are
        // installed; otherwise a test would start with the numbers of the one before.
        Inits() = 0;
        Cleanups() = 0;
        InitResult() = 0;
        zkwebtools::SetCurlGlobalCalls(&kCalls);
    }
    // Declare this object before the cores of a test. Locals are destroyed in reverse order, so
    // the cores then make their cleanup calls while the counting versions are still installed.
    ~CountedCurl() { zkwebtools::SetCurlGlobalCalls(nullptr); }

    // Static storage keeps the address given to SetCurlGlobalCalls valid after any one object is
    // gone.
    static constexpr zkwebtools::CurlGlobalCalls kCalls{&CountedCurl::Init, &CountedCurl::Cleanup};
};

// Follows the instance count through 1, 2, 1, 0. Only the step from 0 to 1 may call libcurl's init
// and only the step back to 0 its cleanup; the steps between just log that they skipped it.
TEST(StartUpTest, CoresShareOneLibcurlStartUp)
{
    RecordingLogSink sink;
    CountedCurl curl;
    auto first = std::make_unique<WebToolsCore>();
    auto second = std::make_unique<WebToolsCore>();
    EXPECT_EQ(CountLines(sink, "Skip Curl initialization (2 instances)."), 1);
    EXPECT_EQ(CountedCurl::Inits(), 1);
    EXPECT_TRUE(zkwebtools::IsCurlReady());
    EXPECT_TRUE(zkwebtools::IsOpenSslLockingInPlace());

    first.reset();
    EXPECT_EQ(CountLines(sink, "Skip Curl destruction (1 instances)."), 1);
    EXPECT_TRUE(zkwebtools::IsCurlReady());
    EXPECT_EQ(CountedCurl::Cleanups(), 0);

    second.reset();
    EXPECT_EQ(CountLines(sink, "Destroy Curl (0 instances)."), 1);
    EXPECT_EQ(CountLines(sink, "Curl destroyed (0 instances)."), 1);
    EXPECT_EQ(CountLines(sink, "OpenSSL destroyed (0 instances)."), 1);
    EXPECT_FALSE(zkwebtools::IsCurlReady());
    EXPECT_EQ(CountedCurl::Cleanups(), 1);
}

// A failed start-up must leave nothing behind: the manager has no core, the instance count is back
// at 0, and a later manager tries again instead of inheriting the failure.
TEST(StartUpTest, FailedLibcurlStartUpFailsInitialisationAndIsRetried)
{
    RecordingLogSink sink;
    CountedCurl curl;
    // Any result other than 0 stands for a failed libcurl start-up here.
    CountedCurl::InitResult() = 2;
    WebTools failing;
    EXPECT_EQ(failing.Initialize(ManualSettings()), zkwebtools::kResultNotRunning);
    EXPECT_FALSE(failing.IsInitialized());
    EXPECT_EQ(failing.GetCore(), nullptr);
    EXPECT_FALSE(zkwebtools::IsCurlReady());
    EXPECT_EQ(CountLines(sink, "Curl initialization failed (0 instances)."), 1);

    CountedCurl::InitResult() = 0;
    WebTools next;
    EXPECT_EQ(next.Initialize(ManualSettings()), zkwebtools::kResultOk);
    EXPECT_EQ(CountedCurl::Inits(), 2);
    EXPECT_EQ(next.Terminate(), zkwebtools::kResultOk);
    // Two attempts, two cleanups: the failed init is expected to be paired with a cleanup just
    // like the successful one.
    EXPECT_EQ(CountedCurl::Cleanups(), 2);
}

// A core made while the last one is tearing libcurl down starts up only
// after the teardown has finished.
std::atomic<bool> gCleanupEntered{false};
// Set as the last act of the cleanup callback. The init callback copies it into
// gInitSawCleanupDone, which therefore turns true only if init ran after cleanup had finished.
std::atomic<bool> gCleanupDone{false};
std::atomic<bool> gNewUserWaiting{false};
std::atomic<bool> gInitSawCleanupDone{false};

// Turns a log line into a signal: the new core's start-up message shows that it has arrived while
// the old one is still being torn down. That message has to be written before the new core waits
// for the teardown, or the cleanup callback would spin for ever.
class WaitingSink : public zkwebtools::LogSink {
public:
    WaitingSink() { zkwebtools::SetLogSink(this); }
    ~WaitingSink() override { zkwebtools::SetLogSink(nullptr); }
    void Write(uint32_t /*level*/, const char* format, va_list arguments) override
    {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, arguments);
        // The check of gCleanupEntered ignores the same line when it is logged before the
        // teardown, as by the first core's own start-up.
        if (std::string(text) == "Initialize Curl (1 instances)." && gCleanupEntered.load()) {
            gNewUserWaiting.store(true);
        }
    }
};

// Forces the overlap with flags instead of sleeps. The old core's cleanup blocks until the new
// core has logged its arrival, then finishes; the new core's init must find the cleanup done.
TEST(StartUpTest, NewCoreWaitsForTeardown)
{
    WaitingSink sink;
    // Lambdas without captures convert to function pointers, which is why the flags are globals
    // and not locals of the test.
    static constexpr zkwebtools::CurlGlobalCalls calls{[](long) {
                                                           gInitSawCleanupDone.store(gCleanupDone.load());
                                                           return 0;
                                                       },
                                                       [] {
                                                           gCleanupEntered.store(true);
                                                           while (!gNewUserWaiting.load()) {
                                                               std::this_thread::yield();
                                                           }
                                                           gCleanupDone.store(true);
                                                       }};
    zkwebtools::SetCurlGlobalCalls(&calls);
    auto old = std::make_unique<WebToolsCore>();
    gCleanupEntered = false;
    // Needs a thread of its own, because the cleanup callback does not return until this thread
    // has begun to make the new core.
    std::thread teardown([&] { old.reset(); });
    // Going on earlier could let the new core register before the old one leaves, and then there
    // would be no teardown to wait for.
    while (!gCleanupEntered.load()) {
        std::this_thread::yield();
    }
    auto fresh = std::make_unique<WebToolsCore>();
    teardown.join();
    EXPECT_TRUE(gInitSawCleanupDone.load());
    EXPECT_TRUE(zkwebtools::IsCurlReady());
    // Destroyed while the replacement calls are still installed. Its cleanup does not block, since
    // gNewUserWaiting is still true from before.
    fresh.reset();
    zkwebtools::SetCurlGlobalCalls(nullptr);
}

// Pins the numeric value of each listed code and the mapping from libcurl's results, both of which
// callers may depend on.
TEST(ResultTest, CodesAndLibcurlMapping)
{
    struct Case {
        int32_t code;
        uint32_t value;
        int curl;  // the libcurl result mapped to it, -1 for none
    };
    // The low digits are hexadecimal but step like decimal ones: 0x80000009 is followed by
    // 0x80000010, not 0x8000000A. kResultError has three rows, with 2, 23 and 99 as samples of
    // results that have no code of their own.
    const Case cases[] = {
        {zkwebtools::kResultOk, 0, 0},
        {zkwebtools::kResultError, 0x80000000u, 2},
        {zkwebtools::kResultError, 0x80000000u, 23},
        {zkwebtools::kResultError, 0x80000000u, 99},
        {zkwebtools::kResultInvalidHandle, 0x80000001u, -1},
        {zkwebtools::kResultInvalidArgument, 0x80000002u, -1},
        {zkwebtools::kResultInvalidState, 0x80000003u, -1},
        {zkwebtools::kResultAlreadySent, 0x80000004u, -1},
        {zkwebtools::kResultOutOfMemory, 0x80000005u, -1},
        {zkwebtools::kResultCannotProceed, 0x80000006u, -1},
        {zkwebtools::kResultNotRunning, 0x80000007u, -1},
        {zkwebtools::kResultTimedOut, 0x80000008u, 28},
        {zkwebtools::kResultBadWorkerConfiguration, 0x80000009u, -1},
        {zkwebtools::kResultTooManyTypes, 0x80000010u, -1},
        {zkwebtools::kResultTaskNotFound, 0x80000011u, -1},
        {zkwebtools::kResultCancelled, 0x80000012u, 42},
        {zkwebtools::kResultQueueTimedOut, 0x80000013u, -1},
        {zkwebtools::kResultUnsupportedProtocol, 0x80000101u, 1},
        {zkwebtools::kResultMalformedUrl, 0x80000102u, 3},
        {zkwebtools::kResultTooManyRedirects, 0x80000103u, 47},
        {zkwebtools::kResultHostNotResolved, 0x80000104u, 6},
        {zkwebtools::kResultConnectFailed, 0x80000105u, 7},
        {zkwebtools::kResultTlsHandshakeFailed, 0x80000106u, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The codes are signed, so values from 0x80000000 up are negative; the cast compares the
        // bit patterns.
        EXPECT_EQ(static_cast<uint32_t>(c.code), c.value);
        EXPECT_EQ(zkwebtools::IsOperationSuccess(c.code), c.value == 0);
        if (c.curl >= 0) {
            EXPECT_EQ(zkwebtools::ResultFromCurl(c.curl), c.code);
        }
    }
    // Every libcurl result outside the named ones is the plain failure.
    for (int curl = 0; curl < 100; ++curl) {
        // 0 is success and so never counts as a plain failure.
        bool named = curl == 0;
        for (const Case& c : cases) {
            // Rows that map to kResultError do not make a result named, so 2, 23 and 99 are
            // checked again below, while 28, for instance, is left out because it has a code of
            // its own.
            named = named || (c.curl == curl && c.code != zkwebtools::kResultError);
        }
        if (!named) {
            EXPECT_EQ(zkwebtools::ResultFromCurl(curl), zkwebtools::kResultError) << curl;
        }
    }
}

// The time that TestClock reports; a test sets it before an Update to decide how much time the
// core sees pass.
std::atomic<uint64_t> gClockMs{0};
uint64_t TestClock()
{
    return gClockMs.load();
}

// Reads procfs directly, so the expected text does not come from the library code under test. For
// "5.15.0-91" the first dot is at 1 and the next non-digit at 4, which gives "5.15"; with no
// further non-digit the whole release is returned.
std::string KernelMajorMinor()
{
    std::ifstream in("/proc/sys/kernel/osrelease");
    std::string release;
    std::getline(in, release);
    const size_t first = release.find('.');
    const size_t second = release.find_first_not_of("0123456789", first + 1);
    return release.substr(0, second);
}

// Each case builds its own manager and does not depend on the others. A failed ASSERT returns only
// from its own lambda, so the loop still runs the remaining cases, and the trace names the one
// that failed.
TEST(WebToolsTest, ManagerAndCore)
{
    struct Case {
        const char* what;
        void (*run)();
    };
    const Case cases[] = {
        {"initialise twice",
         [] {
             WebTools tools;
             EXPECT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
             // The refused second call must leave the first initialisation in force.
             EXPECT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultInvalidState);
             EXPECT_TRUE(tools.IsInitialized());
         }},
        {"user agent with and without an application",
         [] {
             CreationSettings settings = ManualSettings();
             settings.appName = "Game";
             settings.appVersion = "1.2";
             settings.osName = "Windows";
             settings.osVersion = "6.1.7601";
             WebTools named;
             ASSERT_EQ(named.Initialize(settings), zkwebtools::kResultOk);
             EXPECT_EQ(named.GetCore()->GetUserAgent(), "Game/1.2 ZkWebTools/2.0 Windows/6.1.7601 (PC)");
             // Without a name the version is dropped too, although appVersion is still "1.2". The
             // separating space remains, so the expected text begins with a blank.
             settings.appName.clear();
             WebTools unnamed;
             ASSERT_EQ(unnamed.Initialize(settings), zkwebtools::kResultOk);
             EXPECT_EQ(unnamed.GetCore()->GetUserAgent(), " ZkWebTools/2.0 Windows/6.1.7601 (PC)");
         }},
        {"default user agent names this program and kernel",
         [] {
             WebTools tools;
             ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
             // The first part is the file name of the test executable, so renaming that program
             // breaks this case. The text ends after the second dot, as in "Linux/5.15.", leaving
             // the patch number unchecked.
             const std::string expected = "zkwebtools_tests/0.0 ZkWebTools/2.0 Linux/" + KernelMajorMinor() + ".";
             // rfind with position 0 can match only at the start, which makes this a prefix test.
             EXPECT_EQ(tools.GetCore()->GetUserAgent().rfind(expected, 0), 0u) << tools.GetCore()->GetUserAgent();
             EXPECT_FALSE(tools.GetCore()->GetSettings().instanceName.empty());
         }},
        {"terminate refused while shared",
         [] {
             // Keeps useThread at its default, as the HasThread check below needs a core that runs
             // its own thread.
             CreationSettings settings;
             settings.threadSleepMs = 1;
             WebTools tools;
             ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
             // The copy shares the core, so two managers now refer to it and TryTerminate must
             // refuse without stopping the thread.
             WebTools copy = tools;
             EXPECT_EQ(tools.TryTerminate(), zkwebtools::kResultInvalidState);
             EXPECT_TRUE(tools.IsInitialized());
             EXPECT_TRUE(tools.GetCore()->HasThread());
             // Gives up the copy's share only. The original is then the sole user and its
             // TryTerminate succeeds; after that its calls find no core and answer
             // kResultInvalidHandle.
             EXPECT_EQ(copy.Terminate(), zkwebtools::kResultOk);
             EXPECT_EQ(tools.TryTerminate(), zkwebtools::kResultOk);
             EXPECT_EQ(tools.TryTerminate(), zkwebtools::kResultInvalidHandle);
             EXPECT_EQ(tools.Update(), zkwebtools::kResultInvalidHandle);
             EXPECT_EQ(tools.CancelAll(), zkwebtools::kResultInvalidHandle);
         }},
        {"no creation after cancel",
         [] {
             WebTools tools;
             ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
             auto object = std::make_unique<CoreTestObject>();
             object->running = true;
             // Remains usable after the object is moved into the core, because the kept handle
             // holds a reference that prevents deletion.
             CoreTestObject* running = object.get();
             Handle kept;
             ASSERT_TRUE(tools.GetCore()->CreateObject(WebToolsCore::kConnection, std::move(object), &kept));
             EXPECT_EQ(tools.CancelAll(), zkwebtools::kResultOk);
             EXPECT_EQ(running->cancelled.load(), 1);
             // The refusal covers both kinds of object, and a refused creation must leave the
             // handle invalid.
             for (auto kind : {WebToolsCore::kConnection, WebToolsCore::kRequest}) {
                 Handle handle;
                 EXPECT_FALSE(tools.GetCore()->CreateObject(kind, std::make_unique<CoreTestObject>(), &handle));
                 EXPECT_FALSE(handle.IsValid());
             }
         }},
        {"without a thread only updates move, and terminate updates",
         [] {
             WebTools tools;
             ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
             std::atomic<int> updates{0};
             {
                 // Leaving this block drops the only reference, so from then on the object waits
                 // just for its three updates.
                 Handle handle;
                 ASSERT_TRUE(tools.GetCore()->CreateObject(WebToolsCore::kConnection,
                                                           std::make_unique<CoreTestObject>(3, &updates), &handle));
             }
             // The destruction counter is shared by the whole process, so only its difference
             // means anything.
             const int destroyedBefore = CoreTestObject::Destroyed();
             EXPECT_EQ(tools.GetCore()->GetObjectCount(WebToolsCore::kConnection), 1u);
             EXPECT_EQ(updates.load(), 0);
             // With no thread to do it, Terminate has to run the updates itself. The object
             // becomes deletable at its third update, so exactly 3 are expected and none after
             // that.
             tools.Terminate();
             EXPECT_EQ(updates.load(), 3);
             EXPECT_EQ(CoreTestObject::Destroyed(), destroyedBefore + 1);
         }},
        {"elapsed time: same millisecond, forward, clock wrap",
         [] {
             WebTools tools;
             ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
             WebToolsCore& core = *tools.GetCore();
             core.SetClock(&TestClock);
             constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
             const struct {
                 // Each pair is the clock reading and the elapsed time expected from the reading
                 // before: 1007 - 1000 is 7, and (kMax - 5) - 1007 is kMax - 1012. The first
                 // Update on the new clock has to measure 0.
                 uint64_t now;
                 uint64_t elapsed;
             } steps[] = {{1000, 0}, {1000, 0}, {1007, 7}, {kMax - 5, kMax - 1012}, {4, 9}};
             for (const auto& step : steps) {
                 gClockMs = step.now;
                 EXPECT_EQ(tools.Update(), zkwebtools::kResultOk);
                 EXPECT_EQ(core.GetLastElapsedMs(), step.elapsed) << step.now;
             }
         }},
        {"update skipped while the core mutex is held",
         [] {
             WebTools tools;
             ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
             std::atomic<int> updates{0};
             Handle handle;
             ASSERT_TRUE(tools.GetCore()->CreateObject(WebToolsCore::kRequest,
                                                       std::make_unique<CoreTestObject>(0, &updates), &handle));
             std::atomic<bool> held{false};
             std::atomic<bool> release{false};
             // The mutex is taken on another thread, and the held flag makes sure of that before
             // Update is tried.
             std::thread holder([&] {
                 zkwebtools::LockScope lock(&tools.GetCore()->GetMutex());
                 held = true;
                 while (!release.load()) {
                     std::this_thread::yield();
                 }
             });
             while (!held.load()) {
                 std::this_thread::yield();
             }
             // Has to return while the holder still owns the mutex: release is set only
             // afterwards, so an Update that waited would hang the test here.
             EXPECT_EQ(tools.Update(), zkwebtools::kResultOk);
             release = true;
             holder.join();
             handle.Release();
             // Dropping the last reference deletes nothing by itself; the object goes at the next
             // Update that gets the mutex.
             EXPECT_EQ(tools.GetCore()->GetObjectCount(WebToolsCore::kRequest), 1u);
             EXPECT_EQ(tools.Update(), zkwebtools::kResultOk);
             EXPECT_EQ(tools.GetCore()->GetObjectCount(WebToolsCore::kRequest), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// Covers stale identifiers: once a slot is reused, the old identifier must not reach the new
// object.
TEST(HandleTest, TableReusesSlotsWithNewSerials)
{
    HandleTable table;
    CoreTestObject a;
    CoreTestObject b;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t reused = 0;
    ASSERT_TRUE(table.Add(1, 1, &a, &first));
    ASSERT_TRUE(table.Add(2, 2, &b, &second));
    EXPECT_EQ(table.Resolve(first), &a);
    EXPECT_TRUE(table.Remove(first));
    EXPECT_FALSE(table.Remove(first));
    // Takes the freed slot again with the same type but serial 3 instead of 1. The index part is
    // equal, yet the whole identifier differs, so the old one resolves to null.
    ASSERT_TRUE(table.Add(1, 3, &b, &reused));
    EXPECT_EQ(HandleTable::IndexOf(reused), HandleTable::IndexOf(first));
    EXPECT_NE(reused, first);
    EXPECT_EQ(table.Resolve(first), nullptr);
    EXPECT_EQ(table.Resolve(reused), &b);
    // 0 stands for no object and must never resolve.
    EXPECT_EQ(table.Resolve(0), nullptr);
    EXPECT_EQ(HandleTable::TypeOf(second), 2u);
    EXPECT_EQ(HandleTable::SerialOf(second), 2u);
}

// Follows one object's reference count through creation, self-assignment, copies and release, and
// then its deletion by the core.
TEST(HandleTest, References)
{
    WebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
    WebToolsCore& core = *tools.GetCore();
    auto owned = std::make_unique<CoreTestObject>();
    // Ownership moves to the core below, so the count is read through this plain pointer; it is
    // valid only until the Update that deletes the object.
    CoreTestObject* object = owned.get();
    Handle handle;
    ASSERT_TRUE(core.CreateObject(WebToolsCore::kConnection, std::move(owned), &handle));
    EXPECT_EQ(object->GetCount(), 1);

    Handle& alias = handle;
    // Self-assignment must neither lose the reference nor add a second one.
    handle = alias;
    EXPECT_EQ(object->GetCount(), 1);

    {
        // Copy construction and assignment add one reference each, 1 + 2 = 3, and the end of the
        // block gives both back.
        Handle copy(handle);
        Handle assigned;
        assigned = handle;
        EXPECT_EQ(object->GetCount(), 3);
    }
    EXPECT_EQ(object->GetCount(), 1);

    // Deleted only at an update once no handle refers to it.
    core.Update();
    EXPECT_EQ(core.GetObjectCount(WebToolsCore::kConnection), 1u);
    EXPECT_EQ(handle.Release(), zkwebtools::kResultOk);
    EXPECT_EQ(core.GetObjectCount(WebToolsCore::kConnection), 1u);
    core.Update();
    EXPECT_EQ(core.GetObjectCount(WebToolsCore::kConnection), 0u);

    // The first release cleared the handle, so a second one fails and cannot lower the count
    // again.
    EXPECT_EQ(handle.Release(), zkwebtools::kResultInvalidHandle);
    EXPECT_EQ(handle.GetIdentifier(), 0u);
}

// Terminate must finish even though both objects are still referenced. The handles left over keep
// a non-zero identifier that no longer resolves.
TEST(HandleTest, HandlesOutliveTheirCore)
{
    WebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), zkwebtools::kResultOk);
    Handle connection;
    Handle request;
    ASSERT_TRUE(
        tools.GetCore()->CreateObject(WebToolsCore::kConnection, std::make_unique<CoreTestObject>(), &connection));
    ASSERT_TRUE(tools.GetCore()->CreateObject(WebToolsCore::kRequest, std::make_unique<CoreTestObject>(), &request));
    tools.Terminate();
    for (Handle* handle : {&connection, &request}) {
        const uint32_t identifier = handle->GetIdentifier();
        EXPECT_NE(identifier, 0u);
        EXPECT_FALSE(handle->IsValid());
        // Release reports the failure but still clears the identifier, so the handle ends up
        // empty.
        EXPECT_EQ(handle->Release(), zkwebtools::kResultInvalidHandle);
        EXPECT_EQ(handle->GetIdentifier(), 0u);
    }
}

// The request is made first, and in another core, yet connections keep type 1 and requests type 2:
// the numbers depend neither on the order of creation nor on the core.
TEST(HandleTest, TypesAreFixedPerProcess)
{
    WebTools first;
    WebTools second;
    ASSERT_EQ(first.Initialize(ManualSettings()), zkwebtools::kResultOk);
    ASSERT_EQ(second.Initialize(ManualSettings()), zkwebtools::kResultOk);
    Handle request;
    Handle connection;
    ASSERT_TRUE(second.GetCore()->CreateObject(WebToolsCore::kRequest, std::make_unique<CoreTestObject>(), &request));
    ASSERT_TRUE(
        first.GetCore()->CreateObject(WebToolsCore::kConnection, std::make_unique<CoreTestObject>(), &connection));
    EXPECT_EQ(HandleTable::TypeOf(connection.GetIdentifier()), 1u);
    EXPECT_EQ(HandleTable::TypeOf(request.GetIdentifier()), 2u);
}

// Uses a registry of its own, so filling it up does not use up the type numbers of the cores in
// other tests.
TEST(HandleTest, TypeNumbersStopAt127)
{
    RecordingLogSink sink;
    zkwebtools::HandleTypeRegistry registry;
    uint32_t type = 0;
    for (uint32_t expected = 1; expected <= 127; ++expected) {
        ASSERT_EQ(registry.Register(&type), zkwebtools::kResultOk);
        EXPECT_EQ(type, expected);
    }
    EXPECT_EQ(registry.Register(&type), zkwebtools::kResultTooManyTypes);
    // An ASSERT, because the checks below index the first line and need it to exist.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].level, zkwebtools::kLogMajor);
    EXPECT_EQ(sink.lines[0].text, "Too many type registered (max = 127)");
}

}  // namespace
