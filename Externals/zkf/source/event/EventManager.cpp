/*
 * Delivers events to registered receivers, either at once through SendEvent or later through
 * PostEvent and the queue that DispatchEvents drains. Both ways copy the event by its registered
 * size and meet in Dispatch, which runs the preprocessing step and then offers the event to the
 * receivers in priority order until one consumes it. A type must therefore be registered before
 * its events are sent and before a serializer or receiver names it. A spin lock guards the tables,
 * the queue and the receiver list, and it is released before receivers and handlers are called, so
 * these may call back into the manager.
 */
#include "zkf/event/EventManager.h"

#include "zkf/core/Assert.h"
#include "zkf/core/SpinLock.h"
#include "zkf/core/StringUtils.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventPreprocessor.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>

namespace zkf {

namespace {

// Fixed report texts. Callers and tests match them word for word, so they
// keep the wording they were first written with, even where it quotes
// expressions this code does not contain.
constexpr char kUnregisteredTypeText[] = "it != mEventInfos.end()";
constexpr char kSerializerForUnregisteredTypeText[] = "!\"Can not add a serializer for an unregistred event.\"";

// Set by the first instance constructed while it is null, and cleared by that same instance.
EventManager* sEventManager = nullptr;
// One pointer for the whole process, not one per manager, and not owned here.
std::atomic<EventPreprocessor*> sDevicePreprocessor{nullptr};

// One queued event.
struct alignas(16) EventSlot {
    unsigned char bytes[CoreEvent::MAX_SIZE];

    // Views the raw bytes as an event. Registration refuses sizes of CoreEvent::MAX_SIZE and
    // above, so each registered type fits in a slot.
    CoreEvent& Event() { return *reinterpret_cast<CoreEvent*>(bytes); }
};

constexpr size_t kInitialQueueSlots = 64;

// A first-in first-out ring of slots; grows by doubling and never shrinks, so
// a steady frame rate of events allocates nothing.
class EventQueue {
public:
    EventQueue() : mSlots(kInitialQueueSlots) {}

    size_t Size() const { return mCount; }

    // The returned reference holds only until the next push, which may move the slots. PostEvent
    // therefore fills the slot before it gives up the lock.
    EventSlot& PushBack()
    {
        if (mCount == mSlots.size())
            Grow();
        // The free slot lies mCount places after the head and wraps around: with head 62, count 4
        // and 64 slots, it is (62 + 4) % 64 = 2.
        EventSlot& slot = mSlots[(mHead + mCount) % mSlots.size()];
        ++mCount;
        return slot;
    }

    void PopFront(EventSlot& out)
    {
        // Copies the event out, so its slot can be reused while the event is still being
        // dispatched. The caller must make sure that the queue is not empty.
        out = mSlots[mHead];
        mHead = (mHead + 1) % mSlots.size();
        --mCount;
    }

private:
    void Grow()
    {
        // Unrolls the ring while copying: the oldest event lands in slot 0, which is why the head
        // goes back to 0 afterwards. Without this the order would break at the old wrap point.
        std::vector<EventSlot> grown(mSlots.size() * 2);
        for (size_t i = 0; i < mCount; ++i)
            grown[i] = mSlots[(mHead + i) % mSlots.size()];
        mSlots.swap(grown);
        mHead = 0;
    }

    std::vector<EventSlot> mSlots;
    size_t mHead = 0;
    size_t mCount = 0;
};

}  // namespace

struct EventManager::ReceiverEntry {
    EventReceiver* receiver = nullptr;
    int32_t priority = 0;
    int32_t sequence = 0;
    std::vector<uint32_t> typeMask;  // bit per registration index; empty accepts all
    // Shared by every copy of the entry in older lists, so that removal stops
    // a dispatch that walks one of them.
    std::shared_ptr<std::atomic<bool>> registered;

    bool Accepts(int typeIndex) const
    {
        if (typeMask.empty())
            return true;
        // Index 70 is looked up in word 2, bit 6. A mask too short to have that word does not
        // contain the type.
        size_t word = static_cast<size_t>(typeIndex) / 32;
        return word < typeMask.size() && (typeMask[word] >> (typeIndex % 32) & 1u) != 0;
    }
};

struct EventManager::Impl {
    // Receiver lists are never changed once published: registration builds a
    // new list and swaps it in, and a dispatch walks the list it took when it
    // began.
    using ReceiverList = std::vector<ReceiverEntry>;

