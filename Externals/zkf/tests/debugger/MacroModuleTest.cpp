// "MACRO" against the test client over loopback, with data and home folders
// of the test's own and an event manager whose frames the test steps.

#include "zkf/core/Console.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Packet.h"
#include "zkf/devtools/MacroModule.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/input/InputEvents.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using hosttest::Host;
using zkf::debugger::MacroModule;

// Plays the tool's side of the macro protocol: the helpers build payloads by hand, the fixture
// sends them, and the tests compare the replies, the module's state and the files on disk. A
// request is followed by a COMMON question whose answer marks the point where the replies are
// complete, so an empty result really means that nothing was sent. The module and the host outlive
// each test while the folders, file system and event manager do not. TearDown therefore empties
// the recorder list before they go.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    dbgclient::PayloadWriter writer;
    for (int32_t value : values)
        writer.Int32(value);
    return writer.Data();
}

// A recorder description: local flag, content flag, location, name, and the
// text when the description carries it.
std::vector<uint8_t> Description(bool local, bool content, int32_t location, const std::string& name,
                                 const std::string& text = "")
{
    dbgclient::PayloadWriter writer;
    // A local macro without content ends after its name, because the host reads the text from its
    // own file: "keys.macro" gives 16 + 10 = 26 bytes. The other forms carry a length and text,
    // even when the text is empty.
    writer.Int32(local ? 1 : 0).Int32(content ? 1 : 0).Int32(location).Int32(static_cast<int32_t>(name.size()));
    writer.Bytes(name.data(), name.size());
    if (!local || content)
        writer.Int32(static_cast<int32_t>(text.size())).Bytes(text.data(), text.size());
    return writer.Data();
}

// A count of zero or more replaces the real number of descriptions, which lets a test announce
// more than it sends. A negative one means the real number.
std::vector<uint8_t> Recorders(const std::vector<std::vector<uint8_t>>& descriptions, int32_t count = -1)
{
    std::vector<uint8_t> payload = Ints({count < 0 ? static_cast<int32_t>(descriptions.size()) : count});
    for (const std::vector<uint8_t>& description : descriptions)
        payload.insert(payload.end(), description.begin(), description.end());
    return payload;
}

std::string Text(const dbgclient::Message& message)
{
    dbgclient::PayloadReader reader(message.payload);
    int32_t length = -1;
    EXPECT_TRUE(reader.Int32(length));
    // The length has to cover the whole rest of the payload, so bytes left after the text fail
    // here too. The text itself starts after the 4 bytes of the length.
    EXPECT_EQ(static_cast<size_t>(length), reader.Left());
    return std::string(message.payload.begin() + 4, message.payload.end());
}

class MacroModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.Path().empty());
        mFolder.MakeDir("data");
        mFolder.MakeDir("data/sub");
        mFolder.MakeDir("home");
        // Data and home both point into the temporary folder, so listing, recording and saving
        // stay away from the user's own files.
        mFs.SetDataDir((mFolder / "data").c_str());
        mFs.SetHomeDir((mFolder / "home").c_str());
        // The module stays registered when a test ends, so it is added just the first time.
        if (Host().FindModule("MACRO") != MacroModule::GetInstance())
            Host().RegisterModule(MacroModule::GetInstance());
        // The module must meet the same event manager that Frame steps. With another one,
        // recording and playback would not move.
        ASSERT_EQ(zkf::EventManager::GetInstance(), &mEvents);
        // The earlier state is kept for TearDown, because the console belongs to the process. It
        // has to be on here for the refusal lines to reach the sink.
        mWasEnabled = zkf::Console::SetEnabled(true);
        // Output may come in pieces, so they are appended and the tests search the joined text.
        zkf::Console::SetSink([](const char* piece, void* user) { *static_cast<std::string*>(user) += piece; },
                              &mConsole);
        hosttest::Connect(mClient);
    }

    void TearDown() override
    {
        // The recorders belong to this test's event manager.
        Send(MacroModule::kSetRecorders, Ints({0}));
        // Waits until the host has handled the empty list. Closing straight after the send could
        // leave recorders behind that refer to an event manager about to be destroyed.
        Fence();
        mClient.Close();
        hosttest::PumpUntilDisconnected();
        // The sink writes into this fixture's string, so it is detached before the fixture is
        // destroyed.
        zkf::Console::SetSink(nullptr, nullptr);
        zkf::Console::SetEnabled(mWasEnabled);
    }

    void Send(int32_t type, const std::vector<uint8_t>& payload = {})
    {
        // A failed ASSERT leaves just this helper, and the test that called it runs on. The host
        // sees the message when a later frame is stepped.
        ASSERT_TRUE(mClient.Send({"MACRO", type, payload}));
    }

    // Every message the host sent so far is in the client's inbox afterwards.
    void Fence()
    {
        ASSERT_TRUE(mClient.Send({"COMMON", 1, {}}));
        std::optional<dbgclient::Message> answer;
        ASSERT_TRUE(hosttest::PumpUntil([&] {
            // Waits at most 20 ms at a time, because the host can answer only in the frames that
            // PumpUntil steps between these calls.
            answer = mClient.Receive("COMMON", 20);
            return answer.has_value();
        }));
    }

    std::vector<dbgclient::Message> Drain()
    {
        std::vector<dbgclient::Message> messages;
        // A timeout of zero takes what has already arrived and does not wait, which is why callers
        // run Fence first.
        while (std::optional<dbgclient::Message> message = mClient.Receive("MACRO", 0))
            messages.push_back(std::move(*message));
        return messages;
    }

    // Sends, waits for the host to have handled it, and answers what came back.
    std::vector<dbgclient::Message> Ask(int32_t type, const std::vector<uint8_t>& payload = {})
    {
        // The order of these three steps is what gives an empty result its meaning: the host has
        // handled the request and chose not to reply.
        Send(type, payload);
        Fence();
        return Drain();
    }

    // One frame of the program: the recorders step, then the host.
    void Frame()
    {
        mEvents.DispatchEvents();
        Host().Update();
    }

    // Declared first and so destroyed last: the files remain until the file system, streams and
    // event manager that may use them are gone.
    zktest::TempFolder mFolder{"zkf-macro"};
    zkf::Fs mFs;
    zkf::FileStreamManager mStreams;
    zkf::EventManager mEvents;
    dbgclient::Connection mClient;
    std::string mConsole;
    bool mWasEnabled = false;
};

