#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace iap {

// A record travelling between the services, the commands and the store. The
// type name tells the three kinds apart; a clone copies every field.
class Event {
public:
    virtual ~Event();
    virtual std::unique_ptr<Event> Clone() const = 0;
    virtual const char* GetType() const = 0;

protected:
    Event() = default;
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
};

// A finished command, for the party that started it.
class CommandResultEvent : public Event {
public:
    static constexpr const char* kType = "command_result";

    std::unique_ptr<Event> Clone() const override;
    const char* GetType() const override { return kType; }

    uint32_t m_id = 0;
    std::string m_receiver;
    // The JSON text of the command's final result record.
    std::string m_result;
    std::string m_data;
    // Carried and copied, never set or read.
    std::string m_extra;
};

// A finished service request.
class ResultEvent : public Event {
public:
    static constexpr const char* kType = "result";

    std::unique_ptr<Event> Clone() const override;
    const char* GetType() const override { return kType; }

    uint32_t m_requestId = 0;
    // The id the requester gave the service (a command's id).
    uint32_t m_requesterId = 0;
    // The JSON text of the request's result record ("iap_error", ...).
    std::string m_result;
    std::string m_data;
    std::string m_serviceName;
};

// A request to run a command, as the controller's ExecuteCommand takes it.
class CommandEvent : public Event {
public:
    static constexpr const char* kType = "command";

    std::unique_ptr<Event> Clone() const override;
    const char* GetType() const override { return kType; }

    std::string m_ruleSetName;
    std::string m_commandName;
    std::string m_data;
    std::string m_receiver;
};

// An empty event of the named type; null for a null or unknown name.
std::unique_ptr<Event> CreateEvent(const char* type);

// Owns at most one event. Copying clones the held event, so the queues of
// the controller and the services never share one.
class EventHolder {
public:
    EventHolder() = default;
    explicit EventHolder(std::unique_ptr<Event> event) : m_event(std::move(event)) {}
    EventHolder(const EventHolder& other);
    EventHolder& operator=(const EventHolder& other);
    EventHolder(EventHolder&&) noexcept = default;
    EventHolder& operator=(EventHolder&&) noexcept = default;
    ~EventHolder();

    void Swap(EventHolder& other) noexcept { m_event.swap(other.m_event); }
    // Destroys the held event and holds the given one (or none).
    void Reset(std::unique_ptr<Event> event = nullptr) { m_event = std::move(event); }

    bool IsEmpty() const { return m_event == nullptr; }
    Event* Get() const { return m_event.get(); }
    // The held event when it has that type, else null.
    template <typename T>
    T* GetAs() const
    {
        return IsOfType(T::kType) ? static_cast<T*>(m_event.get()) : nullptr;
    }

private:
    bool IsOfType(const char* type) const;

    std::unique_ptr<Event> m_event;
};

}  // namespace iap
