/*
 * Records events as lines of text and plays that text back by sending the events again. While
 * recording, OnEvent appends a line for each event it accepts and Update closes the frame, so idle
 * frames are counted instead of written one by one. While playing, Update runs down the active
 * wait, then hands records to ReadRecord until one ends the frame or the text runs out. Both
 * directions share one text stream and mState, so a new recording or a load first stops whatever
 * is running.
 */
#include "zkf/event/EventRecorder.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/Console.h"
#include "zkf/debugger/Profiler.h"
#include "zkf/debugger/ReportWriter.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/event/EventType.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zkf {

namespace {

// Event records carry at most this many text bytes; a longer block from the
// tool is refused rather than trusted.
constexpr int32_t MAX_TOOL_TEXT = 64 * 1024 * 1024;

bool IsEventCode(int32_t code)
{
    return (code >= 100 && code <= 217) || code >= USER_EVENT_TYPE_BASE;
}

// Must agree with what ReadEventText can build, plus user types, which carry flags but no fields.
// OnEvent asks it what to write and ReadRecord what to parse, so a change here affects both
// directions.
bool HasTextForm(int type)
{
    return type == AET_ORIENTATION || type == AET_SYSTEM || (type >= IET_MOUSE_BTN_DOWN && type <= IET_KEY_RELEASED) ||
           (type >= IET_GAMEPAD_SENSOR_STICK_CHANGED && type <= IET_TOUCHPAD_ENDED) || type >= USER_EVENT_TYPE_BASE;
}

}  // namespace

// The other constructors delegate here, so the recorder is registered before any text is loaded.
// The destructor calls the manager again, so the manager must outlive the recorder.
EventRecorder::EventRecorder(EventManager& manager) : mManager(manager), mClock(&GetMilliseconds)
{
    mManager.AddRecorder(this);
}

EventRecorder::EventRecorder(EventManager& manager, const char* name, bool local, int32_t location)
    : EventRecorder(manager)
{
    mIsLocal = local;
    mName = name ? name : "";
    mLocation = location;
    if (local)
        LoadLocal(name, location);
}

EventRecorder::EventRecorder(EventManager& manager, ByteArrayReader& toolPacket) : EventRecorder(manager)
{
    LoadFromTool(toolPacket);
}

EventRecorder::~EventRecorder()
{
    // Stopping first lets an unfinished recording write its last idle frames and gives callbacks
    // their notice while the object is still whole.
    Stop();
    mManager.RemoveEventReceiver(this);
    mManager.RemoveRecorder(this);
}

void EventRecorder::SetClock(Clock clock)
{
    mClock = clock ? clock : &GetMilliseconds;
}

void EventRecorder::SetText(const std::string& text)
{
    // Replacing the text does not reset the stream's state flags. Without clear(), an end-of-file
    // left by earlier reading would make later reads and writes fail.
    mText.str(text);
    mText.clear();
}

void EventRecorder::AddStateCallback(StateCallback callback, void* user)
{
    if (callback)
        mCallbacks.push_back({callback, user});
}

void EventRecorder::Notify(int32_t code)
{
    // A callback may add callbacks; iterate over a copy.
    const std::vector<Callback> callbacks = mCallbacks;
    for (const Callback& callback : callbacks)
        callback.function(this, code, mRecordCount, callback.user);
}

void EventRecorder::Register()
{
    mManager.AddEventReceiver(this, RECEIVER_PRIORITY);
}

// The end is exclusive: 150 and 153 add 150, 151 and 152. While no range has been added, OnEvent
// records every type that has a text form.
void EventRecorder::AddRecordedTypeRange(int32_t first, int32_t end)
{
    for (int32_t type = first; type < end; ++type)
        mRecordedTypes.push_back(type);
}

void EventRecorder::StartRecording()
{
    // Works as a toggle: a second call ends the recording and does not start another.
    if (mState == STATE_RECORDING) {
        StopRecording();
        return;
    }
    if (mState != STATE_IDLE)
        Stop();
    // A new recording replaces the macro rather than overwriting its start.
    SetText("");
    mState = STATE_RECORDING;
    mIdleFrames = 0;
    mEventsThisFrame = 0;
    Register();
    Notify(NOTICE_RECORDING_STARTED);
}

// The count covers the idle frames plus the frame now being written. After three idle frames the
// next event writes 4, and its events are then played on the fourth Update after this record is
// read.
void EventRecorder::WriteFrameRecord()
{
    mText << "NEW_FRAME " << CODE_NEW_FRAME << ' ' << (mIdleFrames + 1) << '\n';
    mIdleFrames = 0;
}

