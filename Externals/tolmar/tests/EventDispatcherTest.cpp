#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmar/TolmarSimpleEventDispatcher.h"

namespace {

using TextDispatcher = tolmar::TolmarSimpleEventDispatcher<std::string>;

struct DispatchLog {
    std::vector<std::string> calls;
    TextDispatcher* dispatcher = nullptr;
};

void FirstListener(void* user, int32_t code, std::string payload)
{
    static_cast<DispatchLog*>(user)->calls.push_back("first " + std::to_string(code) + " " + payload);
}

void SecondListener(void* user, int32_t code, std::string payload)
{
    static_cast<DispatchLog*>(user)->calls.push_back("second " + std::to_string(code) + " " + payload);
}

// Adds a listener while the dispatch runs: no lock may be held then, and
// the running dispatch works on its own copy of the list.
void GrowingListener(void* user, int32_t /*code*/, std::string /*payload*/)
{
    auto* log = static_cast<DispatchLog*>(user);
    log->calls.push_back("growing");
    log->dispatcher->AddListener(1, &FirstListener, log);
}

TEST(EventDispatcherTest, ListenersRunInOrderWhenEnabled)
{
    TextDispatcher dispatcher;
    DispatchLog log;
    log.dispatcher = &dispatcher;

    dispatcher.Dispatch({7, 1, "nobody"});
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(dispatcher.HasListenerList(7));
    EXPECT_EQ(dispatcher.GetListenerCount(7), 0u);

    dispatcher.AddListener(1, &SecondListener, &log);
    dispatcher.AddListener(1, &FirstListener, &log, false);
    dispatcher.AddListener(1, &GrowingListener, &log);
    dispatcher.AddListener(2, &FirstListener, &log);
    dispatcher.Dispatch({1, 4, "a"});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"second 4 a", "growing"}));

    log.calls.clear();
    dispatcher.SetListenerEnabled(1, &GrowingListener, &log, false);
    dispatcher.SetListenerEnabled(1, &FirstListener, &log, true);
    dispatcher.RemoveListener(1, &SecondListener, &log);
    dispatcher.Dispatch({1, 5, "b"});
    // The first listener was added twice: once disabled and enabled since,
    // once by the growing one.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first 5 b", "first 5 b"}));
    EXPECT_EQ(dispatcher.GetListenerCount(1), 3u);
}

}  // namespace
