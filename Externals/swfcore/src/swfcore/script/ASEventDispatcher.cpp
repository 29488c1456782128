/*
 * Keeps event listeners per type in two tables, one for capture and one for the other phases, and
 * delivers events to them. addEventListener holds each list sorted by priority. dispatchEvent
 * calls the list that fits the event's phase on this object, while dispatchEventWithPhases takes a
 * bubbling event through the capture listeners along the parent chain and then through the target
 * phase here. During garbage collection pushReferents marks what strong listeners refer to and
 * clearRefs nulls references to collected objects, so delivery has to cope with entries whose
 * function or bound object is gone.
 */
#include "swfcore/script/ASEventDispatcher.h"

#include <cstdio>
#include <new>

#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

constexpr const char* kPhaseNames[] = {"CAPTURE", "TARGET", "BUBBLING"};

// A method closure listens as its function bound to its receiver.
void resolve_listener(ASFunction* listener, ASFunction*& function, ASObject*& bound)
{
    if (auto* closure = as_cast<ASObject::kMethodClosureId, MethodClosure>(listener)) {
        function = closure->getFunction();
        bound = closure->getThisObject();
        return;
    }
    function = listener;
    bound = nullptr;
}

// Native listeners match by callback, so a second wrapper around the same callback finds the first
// one's entry. Other listeners need both the same function and the same bound object.
bool listener_matches(ListenerEntry& entry, ASFunction* listener, ASFunction* function, ASObject* bound)
{
    auto* native = as_cast<NativeListenerFunction::kListenerId, NativeListenerFunction>(listener);
    ASFunction* entryFunction = entry.function.get();
    if (native != nullptr) {
        auto* other = as_cast<NativeListenerFunction::kListenerId, NativeListenerFunction>(entryFunction);
        return other != nullptr && other->getEventCallback() == native->getEventCallback();
    }
    return entryFunction == function && entry.boundObject.get() == bound;
}

}  // namespace

Array<ListenerEntry>* ASEventDispatcher::findListeners(const String& type, bool useCapture) const
{
    // Table 0 holds capture listeners and table 1 the rest; adding and removing use the same
    // choice.
    const ListenerTable& table = mTables[useCapture ? 0 : 1];
    const int32_t index = table.find(type);
    return index >= 0 ? &table.entryAt(index).value : nullptr;
}

bool ASEventDispatcher::addEventListener(const String& type, ASFunction* listener, bool useCapture, int32_t priority,
                                         bool weak)
{
    if (listener == nullptr) {
        return false;
    }
    // Dropping an earlier registration first keeps a listener from being called twice and lets a
    // repeated add change its priority.
    removeEventListener(type, listener, useCapture);
    ListenerEntry entry;
    ASFunction* function = nullptr;
    ASObject* bound = nullptr;
    resolve_listener(listener, function, bound);
    entry.function = function;
    entry.boundObject = bound;
    entry.priority = priority;
    entry.weak = weak;

    Array<ListenerEntry>& list = *mTables[useCapture ? 0 : 1].findOrInsert(type);
    // The array is kept sorted, so appending behind the last entry of at
    // least this priority is the stable sort by priority.
    int32_t at = list.size();
    // Stepping back only over lower priorities puts equal ones in order of arrival: adding 3 to 5,
    // 3, 1 stops at index 2 and gives 5, 3, 3, 1.
    while (at > 0 && list[at - 1].priority < priority) {
        --at;
    }
    // This only grows the list by one; the loop then shifts the tail up and the entry is written
    // to its real place.
    list.push_back(entry);
    for (int32_t i = list.size() - 1; i > at; --i) {
        list[i] = list[i - 1];
    }
    list[at] = entry;

    // Tells the object that a listener for this type now exists; ASObject's own version of the
    // hook does nothing.
    onMemberSet(type, ASValue());
    return true;
}

void ASEventDispatcher::removeEventListener(const String& type, ASFunction* listener, bool useCapture)
{
    Array<ListenerEntry>& list = *mTables[useCapture ? 0 : 1].findOrInsert(type);
    ASFunction* function = nullptr;
    ASObject* bound = nullptr;
    resolve_listener(listener, function, bound);
    for (int32_t i = 0; i < list.size(); ++i) {
        if (listener_matches(list[i], listener, function, bound)) {
            // One removal is enough, since addEventListener leaves at most one match. The type
            // keeps its list even when that becomes empty, so lookups test the size too.
            list.removeAt(i);
            return;
        }
    }
}

bool ASEventDispatcher::hasEventListener(const String& type) const
{
    // Capture listeners are not counted here.
    const Array<ListenerEntry>* list = findListeners(type, false);
    return list != nullptr && list->size() > 0;
}

int32_t ASEventDispatcher::getListenerCount(const String& type, bool useCapture) const
{
    const Array<ListenerEntry>* list = findListeners(type, useCapture);
    return list != nullptr ? list->size() : 0;
}

