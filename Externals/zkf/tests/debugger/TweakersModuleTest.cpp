// "TWEAKERS" and the tweakables' files against the test client over
// loopback. Frames are stepped on the test's thread; a COMMON identification
// request fences what the host sent before it.

#include "zkf/core/Console.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/Tweakable.h"
#include "zkf/debugger/TweakersModule.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/ConsoleCapture.h>
#include <zktest/RunProgram.h>
#include <zktest/TempFolder.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tweakersmoduletest {

using hosttest::Connect;
using hosttest::Host;
using hosttest::PumpUntilDisconnected;
using zkf::debugger::ObjectIds;
using zkf::debugger::Tweakable;
using zkf::debugger::TweakersModule;

using hosttest::Fence;
// Callers fence first, so that everything the host had already sent has arrived. The module name
// keeps messages of other modules out of the counts the tests assert.
std::vector<dbgclient::Message> Drain(dbgclient::Connection& client)
{
    return hosttest::Drain(client, "TWEAKERS");
}

// Sends to TWEAKERS and returns what it answered.
std::vector<dbgclient::Message> Ask(dbgclient::Connection& client, int32_t type, const std::vector<uint8_t>& payload)
{
    // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function. The
    // fence has to come before the drain: without it an empty result could just mean that the
    // answer was still on its way.
    EXPECT_TRUE(client.Send({"TWEAKERS", type, payload}));
    Fence(client);
    return Drain(client);
}

// A type 3 message taken apart. The document is the tweakable's XML text.
struct Announced {
    uint32_t id = 0;
    std::string name;
    std::string document;
};

// The payload is the id, the name as a string, then the document with no length of its own.
Announced DecodeAnnounce(const dbgclient::Message& message)
{
    Announced out;
    dbgclient::PayloadReader reader(message.payload);
    int32_t id = 0;
    reader.Int32(id);
    out.id = uint32_t(id);
    reader.String(out.name);
    // Left() is what the reader has not consumed, so the difference is where the document starts:
    // with 50 bytes in all and 30 left, it starts at byte 20.
    const size_t at = message.payload.size() - reader.Left();
    // Takes everything to the end, including a trailing zero byte, which PersistentValuesComeBack
    // checks for.
    out.document.assign(message.payload.begin() + long(at), message.payload.end());
    return out;
}

// Reads just the leading id, which is the whole payload of a type 4 removal.
uint32_t IdOf(const dbgclient::Message& message)
{
    dbgclient::PayloadReader reader(message.payload);
    int32_t id = 0;
    reader.Int32(id);
    return uint32_t(id);
}

// The text has neither a length nor a closing zero; it ends where the payload ends. This builds
// the type 2 requests and also the payload expected of a type 5 answer.
std::vector<uint8_t> IdAndText(uint32_t id, const std::string& text)
{
    return dbgclient::PayloadWriter().Int32(int32_t(id)).Bytes(text.data(), text.size()).Data();
}

// The variable is registered by the address of x, so a value set by the tool lands directly in the
// member.
struct Sample : Tweakable {
    explicit Sample(const char* name)
    {
        // Without a class name the tweakable is announced under its address, as
        // AnnouncesAndReportsRemovals checks.
        if (name)
            SetClassName(name);
        AddVariable("x", &x);
    }
    // Keeps one entry per call, so a test can tell one notification from several.
    void OnValueChanged(const char* name) override { changed.push_back(name); }
    int32_t x = 0;
    std::vector<std::string> changed;
};

class TweakersModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.MakeDir("home");
        home.MakeDir("data");
        fs.SetHomeDir((home / "home").c_str());
        fs.SetDataDir((home / "data").c_str());
        Connect(client);
        // Whatever earlier tests and the program left to announce.
        Ask(client, TweakersModule::kRequestAll, {});
    }
    void TearDown() override
    {
        // The host is shared by the tests, so it is stepped until it has noticed the close;
        // otherwise the next test would connect while this connection is still there.
        client.Close();
        PumpUntilDisconnected();
    }

    // Declared first, so the folder is made before the members that work on it and removed after
    // them.
    zktest::TempFolder home{"tweakers"};
    zkf::Fs fs;
    zkf::FileStreamManager manager;
    dbgclient::Connection client;
};

TEST_F(TweakersModuleTest, RegisteredWithTheHost)
{
    EXPECT_EQ(Host().FindModule("TWEAKERS"), TweakersModule::GetInstance());
}

