/*
 * Prints JSON reports on standard output for a test harness, but only while the functional test
 * flag is on. Write asks BuildReport for the text, which grows through repeated AddValue calls
 * from clock, frame rate, memory, properties and performance counters. The frame rate comes from
 * FpsCounter, which has a value only after at least two Tick calls. The profiler capture calls
 * obey the same flag.
 */
#include "zkf/debugger/ReportWriter.h"

#include "zkf/core/Clock.h"
#include "zkf/core/MemoryStats.h"
#include "zkf/debugger/FpsCounter.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"

#include <atomic>
#include <cstdio>

namespace zkf {

namespace {

std::atomic<bool> sFunctionalTest{false};
ReportWriter::PropertyReader sPropertyReader = nullptr;

}  // namespace

// Relaxed order is enough because the flag guards no other data; another thread may just see the
// change a little later.
void SetFunctionalTest(bool on)
{
    sFunctionalTest.store(on, std::memory_order_relaxed);
}

bool IsFunctionalTest()
{
    return sFunctionalTest.load(std::memory_order_relaxed);
}

void FunctionalTestHook(const char* path)
{
    (void)path;
}

void ReportWriter::SetPropertyReader(PropertyReader reader)
{
    sPropertyReader = reader;
}

ReportWriter& ReportWriter::GetInstance()
{
    static ReportWriter writer;
    return writer;
}

// The closing brace is always in place, so the text is complete after each call. An empty text
// becomes {"a":1}; the next call turns the last brace into a comma and gives {"a":1,"b":2}. A
// nested object as value is no problem, since only the final brace, the outer one, is replaced.
void ReportWriter::AddValue(std::string& json, const char* key, const std::string& value)
{
    if (json.empty() || json.back() != '}')
        json += '{';
    else
        json.back() = ',';
    json += '"';
    json += key;
    json += "\":";
    json += value;
    json += '}';
}

std::string ReportWriter::Quote(const std::string& text)
{
    return '"' + text + '"';
}

std::string ReportWriter::Object(const std::map<std::string, std::string>& pairs)
{
    // With no pair the rules would give no text at all; "{}" keeps the line
    // valid JSON.
    std::string object;
    // Every value is quoted here, so a counter of 5 appears as "5", while fps and the memory
    // figures are bare numbers.
    for (const auto& [key, value] : pairs)
        AddValue(object, key.c_str(), Quote(value));
    return object.empty() ? "{}" : object;
}

std::string ReportWriter::BuildReport(const char* tag, const CustomMap& custom) const
{
    std::string json;
    AddValue(json, "tag", Quote(tag != nullptr ? tag : ""));

    LocalTime now;
    GetLocalTime(now);
    char timestamp[64];
    // The framework counts January as month 0.
    std::snprintf(timestamp, sizeof(timestamp), "%04d-%02d-%02dT%02d:%02d:%02d", int(now.year), int(now.month + 1),
                  int(now.day), int(now.hour), int(now.minute), int(now.second));
    AddValue(json, "timestamp", Quote(timestamp));
    AddValue(json, "fps", std::to_string(FpsCounter::GetInstance().GetFps()));

    MemoryStats memory;
    GetMemoryStats(memory);
    AddValue(json, "taskResidentSize", std::to_string(memory.residentSize / 1024));
    AddValue(json, "taskVirtualSize", std::to_string(memory.virtualSize / 1024));
    AddValue(json, "freeMemory", std::to_string(memory.freeMemory / 1024));
    AddValue(json, "usedMemory", std::to_string(memory.usedMemory / 1024));

    // Without a property reader the keys are still written, with empty strings, so the set of keys
    // stays the same.
    for (const char* name : {"session.launchUid", "build.uuid", "device.name", "device.machine", "device.systemVersion",
                             "game.name", "game.version"})
        AddValue(json, name, Quote(sPropertyReader != nullptr ? sPropertyReader(name) : std::string()));

    std::map<std::string, int32_t> counters;
    debugger::PerfCounters::GetInstance().CopyLatest(counters);
    std::map<std::string, std::string> formatted;
    for (const auto& [name, value] : counters) {
        // The longest 32-bit value, -2147483648, needs 11 characters and the terminator, so 16
        // bytes hold any counter.
        char text[16];
        std::snprintf(text, sizeof(text), "%d", int(value));
        formatted[name] = text;
    }
    AddValue(json, "perfCounters", Object(formatted));
    if (!custom.empty())
        AddValue(json, "custom", Object(custom));
    return json;
}

void ReportWriter::Write(const char* tag, const CustomMap& custom)
{
    if (!IsFunctionalTest())
        return;
    // A harness reading through a pipe would otherwise see the line only at
    // exit.
    std::printf("#ios_device_testing %s\n\n", BuildReport(tag, custom).c_str());
    std::fflush(stdout);
}

void ReportWriter::WriteTag(const char* tag)
{
    Write(tag, CustomMap());
}

void ReportWriter::Terminate()
{
    if (!IsFunctionalTest())
        return;
    std::printf("#ios_device_testing_terminate \n\n");
    std::fflush(stdout);
}

void ReportWriter::StartProfilerCapture()
{
    if (IsFunctionalTest())
        debugger::Profiler::GetInstance()->StartCapture();
}

void ReportWriter::StopProfilerCapture(const char* path)
{
    if (IsFunctionalTest())
        debugger::Profiler::GetInstance()->StopCapture(path);
}

FpsCounter& FpsCounter::GetInstance()
{
    static FpsCounter counter;
    return counter;
}

void FpsCounter::Tick()
{
    Tick(GetMilliseconds());
}

// The first call has no earlier time to compare with, so it only stores the time. Later calls
// store the gap in a ring of kFrames entries, overwriting the oldest.
void FpsCounter::Tick(uint64_t nowMs)
{
    if (mTicked) {
        mDurations[mPushed % kFrames] = nowMs - mPrevious;
        ++mPushed;
    }
    mTicked = true;
    mPrevious = nowMs;
}

// Averages the filled part of the ring in whole milliseconds: gaps of 16, 17 and 17 sum to 50,
// average 16 and give 62. No gaps, or an average of 0, give 0 instead of a division by zero.
int64_t FpsCounter::GetFps() const
{
    const uint32_t n = mPushed < kFrames ? mPushed : kFrames;
    if (n == 0)
        return 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += mDurations[i];
    const uint64_t average = sum / n;
    return average == 0 ? 0 : int64_t(1000 / average);
}

void FpsCounter::Reset()
{
    *this = FpsCounter();
}

}  // namespace zkf
