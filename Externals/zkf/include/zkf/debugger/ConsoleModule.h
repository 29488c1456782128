#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "zkf/debugger/Module.h"

namespace zkf::debugger {

// "CONSOLE": console lines for the desktop tool, each with a category and a
// colour, queued from any thread and sent once per frame. Lines queued while
// no tool is connected are dropped. Every line is also a network event of
// type 1 (NetworkModule).
class ConsoleModule : public Module {
public:
    static constexpr uint32_t kDefaultColor = 0xFF000000u;
    // A formatted line is cut to this buffer (with its zero byte).
    static constexpr size_t kLineBufferSize = 1024;

    enum : int32_t { kLines = 0 };

    struct Line {
        std::string text;
        std::string category;
        uint32_t color;
        uint64_t timestamp;
    };

    // Creates the host if needed, then this module once; lives for the run.
    static ConsoleModule* GetInstance();
    ~ConsoleModule() override;

    // Queues `text` followed by "\n"; a null text sends what is queued.
    void Print(const char* text, const char* category = "", uint32_t color = kDefaultColor);
    void PrintV(const char* category, uint32_t color, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));
    void PrintV(const char* category, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    void PrintV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    void Printf(const char* category, uint32_t color, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // Named apart: as an overload of Printf, a call Printf("%s", text) would
    // take "%s" for the category.
    void PrintfIn(const char* category, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A line of only "\n", colour 0 and time 0, with no network event.
    void PrintMarker(const char* category);
    // Message 0 with every queued line, when there is one.
    void Flush();

    size_t GetQueuedCount() const;

    void Update() override { Flush(); }

private:
    ConsoleModule();
    void Queue(Line line);

    std::vector<Line> mLines;
};

// "NETWORK": traffic reports for the desktop tool, recorded from any thread
// while the tool has switched them on, sent once per frame. The tool's
// switch lasts until it switches off or goes.
class NetworkModule : public Module {
public:
    enum : int32_t { kEnable = 0, kEvents = 1 };
    // The event type of a console line.
    static constexpr uint32_t kConsoleLine = 1;

    // What a caller records; the data is copied.
    struct Request {
        uint32_t type = 0;
        int64_t value = 0;
        const char* text = "";
        const void* data = nullptr;
        size_t size = 0;
    };

    struct Event {
        uint32_t type;
        int64_t value;
        std::string text;
        uint64_t timestamp;
        std::vector<uint8_t> data;
    };

    static NetworkModule* GetInstance();
    ~NetworkModule() override;

    void AddEvent(const Request& request);
    // Message 1 with every recorded event, when there is one.
    void Flush();

    bool IsEnabled() const { return mEnabled.load(std::memory_order_relaxed); }
    size_t GetRecordedCount() const;

    void Update() override { Flush(); }
    void OnMessage(int32_t type, PacketReader& reader) override;
    void OnDisconnect() override;

private:
    NetworkModule();

    // Written by the tool's message on the main thread, read by every
    // recording thread.
    std::atomic<bool> mEnabled{false};
    std::vector<Event> mEvents;
};

}  // namespace zkf::debugger