// Request type 0 is answered with type 3 for each tweakable not yet announced on this connection
// and type 4 for each one destroyed since.
TEST_F(TweakersModuleTest, AnnouncesAndReportsRemovals)
{
    auto a = std::make_unique<Sample>("Alpha");
    auto b = std::make_unique<Sample>(nullptr);
    // SetUp already drained older announcements, so exactly these two are due.
    std::vector<dbgclient::Message> first = Ask(client, 0, {});
    ASSERT_EQ(first.size(), 2u);
    // A set, since the order of the announcements is not part of the check.
    std::set<std::string> names;
    for (const dbgclient::Message& message : first) {
        EXPECT_EQ(message.type, 3);
        const Announced announced = DecodeAnnounce(message);
        names.insert(announced.name);
        std::string xml;
        (announced.name == "Alpha" ? a.get() : static_cast<Tweakable*>(b.get()))->ToXml(xml);
        // A tweakable that has read no file is announced with its current XML, without a trailing
        // zero byte.
        EXPECT_EQ(announced.document, xml);
        EXPECT_EQ(ObjectIds::Find(announced.id), announced.name == "Alpha" ? static_cast<void*>(a.get()) : b.get());
    }
    char nameless[64];
    // "@0x" and at most 16 hex digits with the closing zero make 20 characters, well within the
    // buffer.
    std::snprintf(nameless, sizeof(nameless), "@0x%llx", static_cast<unsigned long long>(uintptr_t(b.get())));
    EXPECT_EQ(names, (std::set<std::string>{"Alpha", nameless}));

    // A second request sends nothing.
    EXPECT_TRUE(Ask(client, 0, {}).empty());

    // One destroyed while connected is reported; one made and destroyed
    // between two requests is only reported.
    const uint32_t idA = ObjectIds::GetId(a.get());
    // The id was taken before this line because the lookup goes by the object's address.
    a.reset();
    auto brief = std::make_unique<Sample>("Brief");
    const uint32_t idBrief = ObjectIds::GetId(brief.get());
    brief.reset();
    std::vector<dbgclient::Message> second = Ask(client, 0, {});
    ASSERT_EQ(second.size(), 2u);
    std::set<uint32_t> removed;
    for (const dbgclient::Message& message : second) {
        EXPECT_EQ(message.type, 4);
        EXPECT_EQ(message.payload.size(), 4u);
        removed.insert(IdOf(message));
    }
    EXPECT_EQ(removed, (std::set<uint32_t>{idA, idBrief}));

    // After a reconnection every live tweakable is announced again.
    client.Close();
    // The host must see the old connection end first, since what has been announced is remembered
    // per connection: the repeated request above sent nothing, but after reconnecting b must come
    // again.
    PumpUntilDisconnected();
    Connect(client);
    bool sawB = false;
    for (const dbgclient::Message& message : Ask(client, 0, {}))
        sawB = sawB || (message.type == 3 && DecodeAnnounce(message).id == ObjectIds::GetId(b.get()));
    EXPECT_TRUE(sawB);
}

TEST_F(TweakersModuleTest, ValuesAskedAndSet)
{
    Sample t("Setter");
    // Takes the announcement out of the way, so the next answer holds the values message alone.
    Ask(client, 0, {});
    const uint32_t id = ObjectIds::GetId(&t);
    // Changed behind the module's back: the answer must be built from the live value, not from the
    // announced text.
    t.x = 3;
    std::vector<dbgclient::Message> values = Ask(client, 1, dbgclient::PayloadWriter().Int32(int32_t(id)).Data());
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].type, 5);
    std::string xml;
    t.ToXml(xml);
    EXPECT_EQ(values[0].payload, IdAndText(id, xml));

    // A set has no answer, but the fence inside Ask also guarantees that it has been applied
    // before t.x is read.
    EXPECT_TRUE(Ask(client, 2, IdAndText(id, "<attributes ><int name=\"x\" value=\"7\" /></attributes>")).empty());
    EXPECT_EQ(t.x, 7);
    EXPECT_EQ(t.changed, std::vector<std::string>{"x"});
    // Not persistent: no file.
    EXPECT_FALSE(home.Has("home/Setter.xml"));

    // NotifyChanged sends the values.
    t.x = 9;
    // This message is sent without a request, hence the bare fence and drain instead of Ask.
    t.NotifyChanged();
    Fence(client);
    values = Drain(client);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NE(std::string(values[0].payload.begin(), values[0].payload.end()).find("value=\"9\""), std::string::npos);
}

// Neither reading nor setting may answer or crash when the id does not lead to a live tweakable.
TEST_F(TweakersModuleTest, UnknownIdsAreIgnored)
{
    auto gone = std::make_unique<Sample>("Gone");
    const uint32_t goneId = ObjectIds::GetId(gone.get());
    gone.reset();
    int other = 0;
    // This id does resolve to an object, but to a plain int, so finding the id is not enough to
    // treat it as a tweakable.
    const uint32_t notATweakable = ObjectIds::GetId(&other);
    // The last id travels as the signed value -16.
    for (uint32_t id : {goneId, notATweakable, 0u, 0xFFFFFFF0u}) {
        EXPECT_TRUE(Ask(client, 1, dbgclient::PayloadWriter().Int32(int32_t(id)).Data()).empty()) << id;
        EXPECT_TRUE(Ask(client, 2, IdAndText(id, "<attributes />")).empty()) << id;
    }
    // The int lives on the stack, so its id must not outlast the test and be tied to whatever uses
    // that address next.
    ObjectIds::Forget(&other);
    // A payload cut short reads as id 0.
    EXPECT_TRUE(Ask(client, 1, {1, 2}).empty());
}