    mutable SpinLock lock;
    std::unique_ptr<EventSerializer> defaultSerializer;
    EventQueue queue;
    // Ordered by name, which is also the order GetUserTypes returns.
    std::map<std::string, int> eventTypes;  // user type names
    std::map<int, EventTypeInfo> eventInfos;
    std::shared_ptr<const ReceiverList> receivers = std::make_shared<const ReceiverList>();
    uint64_t receiversVersion = 0;  // changes whenever `receivers` is replaced
    // Type id to registration index and size, -1 when unregistered: the
    // per-event lookups of posting and dispatch stay off the maps.
    std::vector<int32_t> indexByType;
    std::vector<size_t> sizeByIndex;
    // Rises with each AddEventReceiver call and breaks ties between equal priorities.
    int32_t nextSequence = 0;
    int nextUserType = USER_EVENT_TYPE_BASE;
    std::vector<EventRecorder*> recorders;
    OrientationHandler orientationHandler = nullptr;
    void* orientationUser = nullptr;

    // Under the lock. -1 when the type is not registered.
    int FindTypeIndex(int type, size_t* size) const
    {
        // Ids outside the table were never registered; gaps inside it hold -1.
        if (type < 0 || static_cast<size_t>(type) >= indexByType.size())
            return -1;
        int index = indexByType[type];
        if (index >= 0 && size)
            *size = sizeByIndex[index];
        return index;
    }

    // Under the lock.
    void AddTypeInfo(int type, const std::string& name, size_t size)
    {
        EventTypeInfo& info = eventInfos[type];
        info.name = name;
        info.size = size;
        // Indices are dense and follow registration order, the third type getting 2. The index is
        // taken before the size is appended, so that it matches the position in sizeByIndex.
        info.index = static_cast<int>(sizeByIndex.size());
        if (indexByType.size() <= static_cast<size_t>(type))
            indexByType.resize(type + 1, -1);
        indexByType[type] = info.index;
        sizeByIndex.push_back(size);
    }

