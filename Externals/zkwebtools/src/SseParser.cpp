/*
 * Turns the bytes of a server-sent event stream into queued SseEvent objects. Push feeds one byte
 * at a time, so a line or even a CR LF pair may be split between calls. Bytes gather in mLine,
 * finished lines become pending fields, and a blank line makes Dispatch build an event from them.
 * Only the queue is guarded by mEventMutex: events may be popped on another thread while Push
 * runs, but Push and Reset must not overlap.
 */
#include "SseParser.h"

#include <cstdlib>

#include "zkwebtools/LockScope.h"
#include "zkwebtools/Log.h"

namespace zkwebtools {

namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
// A CR LF pair: its line is finished already.
constexpr uint8_t kCrLf = 1;
// A CR that ended an event: an LF right after it belongs to it.
constexpr uint8_t kEventCr = 2;

bool IsLineEnd(uint8_t byte)
{
    return byte == kCr || byte == kLf;
}

// A decimal number after optional blanks, trailing text ignored.
bool ReadRetry(const std::string& value, int32_t* retry)
{
    const char* begin = value.c_str();
    char* end = nullptr;
    const long number = std::strtol(begin, &end, 10);
    // strtol leaves `end` at `begin` when it finds no number: "3000ms" gives 3000 and "abc" fails.
    if (end == begin || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    *retry = static_cast<int32_t>(number);
    return true;
}

}  // namespace

int32_t SseParser::Push(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; bytes != nullptr && i < count; ++i) {
        Feed(bytes[i]);
    }
    return 0;
}

// mLastBreak holds what the previous byte left behind: 0 for no break, a CR or LF whose line is
// still unfinished, or one of the two marks above. In "data:x" LF LF, the first LF is only
// remembered; the second calls Dispatch, which finishes the line and queues the event.
void SseParser::Feed(uint8_t byte)
{
    if (mLastBreak == kEventCr) {
        mLastBreak = 0;
        if (byte == kLf) {
            return;
        }
    }
    if (mLastBreak == 0) {
        if (IsLineEnd(byte)) {
            mLastBreak = byte;
        } else {
            mLine += static_cast<char>(byte);
        }
        return;
    }
    // A second line end right after the first one ends the event: LF LF,
    // LF CR, CR CR, CR LF LF, CR LF CR. CR LF is one line end.
    if (mLastBreak == kCr && byte == kLf) {
        FinishLine();
        mLastBreak = kCrLf;
        return;
    }
    if (IsLineEnd(byte)) {
        Dispatch();
        mLastBreak = byte == kCr ? kEventCr : 0;
        return;
    }
    if (mLastBreak == kCrLf) {
        mLastBreak = 0;
    } else {
        FinishLine();
    }
    mLine += static_cast<char>(byte);
}

void SseParser::FinishLine()
{
    // Happens when a single line end comes before the first text of a stream or an event.
    if (mLine.empty()) {
        Log(kLogMinor, "[sse] empty field ignored");
    } else {
        ParseField(mLine);
    }
    mLine.clear();
    mLastBreak = 0;
}

void SseParser::ParseField(const std::string& line)
{
    if (line[0] == ':') {
        // A comment: kept only in the log.
        Log(kLogInfo, "[sse] %s", line.c_str());
        return;
    }
    // Only the first colon splits, so "data: a:b" gives the name "data" and the value "a:b".
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        // A line without a colon is a field with an empty value, so a bare "data" line still
        // counts as data.
        mPendingFields.emplace_back(line, std::string());
        return;
    }
    size_t valueBegin = colon + 1;
    while (valueBegin < line.size() && (line[valueBegin] == ' ' || line[valueBegin] == '\t')) {
        ++valueBegin;
    }
    mPendingFields.emplace_back(line.substr(0, colon), line.substr(valueBegin));
}

void SseParser::Dispatch()
{
    // After CR LF the last line has already been parsed and mLine is empty; after a lone CR or LF
    // it is still waiting here.
    if (!mLine.empty()) {
        FinishLine();
    }
    mLine.clear();
    mLastBreak = 0;
    if (mPendingFields.empty()) {
        Log(kLogMinor, "[sse] empty event ignored");
        return;
    }
    SseEvent event;
    for (const auto& [name, value] : mPendingFields) {
        if (name == "event") {
            event.type = value;
            event.hasType = true;
        } else if (name == "data") {
            // Repeated data fields are joined by a line break, so "a" and "b" give two lines. For
            // the other fields the last valid value wins.
            event.data = event.hasData ? event.data + "\n" + value : value;
            event.hasData = true;
        } else if (name == "id") {
            event.id = value;
            event.hasId = true;
        } else if (name == "retry" && ReadRetry(value, &event.retry)) {
            event.hasRetry = true;
        } else {
            Log(kLogMinor, "[sse] invalid event field ignored: %s:%s", name.c_str(), value.c_str());
        }
    }
    // Cleared before the data check, so a rejected event leaves no fields behind for the next one.
    mPendingFields.clear();
    if (!event.hasData) {
        Log(kLogMinor, "[sse] invalid event ignored: %s", event.ToText().c_str());
        Log(kLogMinor, "[sse] invalid event ignored");
        return;
    }
    Enqueue(std::move(event));
}

void SseParser::Enqueue(SseEvent&& event)
{
    LockScope lock(&mEventMutex);
    // Keeps the queue bounded when events are not popped fast enough, at the price of losing the
    // oldest.
    if (mEvents.size() >= kMaxQueuedEvents) {
        Log(kLogMinor, "[sse] event queue full, oldest event dropped");
        mEvents.pop_front();
    }
    mEvents.push_back(std::move(event));
}

void SseParser::Reset()
{
    mPendingFields.clear();
    mLine.clear();
    mLastBreak = 0;
    LockScope lock(&mEventMutex);
    mEvents.clear();
}

bool SseParser::PopEvent(SseEvent* event)
{
    LockScope lock(&mEventMutex);
    if (event == nullptr || mEvents.empty()) {
        return false;
    }
    *event = std::move(mEvents.front());
    mEvents.pop_front();
    return true;
}

size_t SseParser::GetEventCount()
{
    LockScope lock(&mEventMutex);
    return mEvents.size();
}

}  // namespace zkwebtools
