#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zkf {

// The functional-test mode: off at start, switched on by the option
// "-functionalTest" (App::Init). A test harness then replays a macro and
// reads the program's standard output.
void SetFunctionalTest(bool on);
bool IsFunctionalTest();

// Where the macro's file paths (command 98) go in functional-test mode; the
// default receiver ignores them.
void FunctionalTestHook(const char* path);

// The report lines the harness reads: "#ios_device_testing " and a one-line
// JSON object with the tag, the local time, the frame rate, the memory
// figures, the device and build properties and the performance counters,
// then an empty line. Every operation does nothing outside functional-test
// mode. Main thread only.
class ReportWriter {
public:
    using CustomMap = std::map<std::string, std::string>;

    static ReportWriter& GetInstance();

    // The report line of `tag` with the caller's pairs ("custom", present
    // only when there is one).
    void Write(const char* tag, const CustomMap& custom);
    void WriteTag(const char* tag);
    // The harness's end-of-test marker.
    void Terminate();
    // The profiler's capture, for the macro's commands 94 and 93 (a null
    // path sends the capture to a connected tool).
    void StartProfilerCapture();
    void StopProfilerCapture(const char* path);

    bool IsEnabled() const { return IsFunctionalTest(); }

    // Reads a framework property as text ("" when it is not set). The
    // properties store installs it when it is made; without one every
    // property is empty.
    using PropertyReader = std::string (*)(const char* name);
    static void SetPropertyReader(PropertyReader reader);

    // The JSON object of a report, whatever the mode.
    std::string BuildReport(const char* tag, const CustomMap& custom) const;
    // Adds `"key":value` to the object in `json` (an empty text starts one);
    // the value text is written as given.
    static void AddValue(std::string& json, const char* key, const std::string& value);
    // A string value between double quotes, not escaped.
    static std::string Quote(const std::string& text);
    // An object of string values, in the map's order; "{}" when empty.
    static std::string Object(const std::map<std::string, std::string>& pairs);

private:
    ReportWriter() = default;
};

}  // namespace zkf
