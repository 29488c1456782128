/*
 * Feeds literal event streams to the parser and compares the events it queues and the lines it
 * logs with a table. Each stream is pushed twice, whole and then byte by byte, so a result that
 * depends on where the input is cut shows up as a difference. A recording sink must be installed
 * before the first push, because it only collects lines logged during its lifetime. The second
 * test overfills the queue and then checks what a reset forgets.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingLogSink.h"
#include "SseParser.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/SseEvent.h"

namespace {

using zkwebtools::SseEvent;
using zkwebtools::SseParser;

// Events as text, so a table can list them.
std::vector<std::string> PopAll(SseParser& parser)
{
    // Drains the queue: popping goes on until the parser has nothing left, so a second call on the
    // same parser would give an empty list.
    std::vector<std::string> events;
    SseEvent event;
    while (parser.PopEvent(&event)) {
        events.push_back(event.ToText());
    }
    return events;
}

// Puts the level's name before the text, so level 3 with "[sse] empty event ignored" reads "MINOR
// [sse] empty event ignored". The order of logging is kept, and the tables compare it.
std::vector<std::string> LogLines(const zkwebtools::test::RecordingLogSink& sink)
{
    std::vector<std::string> lines;
    for (const auto& line : sink.lines) {
        lines.push_back(std::string(zkwebtools::LogLevelName(line.level)) + " " + line.text);
    }
    return lines;
}

TEST(SseParserTest, StreamsGiveEventsAndLogLines)
{
    struct Case {
        std::string name;
        std::string stream;
        std::vector<std::string> events;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"data lines join", "data: a\ndata: b\n\n", {"data:a\nb\n"}, {}},
        {"CR LF ends",
         "data: a\r\ndata: b\r\n\r\nid: 1\r\ndata: c\r\n\r\n",
         // CR LF is one line end: no empty line between two fields.
         {"data:a\nb\n", "data:c\nid:1\n"},
         {}},
        {"mixed ends", "data: a\r\n\ndata: b\n\r", {"data:a\n", "data:b\n"}, {}},
        {"CR ends", "data: a\rdata: b\r\rdata: c\r\r", {"data:a\nb\n", "data:c\n"}, {}},
        {"type without data",
         "event: x\n\n",
         {},
         {"MINOR [sse] invalid event ignored: event:x\n", "MINOR [sse] invalid event ignored"}},
        {"every field, last type wins",
         "event: a\nevent: b\nid: 7\nretry: 3000\ndata: d\n\n",
         {"event:b\ndata:d\nid:7\nretry:3000\n"},
         {}},
        {"bad retry and unknown names",
         "retry: abc\nfoo: 1\ndata: d\n\n",
         {"data:d\n"},
         {"MINOR [sse] invalid event field ignored: retry:abc", "MINOR [sse] invalid event field ignored: foo:1"}},
        {"blanks after the colon", "data:  \t v \n\n", {"data:v \n"}, {}},
        {"a name alone", "data\n\n", {"data:\n"}, {}},
        // A comment is logged once, as information.
        {"comment", ": hello\ndata: d\n\n", {"data:d\n"}, {"INFO [sse] : hello"}},
        {"blank lines alone", "\n\n", {}, {"MINOR [sse] empty event ignored"}},
        {"unfinished event", "data: d\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, then one byte at a time: the same events and lines.
        for (const size_t piece : {c.stream.size(), size_t{1}}) {
            // Declared before the parser, so it is installed first and removed last. A new pair
            // for each piece size keeps events and lines of the first pass out of the second.
            zkwebtools::test::RecordingLogSink sink;
            SseParser parser;
            for (size_t at = 0; at < c.stream.size(); at += piece) {
                const std::string part = c.stream.substr(at, piece);
                EXPECT_EQ(parser.Push(reinterpret_cast<const uint8_t*>(part.data()), part.size()), 0);
            }
            EXPECT_EQ(PopAll(parser), c.events) << piece;
            EXPECT_EQ(LogLines(sink), c.log) << piece;
        }
    }
}

TEST(SseParserTest, QueueKeepsTheNewestEvents)
{
    zkwebtools::test::RecordingLogSink sink;
    SseParser parser;
    // Three events more than fit: 0, 1 and 2 are dropped with one log line each, so the oldest one
    // left holds "3".
    const size_t total = SseParser::kMaxQueuedEvents + 3;
    for (size_t i = 0; i < total; ++i) {
        const std::string event = "data: " + std::to_string(i) + "\n\n";
        parser.Push(reinterpret_cast<const uint8_t*>(event.data()), event.size());
    }
    EXPECT_EQ(parser.GetEventCount(), SseParser::kMaxQueuedEvents);
    EXPECT_EQ(sink.lines.size(), 3u);
    SseEvent event;
    ASSERT_TRUE(parser.PopEvent(&event));
    EXPECT_EQ(event.data, "3");
    // A null destination is refused even though events are still queued.
    EXPECT_FALSE(parser.PopEvent(nullptr));

    // A reset forgets queued events and a partial line.
    parser.Push(reinterpret_cast<const uint8_t*>("data: half"), 10);
    parser.Reset();
    // Had "data: half" survived the reset, the first line end would complete that field and the
    // second would queue an event, giving a count of 1.
    parser.Push(reinterpret_cast<const uint8_t*>("\n\n"), 2);
    EXPECT_EQ(parser.GetEventCount(), 0u);
    // A null pointer with a nonzero size is accepted as nothing to parse, not read.
    EXPECT_EQ(parser.Push(nullptr, 4), 0);
}

}  // namespace