    void PublishReceivers(std::shared_ptr<const ReceiverList> list)
    {
        // The list and its version must change together under the lock: DispatchEvents compares
        // only the version and would otherwise go on using the old list.
        receivers = std::move(list);
        ++receiversVersion;
    }
};

EventManager::EventManager() : mImpl(std::make_unique<Impl>())
{
    // The report keeps the name the framework has always given this pointer.
    ZKF_ASSERT_MSG(sEventManager == 0, "%s", "sThis == 0");
    // A second instance stays unregistered; the first keeps serving.
    if (!sEventManager)
        sEventManager = this;

#define ZKF_REGISTER_FRAMEWORK_TYPE(name, id, shortName, registeredName, payload) \
    RegisterEventType(id, sizeof(payload), registeredName);
    // Has to run before AddSerializer below, which finds its types in the table filled here.
    ZKF_FRAMEWORK_EVENT_TYPES(ZKF_REGISTER_FRAMEWORK_TYPE)
#undef ZKF_REGISTER_FRAMEWORK_TYPE

    mImpl->defaultSerializer = std::make_unique<EventSerializer>();
    AddSerializer({AET_ORIENTATION, AET_SYSTEM, IET_MOUSE_BTN_DOWN, IET_MOUSE_BTN_UP, IET_MOUSE_MOVED, IET_MOUSE_WHEEL,
                   IET_KEY_PRESSED, IET_KEY_RELEASED, IET_TOUCHPAD_BEGAN, IET_TOUCHPAD_MOVED, IET_TOUCHPAD_ENDED,
                   IET_GAMEPAD_SENSOR_STICK_CHANGED, IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED,
                   IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED},
                  mImpl->defaultSerializer.get());
}

EventManager::~EventManager()
{
    // An instance that never became the registered one must not clear the pointer of the one that
    // did.
    if (sEventManager == this)
        sEventManager = nullptr;
}

EventManager* EventManager::GetInstance()
{
    return sEventManager;
}

void EventManager::RegisterEventType(int type, size_t size, const char* name)
{
    ZKF_ASSERT(size < CoreEvent::MAX_SIZE);
    ZKF_ASSERT(type >= 0 && type < USER_EVENT_TYPE_BASE);
    // Continuing with either would let a queue slot overflow or a framework
    // type take a user id.
    if (size >= CoreEvent::MAX_SIZE || type < 0 || type >= USER_EVENT_TYPE_BASE)
        return;

    // The id is part of the stored name, so types that share a name stay distinct: a null name
    // with type 200 gives "zkf::CoreEvent#200".
    char storedName[160];
    FormatString(storedName, sizeof(storedName), "%s#%d", name ? name : "zkf::CoreEvent", type);

    // Kept outside the block so that the assertion reports after the lock is released. On a
    // duplicate, the first registration stands.
    bool duplicate = false;
    {
        SpinLock::ScopedLock scoped(mImpl->lock);
        auto& infos = mImpl->eventInfos;
        duplicate = infos.find(type) != infos.end();
        if (!duplicate)
            mImpl->AddTypeInfo(type, storedName, size);
    }
    ZKF_ASSERT_MSG(!duplicate, "%s", "mEventInfos.find(type) == mEventInfos.end()");
}

int EventManager::RegisterUserEventType(int& type, const char* name, size_t size)
{
    ZKF_ASSERT(size < CoreEvent::MAX_SIZE);
    if (size >= CoreEvent::MAX_SIZE)
        return -1;
    // The caller's variable carries the id between calls: once it holds a user id, registering
    // again returns that id and changes nothing.
    if (type >= USER_EVENT_TYPE_BASE)
        return type;
    ZKF_ASSERT(type < 0);

    std::string eventName = name ? name : "";
    bool duplicate = false;
    int id = -1;
    {
        SpinLock::ScopedLock scoped(mImpl->lock);
        auto& types = mImpl->eventTypes;
        duplicate = types.find(eventName) != types.end();
        // The type travels in the event's 16-bit field.
        if (mImpl->nextUserType <= 0xFFFF) {
            // The last id handed out is 65535. After that id stays -1, and the caller's variable
            // is not written.
            id = mImpl->nextUserType++;
            types[eventName] = id;
            mImpl->AddTypeInfo(id, eventName, size);
        }
    }
    ZKF_ASSERT_MSG(id >= 0, "%s", "user event types exhausted");
    if (id < 0)
        return -1;
    ZKF_ASSERT_MSG(!duplicate, "%s", "mEventTypes.find(eventName) == mEventTypes.end()");
    type = id;
    return id;
}

// Registers a receiver or updates one already in the list. An update replaces its priority and
// types and gives it a new sequence number, so it moves behind the others of equal priority.
// Passing no types means that it accepts all of them.
void EventManager::AddEventReceiver(EventReceiver* receiver, int priority, const int* types, size_t typeCount)
{
    if (!receiver)
        return;
    SpinLock::ScopedLock scoped(mImpl->lock);
    // Works on a copy, because a dispatch may be walking the published list right now.
    auto list = std::make_shared<Impl::ReceiverList>(*mImpl->receivers);
    auto it =
        std::find_if(list->begin(), list->end(), [receiver](const ReceiverEntry& e) { return e.receiver == receiver; });
    if (it == list->end()) {
        list->emplace_back();
        it = list->end() - 1;
        it->receiver = receiver;
        // A fresh flag is made only for a new entry; an updated one keeps the flag that its copies
        // in older lists share.
        it->registered = std::make_shared<std::atomic<bool>>(true);
    }
    it->priority = priority;
    it->sequence = mImpl->nextSequence++;
    it->typeMask.clear();
    for (size_t i = 0; i < typeCount; ++i) {
        int index = mImpl->FindTypeIndex(types[i], nullptr);
        // An unregistered type has no bit; it cannot be dispatched anyway.
        if (index < 0)
            continue;
        size_t word = static_cast<size_t>(index) / 32;
        if (it->typeMask.size() <= word)
            it->typeMask.resize(word + 1, 0);
        // Sets the bit that Accepts tests: index 37 is bit 5 of word 1.
        it->typeMask[word] |= 1u << (index % 32);
    }
    // Higher priority comes first, then the earlier registration. Sequence numbers differ, so the
    // order is fully determined even though std::sort is not stable.
    std::sort(list->begin(), list->end(), [](const ReceiverEntry& a, const ReceiverEntry& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return a.sequence < b.sequence;
    });
    mImpl->PublishReceivers(std::move(list));
}

void EventManager::RemoveEventReceiver(EventReceiver* receiver)
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    const Impl::ReceiverList& current = *mImpl->receivers;
    auto it = std::find_if(current.begin(), current.end(),
                           [receiver](const ReceiverEntry& e) { return e.receiver == receiver; });
    if (it == current.end())
        return;
    // Publishing a new list does not reach a dispatch that holds an older one. Clearing the shared
    // flag does: Dispatch tests it before each entry and skips the removed receiver.
    it->registered->store(false, std::memory_order_release);
    auto list = std::make_shared<Impl::ReceiverList>();
    // The receiver was found, so the list has at least one entry and the subtraction cannot wrap.
    list->reserve(current.size() - 1);
    for (const ReceiverEntry& entry : current) {
        if (entry.receiver != receiver)
            list->push_back(entry);
    }
    // Comes last because current refers to the list that this call replaces.
    mImpl->PublishReceivers(std::move(list));
}

