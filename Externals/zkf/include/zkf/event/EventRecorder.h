#pragma once

#include "zkf/event/EventReceiver.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace zkf {

class ByteArray;
class ByteArrayReader;
class EventManager;

// Records dispatched events as an input macro and plays macros back. It
// joins the manager's recorder list for its whole life (the manager does not
// own it) and is stepped once per frame before the queued events go out. It
// is a receiver (priority 300, all types) only while recording or playing.
//
// Macro text: whitespace-separated records "name code arguments"; see the
// Code enum. Event records are one line each.
class EventRecorder : public EventReceiver {
public:
    enum State : int32_t { STATE_IDLE = 0, STATE_RECORDING = 1, STATE_PLAYING = 2, STATE_PAUSED = 3 };

    // Values handed to the state callbacks.
    enum Notice : int32_t {
        NOTICE_PLAY_STARTED = 0,
        NOTICE_PAUSE_TOGGLED = 1,
        NOTICE_RESUMED = 2,
        NOTICE_STOPPED = 3,
        NOTICE_END_REACHED = 4,
        NOTICE_RECORDING_STARTED = 5,
        NOTICE_RECORDING_STOPPED = 6,
    };

    enum Code : int32_t {
        CODE_TERMINATE = 91,
        CODE_LOOP = 92,
        CODE_CAPTURE_END = 93,
        CODE_CAPTURE_START = 94,
        CODE_REPORT_LINE = 95,
        CODE_WAIT_NOTIFICATION = 96,
        CODE_WAIT_TIME = 97,
        CODE_REPORT_PATH = 98,
        CODE_NEW_FRAME = 99,
    };

    static constexpr int RECEIVER_PRIORITY = 300;

    using StateCallback = void (*)(EventRecorder* recorder, int32_t code, int32_t value, void* user);
    using Clock = uint64_t (*)();

    // A hook-only recorder with an empty tool macro.
    explicit EventRecorder(EventManager& manager);
    // A local macro; loads the file when `local` is true.
    EventRecorder(EventManager& manager, const char* name, bool local, int32_t location);
    // A macro supplied by the debugger tool.
    EventRecorder(EventManager& manager, ByteArrayReader& toolPacket);
    ~EventRecorder() override;

    // The event types a recording keeps; with none listed it keeps every
    // type that has a text form.
    void ClearRecordedTypes() { mRecordedTypes.clear(); }
    // Types `first` up to, not including, `end`.
    void AddRecordedTypeRange(int32_t first, int32_t end);

    // Toggles: stops when already recording.
    void StartRecording();
    void StopRecording();
    // Starts from idle or resumes when paused.
    void Play();
    // Toggles playing and paused.
    void Pause();
    void Stop();

    // False when the file cannot be read (the text is then empty).
    bool LoadLocal(const char* name, int32_t location);
    bool SaveLocal();
    bool SaveAs(const char* name, int32_t location);
    // False (and the text left empty) for a broken packet.
    bool LoadFromTool(ByteArrayReader& packet);
    void SendToTool(ByteArray& packet) const;
    void AddStateCallback(StateCallback callback, void* user);

    // The per-frame step, run by EventManager::DispatchEvents.
    virtual void Update();

    bool OnEvent(const CoreEvent& event) override;

    int32_t GetState() const { return mState; }
    int32_t GetRecordCount() const { return mRecordCount; }
    int32_t GetTotalRecords() const { return mTotalRecords; }
    std::string GetText() const { return mText.str(); }
    void SetText(const std::string& text);
    const std::string& GetName() const { return mName; }
    int32_t GetLocation() const { return mLocation; }
    bool IsLocal() const { return mIsLocal; }
    // Time waits read this clock (GetMilliseconds unless replaced).
    void SetClock(Clock clock);

    // The developer tools' names for the operations above.
    bool LoadFromFile(const char* name, int32_t location) { return LoadLocal(name, location); }
    bool SaveToFile(const char* name, int32_t location) { return SaveAs(name, location); }
    void TogglePause() { Pause(); }
    bool ReadFromPacket(ByteArrayReader& packet) { return LoadFromTool(packet); }
    void WriteToPacket(ByteArray& packet) const { SendToTool(packet); }
    bool IsRecording() const { return mState == STATE_RECORDING; }
    bool IsPlaying() const { return mState == STATE_PLAYING; }
    bool IsPaused() const { return mState == STATE_PAUSED; }
    int32_t GetCurrentLine() const { return mRecordCount; }
    int32_t GetLineCount() const { return mTotalRecords; }
    void AddListener(StateCallback callback, void* user) { AddStateCallback(callback, user); }

protected:
    EventManager& mManager;

private:
    enum class Wait { None, Frames, Time, Notification };

    struct Callback {
        StateCallback function;
        void* user;
    };

    void Notify(int32_t code);
    void Register();
    void Rewind();
    void ResetWait();
    bool WaitIsActive() const;
    bool WaitIsDone() const;
    void TickWait();
    // Reads one record; false at the end of the text. `perform` runs it.
    bool ReadRecord(bool perform, bool& endsFrame);
    // The rest of the current record's line without surrounding blanks.
    std::string RestOfLine();
    void WriteFrameRecord();

    bool mIsLocal = false;
    std::string mName;
    int32_t mLocation = 0;
    std::stringstream mText;
    int32_t mState = STATE_IDLE;
    int32_t mIdleFrames = 0;
    int32_t mEventsThisFrame = 0;
    int32_t mRecordCount = 0;
    int32_t mTotalRecords = 0;
    Wait mActiveWait = Wait::None;
    int32_t mFramesLeft = 0;
    uint64_t mWaitStart = 0;
    int64_t mWaitDuration = 0;
    std::string mAwaitedName;
    bool mNotificationReceived = false;
    Clock mClock;
    std::vector<Callback> mCallbacks;
    std::vector<int32_t> mRecordedTypes;
};

}  // namespace zkf
