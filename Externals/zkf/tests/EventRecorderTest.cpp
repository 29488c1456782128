/*
 * Drives a macro recorder through an event manager and checks the text it records, the frames in
 * which it replays, and how it treats waits, loops, pauses, damaged records, tool packets and
 * files. The fixture holds the manager, a receiver that logs key presses and a list of the
 * recorder's notices. Frames() advances the logged frame number and then dispatches, so playback
 * and log move in step. Most tests set or record text, call Play(), run some frames and compare
 * the log, which keeps growing within a test unless it is cleared.
 */
#include <gtest/gtest.h>

#include "FsTestDir.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"
#include "zktest/AssertRecorder.h"

#include <cstring>
#include <string>
#include <vector>

namespace zkf {
namespace {

uint64_t sNow = 0;
uint64_t FakeClock()
{
    return sNow;
}

// Notes every key press with the frame it arrived in.
class KeyLog : public EventReceiver {
public:
    bool OnEvent(const CoreEvent& event) override
    {
        if (event.mType == IET_KEY_PRESSED)
            keys.push_back({frame, static_cast<const KeyEvent&>(event).mKeyCode});
        return false;
    }
    struct Entry {
        int frame;
        int key;
        bool operator==(const Entry&) const = default;
    };
    int frame = 0;
    std::vector<Entry> keys;
};

class EventRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manager refers to log from here on, so TearDown() takes it out again: members are
        // destroyed in reverse order, and log would be gone before the manager.
        manager.AddEventReceiver(&log, 100);
        SetEventScreenSize(1136, 640);
    }
    void TearDown() override
    {
        manager.RemoveEventReceiver(&log);
        SetEventScreenSize(0, 0);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            ++log.frame;
            manager.DispatchEvents();
        }
    }
    void Notice(int32_t code) { notices.push_back(code); }
    static void OnNotice(EventRecorder*, int32_t code, int32_t, void* user)
    {
        static_cast<EventRecorderTest*>(user)->Notice(code);
    }

    EventManager manager;
    KeyLog log;
    std::vector<int32_t> notices;
};

// The character is the same for every key code. 0x0141 is 321 and needs more than one byte, so a
// value cut to its low byte would show up as 65 in recorded text.
KeyEvent Key(int code)
{
    KeyEvent key(IET_KEY_PRESSED);
    key.mKeyCode = code;
    key.mCharacter = 0x0141;
    return key;
}

TEST_F(EventRecorderTest, RecordsIdleFramesAndEventsAsText)
{
    EventRecorder recorder(manager);
    recorder.AddStateCallback(&OnNotice, this);
    recorder.StartRecording();
    EXPECT_TRUE(recorder.IsRecording());
    Frames(3);
    manager.SendEvent(Key(52));
    MouseEvent move(IET_MOUSE_MOVED);
    move.mX = 568;
    move.mY = 320;
    manager.SendEvent(move);
    Frames(1);
    recorder.StartRecording();  // toggles off
    EXPECT_EQ(recorder.GetState(), EventRecorder::STATE_IDLE);
    // Both events fall between the same two dispatches and share one NEW_FRAME record. The three
    // dispatches before them give the count 4, the one after them gives 1. The mouse position is
    // stored as a fraction of the screen, 568 / 1136 = 0.5 and 320 / 640 = 0.5; the -1 ahead of it
    // is the button, which the test leaves unset.
    EXPECT_EQ(recorder.GetText(),
              "NEW_FRAME 99 4\n"
              "IET_KEY_PRESSED 204 none 0 0 321 52 0\n"
              "IET_MOUSE_MOVED 202 none 0 0 -1 0.5 0.5 0\n"
              "NEW_FRAME 99 1\n");
    EXPECT_EQ(notices,
              (std::vector<int32_t>{EventRecorder::NOTICE_RECORDING_STARTED, EventRecorder::NOTICE_RECORDING_STOPPED}));
    EXPECT_EQ(manager.GetReceiverCount(), 1);
}

