#pragma once

#include <cstdint>
#include <new>
#include <string>

namespace iap {

class EventHolder;

// A store service: accepts named requests, works on them and hands each
// finished one back as one "result" event (iap::ResultEvent) whose requester
// id is the one it was given. The controller calls every operation on its
// own thread.
class Service {
public:
    virtual ~Service();

    // Keeps the name the service was registered under and reads its own
    // keys from the settings (a JSON object). 0; 0x80000002 for a missing
    // argument, 0x80000003 when already initialised, or the service's code.
    virtual int32_t Initialize(const char* name, const char* settings) = 0;
    // Cancels what runs and returns to not initialised; the result is not
    // looked at.
    virtual int32_t Shutdown(int32_t reason) = 0;
    virtual bool IsInitialized() const = 0;
    // Keys the service knows; 0.
    virtual int32_t SetSetting(const std::string& key, const std::string& value) = 0;
    // Zero or positive with a non-zero request id written out when accepted,
    // negative otherwise.
    virtual int32_t ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                                   uint32_t& requestId) = 0;
    // 0; 0x80000002 for an unknown id; 0x80000003 when not initialised or
    // the request refuses.
    virtual int32_t CancelRequest(uint32_t requestId) = 0;
    // Depends on the name only.
    virtual bool IsRequestSupported(const char* requestName) const = 0;
    virtual bool HasRequest(uint32_t requestId) const = 0;
    virtual int32_t Update() = 0;
    virtual bool HasEvent() const = 0;
    // 0 with the oldest waiting event moved into `out`; 0x80000003 when not
    // initialised or none waits.
    virtual int32_t PopEvent(EventHolder& out) = 0;

    const std::string& GetName() const { return m_name; }

protected:
    Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::string m_name;
};

// Makes the instances of one service type.
class ServiceFactory {
public:
    // 0 with a new instance; 0x80000005 with null when it cannot be made.
    virtual int32_t Create(Service*& out) = 0;
    // Destroys a non-null instance and nulls the pointer; 0.
    virtual int32_t Destroy(Service*& service)
    {
        delete service;
        service = nullptr;
        return 0;
    }
    virtual ~ServiceFactory();
};

// The factory of a service type made with its default constructor.
template <typename S>
class ServiceFactoryOf : public ServiceFactory {
public:
    int32_t Create(Service*& out) override
    {
        out = new (std::nothrow) S();
        return out != nullptr ? 0 : static_cast<int32_t>(0x80000005u);
    }
};

}  // namespace iap
