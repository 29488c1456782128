/*
 * Creates and copies events through the Event base class. Each Clone passes its own static type to
 * one template, so a new event type needs its own Clone and a branch in CreateEvent. Allocation
 * does not throw: null means an unknown type or no memory. EventHolder owns its event and copies
 * it deeply.
 */
#include "iap/Event.h"

#include <cstring>
#include <new>

namespace iap {

namespace {

template <typename T>
std::unique_ptr<Event> CloneEventOf(const T& event)
{
    return std::unique_ptr<Event>(new (std::nothrow) T(event));
}

template <typename T>
std::unique_ptr<Event> MakeEventOf()
{
    return std::unique_ptr<Event>(new (std::nothrow) T());
}

}  // namespace

Event::~Event() = default;

std::unique_ptr<Event> CommandResultEvent::Clone() const
{
    return CloneEventOf(*this);
}

std::unique_ptr<Event> ResultEvent::Clone() const
{
    return CloneEventOf(*this);
}

std::unique_ptr<Event> CommandEvent::Clone() const
{
    return CloneEventOf(*this);
}

std::unique_ptr<Event> CreateEvent(const char* type)
{
    if (type == nullptr) {
        return nullptr;
    }
    if (std::strcmp(type, ResultEvent::kType) == 0) {
        return MakeEventOf<ResultEvent>();
    }
    if (std::strcmp(type, CommandEvent::kType) == 0) {
        return MakeEventOf<CommandEvent>();
    }
    if (std::strcmp(type, CommandResultEvent::kType) == 0) {
        return MakeEventOf<CommandResultEvent>();
    }
    return nullptr;
}

EventHolder::EventHolder(const EventHolder& other) : m_event(other.m_event ? other.m_event->Clone() : nullptr) {}

EventHolder& EventHolder::operator=(const EventHolder& other)
{
    // Self-assignment keeps the event and saves a clone. Otherwise the old event is replaced, even
    // by null when cloning fails.
    if (this != &other) {
        m_event = other.m_event ? other.m_event->Clone() : nullptr;
    }
    return *this;
}

EventHolder::~EventHolder() = default;

bool EventHolder::IsOfType(const char* type) const
{
    // An empty holder matches no type. With an event held, type must not be null, since strcmp
    // reads it.
    return m_event != nullptr && std::strcmp(m_event->GetType(), type) == 0;
}

}  // namespace iap