TEST_F(EventRecorderTest, PlaysEventsInTheFramesTheMacroNames)
{
    EventRecorder recorder(manager);
    recorder.AddListener(&OnNotice, this);
    recorder.SetText(
        "NEW_FRAME 99 1\n"
        "IET_KEY_PRESSED 204 none 0 0 0 10 0\n"
        "IET_KEY_PRESSED 204 none 0 0 0 11 0\n"
        "NEW_FRAME 99 2\n"
        "IET_KEY_PRESSED 204 none 0 0 0 12 0\n");
    recorder.Play();
    EXPECT_EQ(recorder.GetLineCount(), 5);
    Frames(6);
    // A NEW_FRAME count is an offset from the current frame. The first dispatch runs frame 1, so a
    // count of 1 puts keys 10 and 11 in frame 2, and a count of 2 puts key 12 in frame 2 + 2 = 4.
    EXPECT_EQ(log.keys, (std::vector<KeyLog::Entry>{{2, 10}, {2, 11}, {4, 12}}));
    EXPECT_EQ(recorder.GetState(), EventRecorder::STATE_IDLE);
    EXPECT_GE(recorder.GetCurrentLine(), recorder.GetLineCount());
    EXPECT_EQ(notices, (std::vector<int32_t>{EventRecorder::NOTICE_PLAY_STARTED, EventRecorder::NOTICE_END_REACHED,
                                             EventRecorder::NOTICE_STOPPED}));
    EXPECT_EQ(manager.GetReceiverCount(), 1);
}

TEST_F(EventRecorderTest, WhatIsRecordedPlaysBackTheSame)
{
    EventRecorder recorder(manager);
    recorder.StartRecording();
    Frames(2);
    manager.SendEvent(Key(7));
    Frames(1);
    manager.SendEvent(Key(8));
    recorder.StopRecording();
    // Copied because playback sends into the same log. Key 8 is already in it without another
    // dispatch, since SendEvent() delivers during the call.
    const std::vector<KeyLog::Entry> recorded = log.keys;
    log.keys.clear();
    const int start = log.frame;
    recorder.Play();
    Frames(8);
    ASSERT_EQ(log.keys.size(), 2u) << recorder.GetText();
    EXPECT_EQ(log.keys[0].key, 7);
    EXPECT_EQ(log.keys[1].key, 8);
    // log.frame runs on during playback, so absolute frames differ and the gap is compared
    // instead: keys 7 and 8 were logged in frames 2 and 3, a gap of 1.
    EXPECT_EQ(log.keys[1].frame - log.keys[0].frame, recorded[1].frame - recorded[0].frame);
    EXPECT_GT(log.keys[0].frame, start);
}

TEST_F(EventRecorderTest, TimeWaitHoldsTheFollowingRecords)
{
    sNow = 1000;
    EventRecorder recorder(manager);
    recorder.SetClock(&FakeClock);
    recorder.SetText("wait 97 250\nIET_KEY_PRESSED 204 none 0 0 0 5 0\n");
    recorder.Play();
    Frames(3);
    sNow = 1250;
    Frames(2);
    // Exactly 250 is not enough to end the wait: 1250 - 1000 = 250 still holds the key, while 1251
    // - 1000 = 251 lets it through.
    EXPECT_TRUE(log.keys.empty());
    sNow = 1251;
    Frames(1);
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].key, 5);
}

TEST_F(EventRecorderTest, NotificationWaitEndsWhenTheNamedNotificationArrives)
{
    EventRecorder recorder(manager);
    recorder.SetText("w 96 loaded\nIET_KEY_PRESSED 204 none 0 0 0 6 0\n");
    recorder.Play();
    Frames(2);
    NotificationEvent other;
    std::strcpy(other.mName, "other");
    manager.SendEvent(other);
    Frames(2);
    EXPECT_TRUE(log.keys.empty());
    NotificationEvent loaded;
    std::strcpy(loaded.mName, "loaded");
    manager.SendEvent(loaded);
    Frames(1);
    ASSERT_EQ(log.keys.size(), 1u);
}