TEST_F(TweakersModuleTest, PersistentValuesComeBack)
{
    home.Write("home/Kept.xml", "<attributes ><int name=\"x\" value=\"12\" /></attributes>\n");
    {
        Sample t("Kept");
        // Reads Kept.xml from the home folder, named after the class name; the file therefore has
        // to be written before this call.
        t.EnablePersistence();
        EXPECT_EQ(t.x, 12);
        // The text read goes to the tool, and is what announces it, with the
        // zero byte it was kept with.
        Fence(client);
        std::vector<dbgclient::Message> sent = Drain(client);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, 5);
        EXPECT_EQ(sent[0].payload, IdAndText(ObjectIds::GetId(&t), home.Read("home/Kept.xml")));
        std::vector<dbgclient::Message> announced = Ask(client, 0, {});
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(DecodeAnnounce(announced[0]).document, home.Read("home/Kept.xml") + std::string(1, '\0'));

        // The tool's change is saved.
        Ask(client, 2, IdAndText(ObjectIds::GetId(&t), "<attributes ><int name=\"x\" value=\"13\" /></attributes>"));
        EXPECT_EQ(t.x, 13);
        std::string xml;
        t.ToXml(xml);
        EXPECT_EQ(home.Read("home/Kept.xml"), xml);
        EXPECT_FALSE(home.Has("home/Kept.xml.tmp"));
    }
    // The first object is gone and x starts at 0, so 13 can only come from the saved file.
    Sample again("Kept");
    again.EnablePersistence();
    EXPECT_EQ(again.x, 13);
}

TEST_F(TweakersModuleTest, FailedSaveKeepsThePreviousFile)
{
    const std::string before = "<attributes ><int name=\"x\" value=\"1\" /></attributes>\n";
    home.Write("home/Fragile.xml", before);
    Sample t("Fragile");
    t.EnablePersistence();
    t.x = 2;
    zktest::ConsoleCapture console;
    // Ten bytes are fewer than the document needs, so the save breaks off partway. The limit is
    // static and must be lifted again before SaveTo below, which would fail too.
    Tweakable::SetSaveWriteLimit(10);
    t.Save();
    Tweakable::SetSaveWriteLimit(-1);
    EXPECT_EQ(home.Read("home/Fragile.xml"), before);
    EXPECT_FALSE(home.Has("home/Fragile.xml.tmp"));
    EXPECT_TRUE(console.Has("Fragile.xml")) << console.text;

    // SaveTo writes the data location the same way.
    t.SaveTo("copy.xml");
    std::string xml;
    t.ToXml(xml);
    EXPECT_EQ(home.Read("data/copy.xml"), xml);
    // Cleared so that the 2 expected below can only come from the copy.
    t.x = 0;
    t.LoadFrom("copy.xml");
    EXPECT_EQ(t.x, 2);
}

// The command-line client lists, reads and sets a tweakable, by id or name.
TEST(TweakersCommandLine, ListGetAndSet)
{
    Sample t("Cli Sample");
    const std::string address = "127.0.0.1 " + std::to_string(Host().GetPort());
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " tweak " + address + " ";
    // The command needs the host's answers to finish, so frames are stepped while it runs, and
    // then until its connection is gone, so that the runs do not overlap.
    const auto run = [&](const std::string& arguments) {
        zktest::CommandOutcome outcome;
        hosttest::PumpWhile([&] { outcome = zktest::RunCommand(program + arguments); });
        PumpUntilDisconnected();
        return outcome;
    };
    const std::string id = std::to_string(ObjectIds::GetId(&t));

    const zktest::CommandOutcome list = run("list");
    EXPECT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find(id + "\tCli Sample\n"), std::string::npos) << list.output;

    t.x = 5;
    const zktest::CommandOutcome get = run("get " + id);
    EXPECT_EQ(get.exitCode, 0) << get.output;
    EXPECT_NE(get.output.find("<int name=\"x\" value=\"5\" "), std::string::npos) << get.output;

    // Single quotes keep the space in the name and the double quotes of the XML intact as single
    // arguments.
    const zktest::CommandOutcome set =
        run("set 'Cli Sample' '<attributes ><int name=\"x\" value=\"7\" /></attributes>'");
    EXPECT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(t.x, 7);

    // An unknown name only has to fail, while an unknown subcommand has the exit code 2.
    EXPECT_NE(run("get 'No Such'").exitCode, 0);
    EXPECT_EQ(run("frob").exitCode, 2);
}

}  // namespace tweakersmoduletest