TEST_F(MacroModuleTest, ListsTheMacroFilesOfDataAndHomeOnly)
{
    mFolder.Write("data/a.macro", "NEW_FRAME 99 1\n");
    mFolder.Write("data/sub/b.macro", "NEW_FRAME 99 1\n");
    mFolder.Write("data/c.txt", "not a macro");
    mFolder.Write("home/h.macro", "NEW_FRAME 99 1\n");
    struct Case {
        const char* name;
        int32_t location;
        std::string directory;
        std::set<std::string> paths;
    };
    // A location the tool may not list still gets an answer, with an empty directory and no files.
    // The extra bit in the last case must make the location unknown; masking it off would list the
    // data folder.
    const Case cases[] = {
        {"data", zkf::FsLocation::Data, mFolder / "data", {"a.macro", "sub/b.macro"}},
        {"home", zkf::FsLocation::Home, mFolder / "home", {"h.macro"}},
        {"temp is not the tool's", zkf::FsLocation::Temp, "", {}},
        {"location with other bits", zkf::FsLocation::Data | 0x100, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<dbgclient::Message> answers = Ask(MacroModule::kListFiles, Ints({c.location}));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].type, MacroModule::kFileList);
        dbgclient::PayloadReader reader(answers[0].payload);
        int32_t location = -1;
        std::string directory;
        int32_t count = -1;
        ASSERT_TRUE(reader.Int32(location));
        ASSERT_TRUE(reader.String(directory));
        ASSERT_TRUE(reader.Int32(count));
        // The location comes back as it was asked, also for the refused ones, so a reply can be
        // matched to its request.
        EXPECT_EQ(location, c.location);
        EXPECT_EQ(directory, c.directory);
        // A set, since the order in which a folder is walked is not fixed.
        std::set<std::string> paths;
        for (int32_t i = 0; i < count; ++i) {
            std::string path;
            ASSERT_TRUE(reader.String(path));
            // Relative to the location, whatever prefix the iterator gives.
            paths.insert(path.rfind("./", 0) == 0 ? path.substr(2) : path);
        }
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(MacroModuleTest, SelectingALocalMacroSendsItsTextOnRequest)
{
    const std::string text = "NEW_FRAME 99 1\nIET_KEY_PRESSED 204 none 0 0 0 9 0\n";
    mFolder.Write("home/keys.macro", text);
    EXPECT_TRUE(Ask(MacroModule::kSetRecorders,
                    Recorders({Description(true, false, zkf::FsLocation::Home, "keys.macro"),
                               Description(false, true, zkf::FsLocation::Home, "tool", "NEW_FRAME 99 2\n")}))
                    .empty());
    ASSERT_EQ(MacroModule::GetInstance()->GetRecorderCount(), 2u);

    // The first number is the recorder's index and the second asks for its text. With 0 as the
    // second the selection still changes, but nothing is sent, and kRequestText then fetches the
    // text of the current recorder.
    std::vector<dbgclient::Message> answers = Ask(MacroModule::kSelect, Ints({0, 1}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MacroModule::kText);
    EXPECT_EQ(Text(answers[0]), text);
    EXPECT_TRUE(Ask(MacroModule::kSelect, Ints({0, 0})).empty());
    answers = Ask(MacroModule::kRequestText);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Text(answers[0]), text);
    // The tool's own macro is not local: no text for it.
    EXPECT_TRUE(Ask(MacroModule::kSelect, Ints({1, 1})).empty());
    // Out of range, also as an unsigned number: no selection.
    EXPECT_TRUE(Ask(MacroModule::kSelect, Ints({-1, 1})).empty());
    // A bad index clears the selection and does not keep the recorder chosen before it. Read as
    // unsigned, -1 is 4294967295, which is out of range as well.
    EXPECT_EQ(MacroModule::GetInstance()->GetCurrentRecorder(), nullptr);
}

TEST_F(MacroModuleTest, RecordingStopsIntoTheLocalFile)
{
    // The file does not exist yet. The recorder is accepted all the same, and the file appears
    // when the recording stops.
    Ask(MacroModule::kSetRecorders, Recorders({Description(true, false, zkf::FsLocation::Home, "rec.macro")}));
    ASSERT_EQ(MacroModule::GetInstance()->GetRecorderCount(), 1u);
    Ask(MacroModule::kSelect, Ints({0, 0}));
    // Stop while idle does nothing.
    EXPECT_TRUE(Ask(MacroModule::kStop).empty());

    Ask(MacroModule::kRecord);
    ASSERT_TRUE(MacroModule::GetInstance()->GetCurrentRecorder()->IsRecording());
    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    key.mKeyCode = 9;
    mEvents.SendEvent(key);
    // Not an input event: not recorded.
    zkf::SystemEvent other;
    mEvents.SendEvent(other);
    // The recorder steps with the event manager, so a frame has to pass between the events and the
    // stop.
    Frame();
    const std::vector<dbgclient::Message> answers = Ask(MacroModule::kStop);
    ASSERT_EQ(answers.size(), 1u);
    const std::string text = Text(answers[0]);
    EXPECT_NE(text.find("IET_KEY_PRESSED 204"), std::string::npos) << text;
    EXPECT_EQ(text.find("AET_SYSTEM"), std::string::npos) << text;
    // The tool and the file get the same text, byte for byte.
    EXPECT_EQ(mFolder.Read("home/rec.macro"), text);
}

TEST_F(MacroModuleTest, PlaybackReportsProgressEveryFrameAndTheEndOnce)
{
    const std::string text =
        "NEW_FRAME 99 1\nIET_KEY_PRESSED 204 none 0 0 0 9 0\n"
        "NEW_FRAME 99 1\nIET_KEY_RELEASED 205 none 0 0 0 9 0\n"
        "NEW_FRAME 99 1\nIET_KEY_PRESSED 204 none 0 0 0 10 0\n";
    // The macro is not local, so playback uses the text sent here and needs no file.
    Ask(MacroModule::kSetRecorders, Recorders({Description(false, true, zkf::FsLocation::Home, "tool", text)}));
    Ask(MacroModule::kSelect, Ints({0, 0}));
    Ask(MacroModule::kPlay);
    std::vector<uint32_t> lines;
    int ends = 0;
    // The macro has three frames with one event each. Running 20 leaves many after its end, so a
    // repeated end message would be counted.
    for (int frame = 0; frame < 20; ++frame) {
        Frame();
        // Fence steps the host but not the event manager, so the macro moves on once per round of
        // this loop, in Frame.
        Fence();
        for (const dbgclient::Message& message : Drain()) {
            if (message.type == MacroModule::kPlaybackEnded)
                ++ends;
            if (message.type != MacroModule::kProgress)
                continue;
            dbgclient::PayloadReader reader(message.payload);
            int32_t line = 0;
            int32_t count = 0;
            ASSERT_TRUE(reader.Int32(line));
            ASSERT_TRUE(reader.Int32(count));
            EXPECT_GT(count, 0);
            lines.push_back(static_cast<uint32_t>(line));
        }
    }
    EXPECT_GE(lines.size(), 2u);
    // Sorted allows the same line twice in a row, and the check below it asks that playback moved
    // forward overall.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_LT(lines.front(), lines.back());
    EXPECT_EQ(ends, 1);
}

TEST_F(MacroModuleTest, RecorderListsAreReplacedAndBounded)
{
    Ask(MacroModule::kSetRecorders, Recorders({Description(false, true, zkf::FsLocation::Home, "one", "")}));
    // Selected so that emptying the list has to clear the current recorder too. Otherwise it would
    // point at one that no longer exists.
    Ask(MacroModule::kSelect, Ints({0, 0}));
    EXPECT_TRUE(Ask(MacroModule::kSetRecorders, Ints({0})).empty());
    EXPECT_EQ(MacroModule::GetInstance()->GetRecorderCount(), 0u);
    EXPECT_EQ(MacroModule::GetInstance()->GetCurrentRecorder(), nullptr);
    EXPECT_TRUE(Ask(MacroModule::kPlay).empty());

    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        size_t recorders;
        bool refused;
    };
    // The count is an upper limit: announcing 0x7FFFFFFF with one description gives one recorder,
    // because reading stops where the payload ends. Two dots are refused as a part of the path and
    // allowed inside a name such as "a..b.macro". A refusal ends the list but keeps what came
    // before it.
    const Case cases[] = {
        {"huge count, one description",
         Recorders({Description(false, true, zkf::FsLocation::Home, "x", "NEW_FRAME 99 1\n")}, 0x7FFFFFFF), 1, false},
        {"count beyond the descriptions", Recorders({Description(false, true, 0, "x", "")}, 3), 1, false},
        {"parent directory", Recorders({Description(true, false, zkf::FsLocation::Home, "../keys.macro")}), 0, true},
        {"parent directory inside", Recorders({Description(true, true, zkf::FsLocation::Data, "sub/../../k.macro")}), 0,
         true},
        {"absolute name", Recorders({Description(true, false, zkf::FsLocation::Data, "/etc/hostname")}), 0, true},
        {"temp location", Recorders({Description(true, false, zkf::FsLocation::Temp, "k.macro")}), 0, true},
        {"refused second stops the list",
         Recorders({Description(true, false, zkf::FsLocation::Home, "ok.macro"),
                    Description(true, false, zkf::FsLocation::Home, "../no.macro")}),
         1, true},
        {"dots in a name are fine", Recorders({Description(true, false, zkf::FsLocation::Home, "a..b.macro")}), 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so a refusal printed for an earlier payload is not taken for this
        // one's.
        mConsole.clear();
        Ask(MacroModule::kSetRecorders, c.payload);
        // The list is not emptied between cases. A case that expects 0 therefore also shows that
        // the old recorders are dropped even when the new list is refused.
        EXPECT_EQ(MacroModule::GetInstance()->GetRecorderCount(), c.recorders);
        EXPECT_EQ(mConsole.find("MACRO: refused") != std::string::npos, c.refused) << mConsole;
    }
}

TEST_F(MacroModuleTest, MacroWithAPathOutsideTheLocationIsNotWritten)
{
    Ask(MacroModule::kSetRecorders, Recorders({Description(true, true, zkf::FsLocation::Home, "set.macro", "A")}));
    Ask(MacroModule::kSelect, Ints({0, 0}));
    mConsole.clear();
    Ask(MacroModule::kSetMacro, Description(true, true, zkf::FsLocation::Home, "../escaped.macro", "B"));
    EXPECT_NE(mConsole.find("MACRO: refused"), std::string::npos);
    // The home folder lies directly inside the test's folder, so "../escaped.macro" would have
    // landed here. Reading a file that does not exist gives an empty string.
    EXPECT_EQ(mFolder.Read("escaped.macro"), "");
    // The same recorder still accepts a good name after the refusal, and the new text is on disk
    // as soon as the request has been handled.
    Ask(MacroModule::kSetMacro, Description(true, true, zkf::FsLocation::Home, "set.macro", "NEW_FRAME 99 3\n"));
    EXPECT_EQ(mFolder.Read("home/set.macro"), "NEW_FRAME 99 3\n");
}

TEST_F(MacroModuleTest, EntriesAndEventTypes)
{
    std::vector<dbgclient::Message> answers = Ask(MacroModule::kRequestEntries);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MacroModule::kEntries);
    // With no entries the reply is still sent, and it holds nothing but the count of zero.
    EXPECT_EQ(answers[0].payload, Ints({0}));

    answers = Ask(MacroModule::kRequestEventTypes);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, MacroModule::kEventTypes);
    dbgclient::PayloadReader reader(answers[0].payload);
    int32_t count = 0;
    ASSERT_TRUE(reader.Int32(count));
    ASSERT_GT(count, 0);
    bool sawKey = false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t id = 0;
        ASSERT_TRUE(reader.String(name));
        ASSERT_TRUE(reader.Int32(id));
        zkf::EventTypeInfo info;
        // Each pair is looked up in the event manager itself, so the list is checked against the
        // registered types and not against a copy kept in the test.
        ASSERT_TRUE(mEvents.GetEventTypeInfo(id, info));
        EXPECT_EQ(name, info.name);
        sawKey = sawKey || id == zkf::IET_KEY_PRESSED;
    }
    EXPECT_TRUE(sawKey);
    // Nothing may follow the last pair, which shows that the count agrees with the data.
    EXPECT_EQ(reader.Left(), 0u);
}

