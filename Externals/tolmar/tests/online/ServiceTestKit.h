#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "OnlineServices.h"
#include "tolmar/BaseServiceManager.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/ServiceRequest.h"

namespace tolmar::test {

// The wall clock of the client under test: moved by hand only.
inline std::atomic<int64_t> gTestWallClockMs{1797228000000};
inline int64_t TestWallClock()
{
    return gTestWallClockMs.load();
}

// Points the client at the loopback services (their CA, fast threads, the
// hand-moved clock) for one test, and ends the shared HTTP manager after it.
class ServiceClientScope {
public:
    explicit ServiceClientScope(const OnlineServices& services)
    {
        ClientSettings settings;
        settings.bootstrapHost = "127.0.0.1";
        settings.bootstrapPort = services.BootstrapPort();
        settings.caBundlePath = services.CaPath();
        settings.updatePeriodMs = 2;
        settings.webUpdatePeriodMs = 2;
        SetClientSettings(settings);
        SetWallClock(&TestWallClock);
    }
    ~ServiceClientScope()
    {
        ReleaseWebTools();
        SetWallClock(nullptr);
        SetClientSettings(ClientSettings());
    }
    ServiceClientScope(const ServiceClientScope&) = delete;
    ServiceClientScope& operator=(const ServiceClientScope&) = delete;
};

// Runs a client's update over and over on a thread of its own, as the
// core's update thread does, until destroyed.
class UpdatePump {
public:
    explicit UpdatePump(BaseServiceManager& client)
        : mThread([this, &client] {
              while (!mStop.load()) {
                  client.Update();
                  std::this_thread::yield();
              }
          })
    {
    }
    ~UpdatePump()
    {
        mStop = true;
        mThread.join();
    }
    UpdatePump(const UpdatePump&) = delete;
    UpdatePump& operator=(const UpdatePump&) = delete;

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// A REST client of the loopback services with nothing of its own: it sends
// GETs to paths of its service address and counts the streaming hook.
class TestRestClient : public BaseServiceManager {
public:
    explicit TestRestClient(int32_t capacity = 1) : BaseServiceManager("game", capacity) {}

    ServiceRequest* Make(const std::string& path, int32_t code = 1)
    {
        auto* request = new ServiceRequest(nullptr);
        request->url = "https://" + GetServiceAddress() + path;
        request->requestCode = code;
        return request;
    }
    int32_t Get(const std::string& path, std::string& text, int32_t code = 1)
    {
        return SendCompleteRequestWithText(Make(path, code), text);
    }

    void OnStreamingUpdate(zkwebtools::UrlConnection& /*connection*/) override { ++streamingUpdates; }

    std::atomic<int32_t> streamingUpdates{0};
};

// Waits (yielding) until the condition holds.
inline void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition()) {
        std::this_thread::yield();
    }
}

}  // namespace tolmar::test
