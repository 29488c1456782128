#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "zkwebtools/LockScope.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

// Listener lists per event id over one payload type (texts for the
// configuration facade, JSON values for the user profile). Listeners are
// called on the thread that dispatches, in the order they were added, and
// with no lock held, so a listener may add or remove listeners.
template <typename Payload>
class TolmarSimpleEventDispatcher {
public:
    using Callback = void (*)(void* userData, int32_t code, Payload payload);

    struct Event {
        int32_t id = 0;
        int32_t code = 0;
        Payload payload{};
    };

    struct Listener {
        Callback callback = nullptr;
        void* userData = nullptr;
        bool enabled = true;
    };

    TolmarSimpleEventDispatcher() = default;
    virtual ~TolmarSimpleEventDispatcher() = default;
    TolmarSimpleEventDispatcher(const TolmarSimpleEventDispatcher&) = delete;
    TolmarSimpleEventDispatcher& operator=(const TolmarSimpleEventDispatcher&) = delete;

    // Calls every enabled listener of the event's id with its user data, the
    // event's code and a copy of the payload. An id never seen gets an empty
    // list.
    virtual void Dispatch(Event event)
    {
        std::vector<Listener> listeners;
        {
            const zkwebtools::LockScope lock(&mListenerLock);
            listeners = mListeners[event.id];
        }
        for (const Listener& listener : listeners) {
            if (listener.enabled && listener.callback != nullptr) {
                listener.callback(listener.userData, event.code, event.payload);
            }
        }
    }

    void AddListener(int32_t id, Callback callback, void* userData, bool enabled = true)
    {
        const zkwebtools::LockScope lock(&mListenerLock);
        mListeners[id].push_back({callback, userData, enabled});
    }
    // Every record of the id with this callback and user data.
    void RemoveListener(int32_t id, Callback callback, void* userData)
    {
        const zkwebtools::LockScope lock(&mListenerLock);
        auto found = mListeners.find(id);
        if (found == mListeners.end()) {
            return;
        }
        std::vector<Listener>& list = found->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Listener& listener) {
                                      return listener.callback == callback && listener.userData == userData;
                                  }),
                   list.end());
    }
    void SetListenerEnabled(int32_t id, Callback callback, void* userData, bool enabled)
    {
        const zkwebtools::LockScope lock(&mListenerLock);
        auto found = mListeners.find(id);
        if (found == mListeners.end()) {
            return;
        }
        for (Listener& listener : found->second) {
            if (listener.callback == callback && listener.userData == userData) {
                listener.enabled = enabled;
            }
        }
    }

    // Whether the id has a list (an empty one included), and its length.
    bool HasListenerList(int32_t id)
    {
        const zkwebtools::LockScope lock(&mListenerLock);
        return mListeners.count(id) != 0;
    }
    size_t GetListenerCount(int32_t id)
    {
        const zkwebtools::LockScope lock(&mListenerLock);
        const auto found = mListeners.find(id);
        return found != mListeners.end() ? found->second.size() : 0;
    }

private:
    zkwebtools::Mutex mListenerLock;
    std::map<int32_t, std::vector<Listener>> mListeners;
};

}  // namespace tolmar
