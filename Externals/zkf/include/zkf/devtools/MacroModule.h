#pragma once

#include "zkf/debugger/Module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zkf {
class ByteArrayReader;
class DirIterator;
class EventRecorder;
}  // namespace zkf

namespace zkf::debugger {

// "MACRO": the desktop tool records and replays input macros through the
// framework's event recorders. The tool lists the ".macro" files of a
// location, hands over a list of macros (each bound to a local file or
// carried in the message), selects one, starts and stops recording and
// playback, and hears back the recorded text and the playback progress.
//
// Only the data and home locations are reachable, and a file name that is
// absolute or has a ".." component is refused with a console line: the tool
// names files, and nothing else on the machine is its business.
//
// Threads: main thread.
class MacroModule : public Module {
public:
    // Message types.
    enum : int32_t {
        kListFiles = 0,
        kPlay = 1,
        kTogglePause = 2,
        kStop = 3,
        kRecord = 4,
        kSelect = 5,
        kSetRecorders = 6,
        kRequestEntries = 7,
        kRequestEventTypes = 8,
        kSetMacro = 9,
        kRequestText = 10,
        kFileList = 11,
        kPlaybackEnded = 12,
        kProgress = 14,
        kText = 15,
        kEntries = 16,
        kEventTypes = 17,
    };

    // The fewest bytes a recorder description takes: three numbers and the
    // name's length.
    static constexpr size_t kMinDescriptionSize = 16;

    // Created on first use; lives for the run.
    static MacroModule* GetInstance();

    ~MacroModule() override;

    void Update() override;
    void OnMessage(int32_t type, PacketReader& reader) override;

    EventRecorder* GetCurrentRecorder() const { return mCurrent; }
    size_t GetRecorderCount() const { return mRecorders.size(); }
    // The recorders' listener: `code` 4 (the end of a playback) of the
    // current recorder is sent to the tool.
    static void OnRecorderEvent(EventRecorder* recorder, int32_t code, int32_t extra, void* user);

    // The directory of a reachable location, empty for the others.
    static std::string GetLocationDir(int32_t location);
    // Whether the tool may name this location and file.
    static bool IsReachable(int32_t location, const std::string& name);

private:
    MacroModule();

    void ListMacroFiles(DirIterator& iterator, std::vector<std::string>& paths);
    void SendFileList(int32_t location);
    void SendText(const EventRecorder& recorder);
    void SendEventTypes();
    void DeleteRecorders();
    void ReplaceRecorders(ByteArrayReader& reader, const uint8_t* data, size_t size);
    // Checks the description at the reader's position without moving it.
    bool CheckDescription(const uint8_t* data, size_t size, size_t at) const;

    EventRecorder* mCurrent = nullptr;
    std::vector<EventRecorder*> mRecorders;
};

}  // namespace zkf::debugger