int EventManager::GetReceiverCount() const
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    return static_cast<int>(mImpl->receivers->size());
}

// Queues a copy and returns without calling a receiver. The result says only whether the type was
// registered, not whether a receiver consumed the event.
bool EventManager::PostEvent(const CoreEvent& event)
{
    bool registered = false;
    {
        SpinLock::ScopedLock scoped(mImpl->lock);
        size_t size = 0;
        registered = mImpl->FindTypeIndex(event.mType, &size) >= 0;
        if (registered) {
            EventSlot& slot = mImpl->queue.PushBack();
            std::memcpy(slot.bytes, &event, size);
            // Marks the queued copy; the caller's event stays unchanged.
            slot.Event().mFlags |= EVENT_FLAG_POSTED;
        }
    }
    // The type's size is unknown, so the event cannot be copied: it is dropped.
    ZKF_ASSERT_MSG(registered, "%s", kUnregisteredTypeText);
    return registered;
}

bool EventManager::SendEvent(const CoreEvent& event)
{
    // Receivers get this copy by non-const reference, so their changes do not reach the caller's
    // event. The result is true only if a receiver consumed it; an unregistered type or a veto
    // from preprocessing gives false.
    EventSlot copy;
    int index = -1;
    std::shared_ptr<const Impl::ReceiverList> receivers;
    {
        SpinLock::ScopedLock scoped(mImpl->lock);
        size_t size = 0;
        index = mImpl->FindTypeIndex(event.mType, &size);
        if (index >= 0) {
            std::memcpy(copy.bytes, &event, size);
            // Holding a reference keeps this list alive, even if a registration replaces it during
            // the dispatch.
            receivers = mImpl->receivers;
        }
    }
    ZKF_ASSERT_MSG(index >= 0, "%s", "mEventInfos.find(event.mType) != mEventInfos.end()");
    if (index < 0)
        return false;
    return Dispatch(copy.Event(), index, *receivers);
}

// Lets each recorder take its step first, so events posted there are delivered in this same call.
// The loop ends only when the queue is empty, which means that events posted by receivers along
// the way are delivered before it returns too.
void EventManager::DispatchEvents()
{
    // By index: a recorder's step may add or remove recorders.
    for (size_t i = 0; i < mImpl->recorders.size(); ++i)
        mImpl->recorders[i]->Update();

    EventSlot slot;
    // The list is taken again only when it changed, which keeps reference
    // counting out of the per-event path.
    std::shared_ptr<const Impl::ReceiverList> receivers;
    // The starting value does not matter, since the null list forces the first fetch.
    uint64_t version = 0;
    for (;;) {
        int index = -1;
        {
            SpinLock::ScopedLock scoped(mImpl->lock);
            if (mImpl->queue.Size() == 0)
                return;
            // The event is taken out under the lock but dispatched after its release, so a
            // receiver may post events or change registrations.
            mImpl->queue.PopFront(slot);
            index = mImpl->FindTypeIndex(slot.Event().mType, nullptr);
            if (!receivers || version != mImpl->receiversVersion) {
                receivers = mImpl->receivers;
                version = mImpl->receiversVersion;
            }
        }
        Dispatch(slot.Event(), index, *receivers);
    }
}

size_t EventManager::GetQueuedEventCount() const
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    return mImpl->queue.Size();
}

// Offers the event to one receiver after another and stops at the first that returns true; later
// ones do not see it. A false from preprocessing ends it before any receiver is asked.
bool EventManager::Dispatch(CoreEvent& event, int typeIndex, const std::vector<ReceiverEntry>& receivers)
{
    if (!PreprocessEvent(event))
        return false;

    for (const ReceiverEntry& entry : receivers) {
        // Tested right before use, since an earlier receiver in this same walk may have removed
        // this one.
        if (!entry.registered->load(std::memory_order_acquire))
            continue;
        if (!entry.receiver->IsEnabled() || !entry.Accepts(typeIndex))
            continue;
        if (entry.receiver->OnEvent(event))
            return true;
    }
    return false;
}