// The command-line client lists, hands over, selects and reads macros.
TEST(MacroCommandsTest, TheClientDrivesTheModule)
{
    // A plain test without the fixture, because each command connects by itself and the fixture's
    // client would already hold the connection. The folders and managers are therefore set up by
    // hand.
    zktest::TempFolder folder("zkf-macro-client");
    folder.MakeDir("data");
    folder.MakeDir("home");
    folder.Write("data/a.macro", "NEW_FRAME 99 1\n");
    folder.Write("home/keys.macro", "NEW_FRAME 99 4\n");
    folder.Write("saved.txt", "NEW_FRAME 99 5\n");
    zkf::Fs fs;
    fs.SetDataDir((folder / "data").c_str());
    fs.SetHomeDir((folder / "home").c_str());
    zkf::FileStreamManager streams;
    zkf::EventManager events;
    if (Host().FindModule("MACRO") != MacroModule::GetInstance())
        Host().RegisterModule(MacroModule::GetInstance());
    const std::string program =
        std::string(DBGCLIENT_PROGRAM) + " macro 127.0.0.1 " + std::to_string(Host().GetPort()) + " ";
    struct Case {
        std::string arguments;
        std::string printed;
    };
    // The cases build on one another, since the recorders and the selection stay in the module
    // after a client has left. "text" returns the macro picked by "select 1 0", and the last
    // "recorders" empties the list. "NEW_FRAME 99 4" with its newline makes the 15 bytes printed.
    const Case cases[] = {
        {"list 0", "files of location 0 in " + (folder / "data") + ": 1\n"},
        {"recorders file:1024:keys.macro save:1024:saved.macro:" + (folder / "saved.txt"), ""},
        {"select 0 1", "macro text, 15 bytes:\nNEW_FRAME 99 4\n"},
        {"select 1 0", ""},
        {"text", "macro text, 15 bytes:\nNEW_FRAME 99 5\n"},
        {"entries", "entries: 0\n"},
        {"select 0 0", ""},
        {"recorders", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        zktest::CommandOutcome outcome;
        // The command waits for the host's replies, so it runs on the worker while this thread
        // steps the frames that produce them.
        hosttest::PumpWhile([&] { outcome = zktest::RunCommand(program + c.arguments); });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        // Compares just the start of the output, so an empty expectation accepts any output and
        // relies on the exit code.
        EXPECT_EQ(outcome.output.substr(0, c.printed.size()), c.printed);
        // The host has to notice that this client has gone before the next command tries to
        // connect.
        hosttest::PumpUntilDisconnected();
    }
    EXPECT_EQ(MacroModule::GetInstance()->GetRecorderCount(), 0u);
}

}  // namespace