void EventRecorder::StopRecording()
{
    if (mState != STATE_RECORDING)
        return;
    // Idle frames at the end have no event to write them out, so they are saved here. A frame that
    // had events already has its record.
    if (mEventsThisFrame == 0)
        WriteFrameRecord();
    // Callbacks run before the state changes, so they still see STATE_RECORDING. Stopping playback
    // is the other way round: there the state is already idle.
    Notify(NOTICE_RECORDING_STOPPED);
    mManager.RemoveEventReceiver(this);
    mState = STATE_IDLE;
}

void EventRecorder::Rewind()
{
    // The flags must be cleared first, because seekg does nothing on a stream whose last read
    // failed.
    mText.clear();
    mText.seekg(0);
}

void EventRecorder::Play()
{
    if (mState == STATE_PAUSED) {
        mState = STATE_PLAYING;
        Notify(NOTICE_RESUMED);
        return;
    }
    if (mState != STATE_IDLE)
        return;
    mState = STATE_PLAYING;
    Rewind();
    mRecordCount = 0;
    ResetWait();
    int32_t total = 0;
    bool endsFrame = false;
    // Dry run that only counts records. It shares ReadRecord with real playback, so both agree on
    // where a record ends, and it leaves the stream at its end, hence the second Rewind.
    while (ReadRecord(false, endsFrame))
        ++total;
    mTotalRecords = total;
    Rewind();
    Register();
    Notify(NOTICE_PLAY_STARTED);
}

// Frame waits stand still while paused because Update returns early, but a time wait goes on: a
// 500 ms wait paused for a second is over at the first Update after resuming.
void EventRecorder::Pause()
{
    if (mState == STATE_PLAYING)
        mState = STATE_PAUSED;
    else if (mState == STATE_PAUSED)
        mState = STATE_PLAYING;
    else
        return;
    Notify(NOTICE_PAUSE_TOGGLED);
}

void EventRecorder::Stop()
{
    if (mState == STATE_RECORDING) {
        StopRecording();
    } else if (mState == STATE_PLAYING || mState == STATE_PAUSED) {
        mState = STATE_IDLE;
        Notify(NOTICE_STOPPED);
        ResetWait();
    }
    mManager.RemoveEventReceiver(this);
}

// Also forgets a notification already received, so one wait cannot be ended by a notification
// meant for an earlier one.
void EventRecorder::ResetWait()
{
    mActiveWait = Wait::None;
    mFramesLeft = 0;
    mWaitStart = 0;
    mWaitDuration = 0;
    mAwaitedName.clear();
    mNotificationReceived = false;
}

bool EventRecorder::WaitIsActive() const
{
    switch (mActiveWait) {
    case Wait::Frames:
        return mFramesLeft != 0;
    case Wait::Time:
        return mWaitDuration > 0;
    case Wait::Notification:
        return !mAwaitedName.empty();
    case Wait::None:
        break;
    }
    return false;
}

bool EventRecorder::WaitIsDone() const
{
    switch (mActiveWait) {
    case Wait::Frames:
        return mFramesLeft == 0;
    case Wait::Time:
        // The comparison is strict: a wait of 100 started at 1000 ends at the first Update where
        // the clock reads 1101 or more.
        return mClock() > mWaitStart + static_cast<uint64_t>(mWaitDuration);
    case Wait::Notification:
        return mAwaitedName.empty() || mNotificationReceived;
    case Wait::None:
        break;
    }
    return true;
}

void EventRecorder::TickWait()
{
    if (mActiveWait == Wait::Frames && mFramesLeft > 0)
        --mFramesLeft;
}

std::string EventRecorder::RestOfLine()
{
    std::string rest;
    std::getline(mText, rest);
    const size_t first = rest.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = rest.find_last_not_of(" \t\r");
    return rest.substr(first, last - first + 1);
}

