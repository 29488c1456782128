#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zkf {

struct CoreEvent;
class EventPreprocessor;
class EventReceiver;
class EventRecorder;
class EventSerializer;

// What the manager knows of a registered event type.
struct EventTypeInfo {
    std::string name;  // framework types: "<name>#<id>"; user types: the plain name
    size_t size = 0;   // bytes copied when the event is queued
    int index = -1;    // registration index, the bit of the receivers' type masks
    EventSerializer* serializer = nullptr;
};

// The registry of event types, the priority-ordered receivers, and the queue
// of posted events emptied once per frame. Exists once; the framework globals
// own it and forward to GetInstance.
//
// Threads: PostEvent and SendEvent may be called from any thread; the rest
// runs on the main thread. Receivers run without the manager's lock held, so
// they may post, send, register and unregister (themselves or others) from
// OnEvent. A receiver removed during a dispatch is not called afterwards by
// that dispatch; one added during a dispatch is first called by the next.
class EventManager {
public:
    EventManager();
    virtual ~EventManager();

    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    static EventManager* GetInstance();

    // Framework types (0 to 999). A size of CoreEvent::MAX_SIZE or more, a type
    // out of range or a duplicate is reported and not registered.
    void RegisterEventType(int type, size_t size, const char* name = nullptr);

    // Registers a user type once per caller variable: when `type` already holds
    // a user id it is returned unchanged; otherwise the next id from 1000 is
    // stored into it and returned. -1 when the size is too large.
    int RegisterUserEventType(int& type, const char* name, size_t size);
    template <typename Event>
    int RegisterUserEventType(int& type, const char* name)
    {
        return RegisterUserEventType(type, name, sizeof(Event));
    }

    // Higher priorities are called first, equal ones in the order they were
    // (re)added. An empty type list accepts every type.
    void AddEventReceiver(EventReceiver* receiver, int priority, const int* types, size_t typeCount);
    void AddEventReceiver(EventReceiver* receiver, int priority, std::initializer_list<int> types = {})
    {
        AddEventReceiver(receiver, priority, types.begin(), types.size());
    }
    void RemoveEventReceiver(EventReceiver* receiver);
    int GetReceiverCount() const;

    // Queues a copy (the registered size of its type) for the next
    // DispatchEvents. False when the type is not registered.
    bool PostEvent(const CoreEvent& event);
    // Dispatches a copy of the event now, on the calling thread. True when a
    // receiver consumed it.
    bool SendEvent(const CoreEvent& event);
    // Once per frame: steps the recorders, then dispatches the queue until it
    // is empty, events posted meanwhile included.
    void DispatchEvents();
    size_t GetQueuedEventCount() const;

    EventSerializer* GetSerializer(int type) const;
    void AddSerializer(const int* types, size_t typeCount, EventSerializer* serializer);
    void AddSerializer(std::initializer_list<int> types, EventSerializer* serializer)
    {
        AddSerializer(types.begin(), types.size(), serializer);
    }

    void AddRecorder(EventRecorder* recorder);
    void RemoveRecorder(EventRecorder* recorder);

    // False when the type is not registered.
    bool GetEventTypeInfo(int type, EventTypeInfo& out) const;
    int GetUserTypeCount() const;
    // User type names with their ids, in name order.
    std::vector<std::pair<std::string, int>> GetUserTypes() const;

    // Applies an orientation (bits 1, 2, 4, 8); false refuses it and drops
    // the orientation event. The application installs it; without one the
    // event passes unchanged.
    using OrientationHandler = bool (*)(int orientation, void* user);
    void SetOrientationHandler(OrientationHandler handler, void* user);

    // The preprocessor that applies input events to their devices (null:
    // none). Process-wide rather than per manager, because the input manager
    // that installs it is made before the event manager.
    static void SetDevicePreprocessor(EventPreprocessor* preprocessor);

protected:
    // Runs before the receivers see an event; false drops it. Input events
    // are applied to their source device here, through the installed device
    // preprocessor.
    virtual bool PreprocessEvent(CoreEvent& event);

private:
    struct Impl;
    struct ReceiverEntry;

    // Walks the receiver list taken when the dispatch began.
    bool Dispatch(CoreEvent& event, int typeIndex, const std::vector<ReceiverEntry>& receivers);

    std::unique_ptr<Impl> mImpl;
};

}  // namespace zkf
