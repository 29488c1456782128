// The profiler's XML profiles: what StopCapture with a path leaves in the
// home location.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FsTestDir.h"
#include "zkf/app/Properties.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debugger/Profiler.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/AssertRecorder.h"

namespace {

using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;
using zkf::debugger::ProfilerDescScope;
using zkf::debugger::ProfilerScope;

// Lives at namespace scope because the process-wide profiler keeps a pointer to it beyond any
// single test.
ProfilerCategory sExport("test/Export", true);

// Gives each test its own directory, file system, streams, property store and thread manager. The
// profiler is the process-wide instance, so whatever a test records there stays until TearDown
// clears it.
class ProfilerExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is made before the file system is pointed at it. The bare file names passed
        // to StopCapture then resolve to home/<name>, which is where ReadProfile looks.
        dir.MakeDir("home");
        fs.SetHomeDir((dir / "home").c_str());
        manager.Init();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test in the middle of its capture, but TearDown still runs.
        // Recording stops before the reset so that the next test finds no running capture and no
        // old frames.
        profiler->StopRecording();
        profiler->Reset();
        manager.Shutdown();
    }

    std::string ReadProfile(const char* name) const
    {
        // Binary mode keeps the line ends exactly as written. A file that cannot be opened yields
        // an empty string, which callers have to check for.
        std::ifstream in(dir / (std::string("home/") + name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Declared first and so destroyed last, after the members that work inside the directory.
    zkf::test::FsTestDir dir;
    zkf::Fs fs;
    zkf::FileStreamManager streams;
    // Constructing this store makes it the current Properties instance. The profile's properties
    // group shows what a test sets here.
    zkf::Properties properties;
    zkf::ThreadManager manager;
    Profiler* profiler = Profiler::GetInstance();
};

TEST_F(ProfilerExport, WritesTheFramesEscapedIntoTheHomeLocation)
{
    properties.SetProperty("test/name<kept>", "1/2 <b> & \"c\"");
    ASSERT_TRUE(profiler->StartCapture());
    {
        // As the first record of the first frame, outer supplies the zero of the time scale, so
        // its begin is written as 0. The second scope opens inside it and gets depth 1.
        ProfilerScope outer("a<b", nullptr, sExport);
        ProfilerDescScope inner(sExport, "load", "data/file.bin");
    }
    profiler->Update();
    {
        // Still open when the capture stops: end == begin.
        ProfilerScope open("still open", nullptr, sExport);
        // Closes the frame that holds the open scope and begins a third one. Without this call the
        // scope would sit in the frame that is dropped at the stop.
        profiler->Update();
        ASSERT_TRUE(profiler->StopCapture("profile.xml"));
    }
    EXPECT_EQ(profiler->GetFrameCount(), 0u);

    const std::string xml = ReadProfile("profile.xml");
    ASSERT_FALSE(xml.empty());
    // rfind with position 0 can match only at the very start, so this checks a prefix.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\"?>\n\n<profiler>\n  <group name=\"properties\">\n", 0), 0u);
    // The name as it is, the value escaped.
    EXPECT_NE(xml.find("    <string name=\"test/name<kept>\" value=\"1&#47;2 &lt;b&gt; &#38; &#34;c&#34;\"/>\n"),
              std::string::npos);
    // Unlike the property name above, an event's label is escaped even though it lands in a name
    // attribute.
    const std::string frame0 =
        "    <group name=\"frame\">\n"
        "      <group name=\"a&lt;b\">\n"
        "        <int name=\"begin\" value=\"0\"/>\n";
    EXPECT_NE(xml.find(frame0), std::string::npos);
    EXPECT_NE(xml.find("        <string name=\"desc\" value=\"data&#47;file.bin\"/>\n"), std::string::npos);
    EXPECT_NE(xml.find("        <int name=\"depth\" value=\"1\"/>\n"), std::string::npos);
    EXPECT_NE(xml.find("        <int name=\"timeevent\" value=\"0\"/>\n"), std::string::npos);
    // Two frames of the three records; the last one, open at the stop, is not
    // written.
    size_t frames = 0;
    for (size_t at = xml.find("<group name=\"frame\">"); at != std::string::npos;
         at = xml.find("<group name=\"frame\">", at + 1))
        ++frames;
    EXPECT_EQ(frames, 2u);
    const std::string tail = "    </group>\n  </group>\n</profiler>\n";
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
}

TEST_F(ProfilerExport, AnEmptyFirstFrameGivesAbsoluteTimes)
{
    ASSERT_TRUE(profiler->StartCapture());
    // Closes the first frame before anything is recorded in it, so there is no first event whose
    // begin could be subtracted from later times.
    profiler->Update();
    {
        ProfilerScope scope("late", nullptr, sExport);
    }
    // Read before StopCapture, which discards the frames along with their events.
    const int64_t begin = profiler->GetFrameEvents(1)->Get(0)->begin;
    profiler->Update();
    ASSERT_TRUE(profiler->StopCapture("absolute.xml"));
    const std::string xml = ReadProfile("absolute.xml");
    // The file holds the low 32 bits of the 64-bit time, read as signed: a begin of 3000000000
    // would appear as -1294967296.
    const std::string expected =
        "        <int name=\"begin\" value=\"" + std::to_string(int32_t(uint32_t(uint64_t(begin)))) + "\"/>\n";
    EXPECT_NE(xml.find(expected), std::string::npos) << xml;
}

TEST_F(ProfilerExport, NothingIsWrittenForOneFrameOrAFileThatCannotOpen)
{
    ASSERT_TRUE(profiler->StartCapture());
    {
        ProfilerScope scope("alone", nullptr, sExport);
    }
    // The only frame is still open at the stop, so nothing is left to write and the file is not
    // even created. The call succeeds all the same.
    ASSERT_TRUE(profiler->StopCapture("one.xml"));
    EXPECT_FALSE(std::ifstream(dir / "home/one.xml").good());

    ASSERT_TRUE(profiler->StartCapture());
    profiler->Update();
    // The result says whether a capture was running, not whether a file was written. It is true
    // here although the folder does not exist, and the frames are dropped as usual.
    ASSERT_TRUE(profiler->StopCapture("no/such/folder/p.xml"));
    EXPECT_EQ(profiler->GetFrameCount(), 0u);
    EXPECT_FALSE(profiler->StopCapture("nothing running.xml"));
}

TEST_F(ProfilerExport, XmllintAcceptsACaptureWithAsciiLabels)
{
    // The markup characters belong in the value only. Names are written as they are, and a raw <
    // inside an attribute is not well-formed XML.
    properties.SetProperty("test/quote", "say \"hi\" & <go>");
    ASSERT_TRUE(profiler->StartCapture());
    for (int frame = 0; frame < 3; ++frame) {
        ProfilerScope outer("[Test] outer <frame>", nullptr, sExport);
        ProfilerDescScope inner(sExport, "[Test] load", "a/b & \"c\".bin");
        // An instant event is written with timeevent 1, where the scopes get 0.
        profiler->AddInstantEvent(zkf::debugger::ProfilerEventDesc("marker", nullptr, false), sExport);
        profiler->Update();
    }
    ASSERT_TRUE(profiler->StopCapture("lint.xml"));
    const std::string path = dir / "home/lint.xml";
    ASSERT_TRUE(std::ifstream(path).good());
    EXPECT_NE(ReadProfile("lint.xml").find("<int name=\"timeevent\" value=\"1\"/>"), std::string::npos);
    // The quotes keep the path one shell word, and the redirection puts the parser's complaints in
    // the test output. The test needs xmllint on the search path; otherwise the exit status is not
    // 0.
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ProfilerEscape, ReplacesTheTableAndCutsAtTheBuffer)
{
    struct Case {
        std::string source;
        // Size of the whole buffer, terminator included: size 4 leaves room for three characters
        // of "abcdef".
        int32_t size;
        std::string expected;
        bool reported;
    };
    // In "ab<cd" with size 6, "ab" plus the four characters of &lt; plus the terminator would need
    // 7. Output ends at "ab", and the later c is not tried although it would fit.
    const Case cases[] = {
        {"plain", 64, "plain", false},
        {"<>\"&/", 64, "&lt;&gt;&#34;&#38;&#47;", false},
        {"\x80\xA0\xA3\xA5", 64, "&#128;&nbsp;&#163;&#165;", false},
        {"\xA4 other high bytes stay", 64, "\xA4 other high bytes stay", false},
        {"", 1, "", false},
        // The cut falls before a replacement that would not fit whole.
        {"ab<cd", 6, "ab", true},
        {"abcdef", 4, "abc", true},
        {std::string(2000, 'x'), 1024, std::string(1023, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 20));
        zktest::AssertRecorder reports;
        // The filler exposes a missing terminator, because the comparison would then run on into
        // the # characters.
        std::string out(size_t(c.size), '#');
        Profiler::EscapeXml(c.source.c_str(), out.data(), c.size);
        EXPECT_EQ(std::string(out.c_str()), c.expected);
        EXPECT_EQ(reports.Saw("dst <= outEnd"), c.reported);
    }
}

}  // namespace