// Returns false when the text has ended or cannot be read on, which ends playback. An event that
// is refused still returns true, so one bad line does not stop the macro. With perform false the
// same text is consumed but nothing is sent or changed.
bool EventRecorder::ReadRecord(bool perform, bool& endsFrame)
{
    endsFrame = false;
    std::string name;
    int32_t code = 0;
    if (!(mText >> name >> code) || code < 0 || code > std::numeric_limits<uint16_t>::max())
        return false;
    if (perform) {
        std::printf("%s\n", name.c_str());
        std::fflush(stdout);
    }
    ReportWriter& report = ReportWriter::GetInstance();
    if (!IsEventCode(code)) {
        // Each control record ends the frame. This also keeps a macro holding nothing but a loop
        // record from spinning forever inside one Update.
        endsFrame = true;
        std::string token;
        switch (code) {
        case CODE_TERMINATE:
            if (perform)
                report.Terminate();
            return true;
        case CODE_LOOP:
            // The counting pass in Play must not rewind here, or it would never reach the end of
            // the text.
            if (perform) {
                Rewind();
                mRecordCount = 0;
            }
            return true;
        case CODE_CAPTURE_END:
            // The rest of the line is the path; none sends the capture to
            // a connected tool.
            token = RestOfLine();
            if (perform)
                report.StopProfilerCapture(token.empty() ? nullptr : token.c_str());
            return true;
        case CODE_CAPTURE_START:
            if (perform)
                report.StartProfilerCapture();
            return true;
        case CODE_REPORT_LINE:
            token = RestOfLine();
            if (perform)
                report.WriteTag(token.c_str());
            return true;
        case CODE_WAIT_NOTIFICATION:
            if (!(mText >> token))
                return false;
            if (perform) {
                ResetWait();
                mActiveWait = Wait::Notification;
                mAwaitedName = token;
            }
            return true;
        case CODE_WAIT_TIME: {
            int64_t duration = 0;
            if (!(mText >> duration))
                return false;
            if (perform) {
                ResetWait();
                mActiveWait = Wait::Time;
                mWaitStart = mClock();
                mWaitDuration = duration;
            }
            return true;
        }
        case CODE_REPORT_PATH: {
            int32_t location = 0;
            if (!(mText >> location >> token))
                return false;
            if (perform && IsFunctionalTest())
                FunctionalTestHook(token.c_str());
            return true;
        }
        case CODE_NEW_FRAME: {
            int32_t frames = 0;
            if (!(mText >> frames))
                return false;
            // A negative count would never run down and stall playback for good.
            if (frames < 0) {
                Console::PrintLn("Macro frame record with count %d refused", frames);
                return false;
            }
            if (perform) {
                ResetWait();
                mActiveWait = Wait::Frames;
                // Zero gives an inactive wait, so the next Update reads on at once, just as it
                // does for a count of 1.
                mFramesLeft = frames;
            }
            return true;
        }
        default:
            Console::PrintLn("Macro record '%s' has unknown code %d", name.c_str(), code);
            return false;
        }
    }
    // Event records are one line each; a broken one is skipped whole so the
    // records after it stay readable.
    std::string line;
    std::getline(mText, line);
    if (!perform)
        return true;
    if (!HasTextForm(code)) {
        Console::PrintLn("Macro record '%s' (type %d) has no readable fields; skipped", name.c_str(), code);
        return true;
    }
    // The event lives in this stack buffer and is gone when the function returns, so a receiver
    // must not keep a pointer to it.
    alignas(16) unsigned char buffer[CoreEvent::MAX_SIZE] = {};
    std::istringstream fields(line);
    CoreEvent* event = nullptr;
    int flags = 0;
    if (code >= USER_EVENT_TYPE_BASE) {
        std::string flagsName;
        if (fields >> flagsName >> flags) {
            event = new (buffer) CoreEvent(code);
            event->mFlags = static_cast<uint16_t>(flags);
        }
    } else {
        event = ReadEventText(buffer, code, fields, flags);
    }
    if (event)
        mManager.SendEvent(*event);
    else
        Console::PrintLn("Macro record '%s' refused", name.c_str());
    return true;
}

void EventRecorder::Update()
{
    if (mState == STATE_RECORDING) {
        if (mEventsThisFrame == 0)
            ++mIdleFrames;
        mEventsThisFrame = 0;
        return;
    }
    if (mState != STATE_PLAYING)
        return;
    // A wait that runs out in this Update lets the following records play in the same Update, so a
    // count of 1 means the very next frame.
    if (mActiveWait != Wait::None && WaitIsActive()) {
        TickWait();
        if (!WaitIsDone())
            return;
        ResetWait();
    }
    bool endsFrame = false;
    while (mState == STATE_PLAYING && !endsFrame) {
        ++mRecordCount;
        if (!ReadRecord(true, endsFrame)) {
            Notify(NOTICE_END_REACHED);
            Stop();
            return;
        }
    }
}