TEST_F(EventRecorderTest, LoopPlaysForeverAndPauseHoldsPlayback)
{
    EventRecorder recorder(manager);
    recorder.AddStateCallback(&OnNotice, this);
    recorder.SetText("IET_KEY_PRESSED 204 none 0 0 0 1 0\nloop 92\n");
    recorder.Play();
    Frames(10);
    // The loop record restarts the text in the next frame, so each pass plays its one key in one
    // dispatch. Without that frame boundary a macro with no waits would never leave the first
    // dispatch.
    EXPECT_EQ(log.keys.size(), 10u);
    EXPECT_TRUE(recorder.IsPlaying());
    recorder.TogglePause();
    EXPECT_TRUE(recorder.IsPaused());
    Frames(5);
    EXPECT_EQ(log.keys.size(), 10u);
    // On a paused recorder Play() resumes, which the notices below show as NOTICE_RESUMED instead
    // of a second NOTICE_PLAY_STARTED.
    recorder.Play();
    Frames(2);
    EXPECT_EQ(log.keys.size(), 12u);
    recorder.Stop();
    Frames(2);
    EXPECT_EQ(log.keys.size(), 12u);
    EXPECT_EQ(notices, (std::vector<int32_t>{EventRecorder::NOTICE_PLAY_STARTED, EventRecorder::NOTICE_PAUSE_TOGGLED,
                                             EventRecorder::NOTICE_RESUMED, EventRecorder::NOTICE_STOPPED}));
}

TEST_F(EventRecorderTest, BrokenRecordsAreRefusedAndPlaybackGoesOn)
{
    EventRecorder recorder(manager);
    // The second number after "none" is the device index, so 9 and -3 are out of range, and the
    // third record lacks its key code and modifiers. Those three are skipped and key 3 still
    // plays. A negative NEW_FRAME count ends playback instead, so key 4 does not arrive.
    recorder.SetText(
        "IET_KEY_PRESSED 204 none 0 9 0 1 0\n"
        "IET_KEY_PRESSED 204 none 0 -3 0 2 0\n"
        "IET_KEY_PRESSED 204 none 0 0 0\n"
        "IET_KEY_PRESSED 204 none 0 0 0 3 0\n"
        "NEW_FRAME 99 -2\n"
        "IET_KEY_PRESSED 204 none 0 0 0 4 0\n");
    recorder.Play();
    Frames(3);
    ASSERT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(log.keys[0].key, 3);
    EXPECT_EQ(recorder.GetState(), EventRecorder::STATE_IDLE);

    recorder.SetText("bogus 42\nIET_KEY_PRESSED 204 none 0 0 0 4 0\n");
    recorder.Play();
    Frames(2);
    // The log was not cleared, so the one entry is still key 3 from above: an unknown record ends
    // playback before the valid key behind it.
    EXPECT_EQ(log.keys.size(), 1u);
    EXPECT_EQ(recorder.GetState(), EventRecorder::STATE_IDLE);
}

TEST_F(EventRecorderTest, UserEventsRecordAndPlayWithoutFields)
{
    // Not registered yet: a negative type.
    int userType = -1;
    ASSERT_GE(manager.RegisterUserEventType(userType, "MacroUser", sizeof(CoreEvent)), USER_EVENT_TYPE_BASE);
    EventRecorder recorder(manager);
    recorder.StartRecording();
    manager.SendEvent(CoreEvent(userType));
    recorder.StopRecording();
    EXPECT_NE(recorder.GetText().find("UserEvent " + std::to_string(userType) + " none 0\n"), std::string::npos)
        << recorder.GetText();

    struct Counter : EventReceiver {
        int type = 0;
        int seen = 0;
        bool OnEvent(const CoreEvent& e) override { return seen += e.mType == type, false; }
    } counter;
    counter.type = userType;
    // Added after recording, so it counts the replayed event alone. It lives on the stack and must
    // be removed before the test returns; a failing ASSERT placed in between would return early
    // and skip that.
    manager.AddEventReceiver(&counter, 50);
    recorder.Play();
    Frames(3);
    EXPECT_EQ(counter.seen, 1);
    manager.RemoveEventReceiver(&counter);
}