// Returns whether the event may go on to the receivers. Orientation events are put only to the
// orientation handler, other types only to the device preprocessor, and without either the event
// passes.
bool EventManager::PreprocessEvent(CoreEvent& event)
{
    if (event.mType == AET_ORIENTATION) {
        auto& orientation = static_cast<OrientationEvent&>(event);
        // Values outside 0 to 3 have no bit to hand over, so they go to the receivers without
        // asking the handler.
        if (orientation.mOrientation < 0 || orientation.mOrientation > 3)
            return true;
        OrientationHandler handler = nullptr;
        void* user = nullptr;
        {
            // Handler and user pointer are read together so that they belong to the same
            // SetOrientationHandler call. The handler itself runs without the lock.
            SpinLock::ScopedLock scoped(mImpl->lock);
            handler = mImpl->orientationHandler;
            user = mImpl->orientationUser;
        }
        // The handler receives a bit and not the number: orientations 0, 1, 2 and 3 become 1, 2, 4
        // and 8.
        return !handler || handler(1 << orientation.mOrientation, user);
    }
    EventPreprocessor* devices = sDevicePreprocessor.load(std::memory_order_acquire);
    return !devices || devices->Preprocess(event);
}

void EventManager::SetDevicePreprocessor(EventPreprocessor* preprocessor)
{
    // Pairs with the acquire load in PreprocessEvent, so a thread that sees the pointer also sees
    // what was written to the object before this call.
    sDevicePreprocessor.store(preprocessor, std::memory_order_release);
}

EventSerializer* EventManager::GetSerializer(int type) const
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    auto it = mImpl->eventInfos.find(type);
    // Null can mean two things: the type is not registered, or it has no serializer.
    return it == mImpl->eventInfos.end() ? nullptr : it->second.serializer;
}

// Stores the pointer without taking ownership, so the serializer must outlive its use here. An
// unregistered type is reported and skipped, and the rest of the list is still handled.
void EventManager::AddSerializer(const int* types, size_t typeCount, EventSerializer* serializer)
{
    for (size_t i = 0; i < typeCount; ++i) {
        bool found = false;
        {
            SpinLock::ScopedLock scoped(mImpl->lock);
            auto it = mImpl->eventInfos.find(types[i]);
            found = it != mImpl->eventInfos.end();
            if (found)
                it->second.serializer = serializer;
        }
        ZKF_ASSERT_MSG(found, "%s", kSerializerForUnregisteredTypeText);
    }
}

void EventManager::AddRecorder(EventRecorder* recorder)
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    // Adding a recorder twice has no effect, so each one gets a single step per DispatchEvents
    // call.
    if (std::find(mImpl->recorders.begin(), mImpl->recorders.end(), recorder) == mImpl->recorders.end())
        mImpl->recorders.push_back(recorder);
}

void EventManager::RemoveRecorder(EventRecorder* recorder)
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    auto& recorders = mImpl->recorders;
    recorders.erase(std::remove(recorders.begin(), recorders.end(), recorder), recorders.end());
}

bool EventManager::GetEventTypeInfo(int type, EventTypeInfo& out) const
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    auto it = mImpl->eventInfos.find(type);
    if (it == mImpl->eventInfos.end())
        return false;
    // Hands out a copy made under the lock, so the caller can read it freely afterwards. For an
    // unknown type the output is left untouched.
    out = it->second;
    return true;
}

int EventManager::GetUserTypeCount() const
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    return static_cast<int>(mImpl->eventTypes.size());
}

std::vector<std::pair<std::string, int>> EventManager::GetUserTypes() const
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    // Returns a snapshot; types registered later do not appear in it.
    return {mImpl->eventTypes.begin(), mImpl->eventTypes.end()};
}

void EventManager::SetOrientationHandler(OrientationHandler handler, void* user)
{
    SpinLock::ScopedLock scoped(mImpl->lock);
    // Both fields change under one lock, so an event never meets the new handler with the old user
    // pointer. A null handler lets orientation events pass.
    mImpl->orientationHandler = handler;
    mImpl->orientationUser = user;
}

}  // namespace zkf