bool EventRecorder::OnEvent(const CoreEvent& event)
{
    // Notifications are also heard while paused. One that arrives before its wait record has been
    // read is not remembered.
    if (event.mType == NOTIFICATION && (mState == STATE_PLAYING || mState == STATE_PAUSED)) {
        const auto& notification = static_cast<const NotificationEvent&>(event);
        if (mActiveWait == Wait::Notification && !mAwaitedName.empty() &&
            strncmp(notification.mName, mAwaitedName.c_str(), NotificationEvent::NAME_CAPACITY) == 0)
            mNotificationReceived = true;
        return false;
    }
    if (mState != STATE_RECORDING || !HasTextForm(event.mType))
        return false;
    if (!mRecordedTypes.empty() &&
        std::find(mRecordedTypes.begin(), mRecordedTypes.end(), event.mType) == mRecordedTypes.end())
        return false;
    // The frame record must precede the frame's first event, so it is written only once an event
    // has been accepted.
    if (mEventsThisFrame == 0)
        WriteFrameRecord();
    ++mEventsThisFrame;
    mText << GetEventTypeName(event.mType) << ' ' << event.mType;
    // Flags are recorded as 0 whatever the event carried. User types have no fields, so their line
    // ends here; DumpEvent ends the line for the others.
    if (event.mType >= USER_EVENT_TYPE_BASE)
        mText << ' ' << GetEventFlagsName(0) << ' ' << 0 << '\n';
    else
        DumpEvent(mText, event, 0);
    return false;
}

bool EventRecorder::LoadLocal(const char* name, int32_t location)
{
    Stop();
    mIsLocal = true;
    mName = name ? name : "";
    mLocation = location;
    // Cleared before opening, so a failed load leaves an empty macro under the new name instead of
    // the old text.
    SetText("");
    FileStream file;
    if (!name || !file.Open(name, FsFlag::Read | (location & FsLocation::Mask))) {
        Console::PrintLn("Macro '%s' cannot be opened", mName.c_str());
        return false;
    }
    std::string text;
    char chunk[4096];
    int32_t got = 0;
    while ((got = file.Read(chunk, sizeof(chunk))) > 0)
        text.append(chunk, static_cast<size_t>(got));
    file.Close();
    SetText(text);
    return true;
}

bool EventRecorder::SaveLocal()
{
    ZKF_ASSERT(mIsLocal);
    if (!mIsLocal)
        return false;
    return SaveAs(mName.c_str(), mLocation);
}

// Leaves mName and mLocation alone, so a later SaveLocal still writes to the macro's own file. An
// existing file is truncated on opening, so a failed write does not keep its old content.
bool EventRecorder::SaveAs(const char* name, int32_t location)
{
    FileStream file;
    if (!name || !file.Open(name, FsFlag::Create | FsFlag::Truncate | FsFlag::Write | (location & FsLocation::Mask))) {
        Console::PrintLn("Macro '%s' cannot be written", name ? name : "");
        return false;
    }
    const std::string text = mText.str();
    const bool written =
        file.Write(text.data(), static_cast<uint32_t>(text.size())) == static_cast<int32_t>(text.size());
    file.Close();
    if (!written)
        Console::PrintLn("Macro '%s' was not written whole", name);
    return written;
}

// Sends only length and text. LoadFromTool expects the same pair, but after a header with the
// local and reload values, the location and the name.
void EventRecorder::SendToTool(ByteArray& packet) const
{
    const std::string text = mText.str();
    packet.WriteInt32(static_cast<int32_t>(text.size()));
    packet.WriteBytes(text.data(), static_cast<int32_t>(text.size()));
}

bool EventRecorder::LoadFromTool(ByteArrayReader& packet)
{
    Stop();
    const int32_t local = packet.ReadInt32();
    const int32_t reload = packet.ReadInt32();
    const int32_t location = packet.ReadInt32();
    const int32_t nameLength = packet.ReadInt32();
    std::string name;
    // The length is checked before resize, since a negative value would turn into a huge size.
    if (packet.Failed() || nameLength < 0 || nameLength > packet.GetRemaining()) {
        Console::PrintLn("Macro packet refused: broken header or name length %d", nameLength);
        SetText("");
        return false;
    }
    name.resize(static_cast<size_t>(nameLength));
    packet.ReadBytes(name.data(), nameLength);
    // A local macro is read from its file and any text in the packet is ignored; with reload set,
    // the packet's text is used instead.
    if (local && !reload)
        return LoadLocal(name.c_str(), location);
    mIsLocal = local != 0;
    mName = name;
    mLocation = location;
    const int32_t length = packet.ReadInt32();
    if (packet.Failed() || length < 0 || length > packet.GetRemaining() || length > MAX_TOOL_TEXT) {
        Console::PrintLn("Macro packet refused: text length %d with %d bytes left", length, packet.GetRemaining());
        SetText("");
        return false;
    }
    std::string text(static_cast<size_t>(length), '\0');
    packet.ReadBytes(text.data(), length);
    SetText(text);
    return true;
}

}  // namespace zkf