TEST_F(EventRecorderTest, ToolPacketsCarryTheTextAndBadLengthsAreRefused)
{
    EventRecorder source(manager);
    source.SetText("NEW_FRAME 99 3\n");
    ByteArray packet;
    packet.WriteInt32(0);  // not local
    packet.WriteInt32(0);
    packet.WriteInt32(FsLocation::Home);
    // The name length in bytes; the four characters follow without a terminator, and
    // WriteToPacket() appends the text part.
    packet.WriteInt32(4);
    packet.WriteBytes("tool", 4);
    source.WriteToPacket(packet);

    ByteArrayReader reader(packet.GetData(), packet.GetSize());
    EventRecorder loaded(manager, reader);
    EXPECT_EQ(loaded.GetText(), "NEW_FRAME 99 3\n");
    EXPECT_EQ(loaded.GetName(), "tool");
    EXPECT_FALSE(loaded.IsLocal());

    zktest::AssertRecorder asserts;
    EXPECT_FALSE(loaded.SaveLocal());

    // The text length claims more bytes than the packet holds.
    ByteArray hostile;
    hostile.WriteInt32(0);
    hostile.WriteInt32(1);
    hostile.WriteInt32(0);
    hostile.WriteInt32(0);
    hostile.WriteInt32(1 << 30);
    hostile.WriteBytes("abc", 3);
    ByteArrayReader hostileReader(hostile.GetData(), hostile.GetSize());
    EXPECT_FALSE(loaded.ReadFromPacket(hostileReader));
    // A refused packet does not leave the earlier text in place: the recorder ends up empty.
    EXPECT_EQ(loaded.GetText(), "");

    ByteArray badName;
    badName.WriteInt32(1);
    badName.WriteInt32(0);
    badName.WriteInt32(0);
    badName.WriteInt32(-5);
    ByteArrayReader badNameReader(badName.GetData(), badName.GetSize());
    EXPECT_FALSE(loaded.LoadFromTool(badNameReader));
}

TEST_F(EventRecorderTest, MacrosSaveAndLoadInTheirLocation)
{
    test::FsTestDir dir;
    dir.MakeDir("data");
    dir.MakeDir("home");
    // The recorder is not handed this object, yet its locations resolve to these directories. They
    // are set before the first recorder is built because the constructor already looks for its
    // file.
    Fs fs;
    fs.SetDataDir((dir / "data").c_str());
    fs.SetHomeDir((dir / "home").c_str());
    FileStreamManager streams;

    EventRecorder recorder(manager, "keys.macro", true, FsLocation::Home);
    EXPECT_EQ(recorder.GetText(), "");
    recorder.SetText("NEW_FRAME 99 1\nIET_KEY_PRESSED 204 none 0 0 0 9 0\n");
    ASSERT_TRUE(recorder.SaveLocal());
    EXPECT_EQ(dir.Read("home/keys.macro"), recorder.GetText());
    ASSERT_TRUE(recorder.SaveToFile("copy.macro", FsLocation::Data));

    EventRecorder fromData(manager, "copy.macro", true, FsLocation::Data);
    EXPECT_EQ(fromData.GetText(), recorder.GetText());

    EventRecorder missing(manager, "missing.macro", true, FsLocation::Data);
    missing.AddStateCallback(&OnNotice, this);
    missing.Play();
    Frames(1);
    // A macro whose file is missing plays like an empty one: it starts, reaches its end and stops
    // within a single dispatch.
    EXPECT_EQ(notices, (std::vector<int32_t>{EventRecorder::NOTICE_PLAY_STARTED, EventRecorder::NOTICE_END_REACHED,
                                             EventRecorder::NOTICE_STOPPED}));
}

}  // namespace
}  // namespace zkf