void ASEventDispatcher::dispatchEvent(ASEvent* event)
{
    if (event == nullptr) {
        return;
    }
    const zkf::debugger::ProfilerCategory& category = get_profiler_category(SPC_EVENT_DISPATCH);
    char label[160] = "";
    if (category.IsEnabled()) {
        // An out-of-range phase falls back to 1, so the name array is never indexed outside its
        // three entries.
        const int32_t phase = event->phase >= 0 && event->phase <= 2 ? event->phase : 1;
        std::snprintf(label, sizeof(label), "Type: <b>%s</b>\nPhase: <b>%s</b>", event->getType().c_str(),
                      kPhaseNames[phase]);
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] dispatchEvent", label, category);

    // A target that is already set stays, so ancestors called in the capture phase still report
    // the object the event was sent to.
    if (event->target.get() == nullptr) {
        event->target = this;
    }
    Array<ListenerEntry>* list = findListeners(event->getType(), event->phase == ASEvent::kCapture);
    if (list == nullptr || list->size() == 0) {
        return;
    }
    // A listener may release the event or this dispatcher, and both are still used after the
    // calls.
    const StrongRef<ASEvent> keepEvent(event);
    const StrongRef<ASEventDispatcher> keepSelf(this);
    event->currentTarget = this;

    // Listeners may add or remove listeners; this delivery keeps the list
    // it started with.
    alignas(ListenerEntry) unsigned char storage[kInlineListeners * sizeof(ListenerEntry)];
    Array<ListenerEntry> snapshot(storage, kInlineListeners, Array<ListenerEntry>::kSpillToHeap);
    for (int32_t i = 0; i < list->size(); ++i) {
        snapshot.push_back((*list)[i]);
    }

    ASEnvironment env(getPlayer(), 4);
    const ASValue eventValue(static_cast<ASObject*>(event));
    for (ListenerEntry& entry : snapshot) {
        if (event->stoppedImmediately) {
            break;
        }
        ASObject* bound = entry.boundObject.get();
        ASFunction* function = entry.function.get();
        // A weak entry counts as dead once its bound object is gone, and clearRefs may have nulled
        // the function.
        if ((entry.weak && bound == nullptr) || function == nullptr) {
            continue;
        }
        // The event is the only argument, so its index is the stack size before the push. Cutting
        // back to it afterwards gives the next listener the same starting stack.
        const int32_t base = env.stackSize();
        env.push(eventValue);
        ASValue result;
        // Held while it runs: a listener may drop the last other reference.
        const StrongRef<ASFunction> keepFunction(function);
        call_function(result, function, &env, ASValue(bound), 1, base, "dispatchEvent");
        env.cutStack(base);
    }
    event->currentTarget = nullptr;
}

void ASEventDispatcher::dispatchEventWithPhases(ASEvent* event)
{
    if (event == nullptr) {
        return;
    }
    const StrongRef<ASEvent> keepEvent(event);
    event->phase = ASEvent::kCapture;
    event->target = this;

    alignas(
        StrongRef<ASEventDispatcher>) unsigned char storage[kInlineListeners * sizeof(StrongRef<ASEventDispatcher>)];
    // Strong references keep the collected ancestors alive even if a listener detaches one of them
    // from the tree.
    Array<StrongRef<ASEventDispatcher>> path(storage, kInlineListeners,
                                             Array<StrongRef<ASEventDispatcher>>::kSpillToHeap);
    // An object that is not a character starts the path at its parent, so its own capture
    // listeners are not run.
    ASEventDispatcher* object = is(kCharacterId) ? this : getEventParent();
    while (object != nullptr) {
        if (object->getListenerCount(event->getType(), true) > 0) {
            path.push_back(StrongRef<ASEventDispatcher>(object));
        }
        object = object->getEventParent();
    }
    // The path was filled from the inside out, so walking it backwards calls the outermost
    // ancestor first: child, panel, root is delivered as root, panel, child.
    for (int32_t i = path.size() - 1; i >= 0; --i) {
        if (!event->bubbles || event->stoppedImmediately) {
            return;
        }
        path[i]->dispatchEvent(event);
    }
    if (!event->bubbles) {
        return;
    }
    event->phase = ASEvent::kTarget;
    dispatchEvent(event);
}

void ASEventDispatcher::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    for (ListenerTable& table : mTables) {
        for (auto& typeEntry : table) {
            Array<ListenerEntry>& list = typeEntry.value;
            for (int32_t i = 0; i < list.size();) {
                ListenerEntry& entry = list[i];
                ASObject* bound = entry.boundObject.get();
                if (entry.weak) {
                    // A weak listener lives only as long as its bound object.
                    if (bound == nullptr) {
                        list.removeAt(i);
                        // The index stays put because the removal moved the next entry into this
                        // place.
                        continue;
                    }
                } else {
                    if (ASFunction* function = entry.function.get()) {
                        // Weak entries skip this, so being listed here does not keep their
                        // function or bound object alive.
                        player.pushMarked(function);
                    }
                    if (bound != nullptr) {
                        player.pushMarked(bound);
                    }
                }
                ++i;
            }
        }
    }
}

void ASEventDispatcher::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    for (ListenerTable& table : mTables) {
        for (auto& typeEntry : table) {
            for (ListenerEntry& entry : typeEntry.value) {
                ASFunction* function = entry.function.get();
                // The entry itself stays in the list with a null reference; a weak one without a
                // bound object is removed by the next pushReferents.
                if (function != nullptr && function->getMark() < mark) {
                    entry.function = nullptr;
                }
                ASObject* bound = entry.boundObject.get();
                if (bound != nullptr && bound->getMark() < mark) {
                    entry.boundObject = nullptr;
                }
            }
        }
    }
}

}  // namespace swfcore
