#pragma once

#include <cstdint>

#include "swfcore/script/ASObject.h"
#include "swfcore/script/ListenerTable.h"

namespace swfcore {

class ASEvent;
class ASFunction;
class String;

// The base of every AS3 object that holds event listeners (class id 57):
// one table for capture listeners and one for the target and bubbling
// phases. Listeners are held weakly; marking keeps the non-weak ones alive.
class ASEventDispatcher : public ASObject {
public:
    static constexpr int32_t kDispatcherId = 57;
    // Capture paths and delivery snapshots up to this size stay on the stack.
    static constexpr int32_t kInlineListeners = 32;

    explicit ASEventDispatcher(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kDispatcherId || ASObject::is(classId); }
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;

    // Delivers the event to this object's listeners of its current phase.
    virtual void dispatchEvent(ASEvent* event);
    // Capture from the outermost ancestor down, then the target phase (and,
    // for display objects, bubbling), with this object as the target.
    void dispatchEventWithPhases(ASEvent* event);

    // Replaces an equal listener, which moves behind the others of its
    // priority. A null listener is refused (false): delivery expects every
    // entry to have a function.
    bool addEventListener(const String& type, ASFunction* listener, bool useCapture, int32_t priority, bool weak);
    // Removes the first matching entry. Native listeners match by callback
    // alone, others by function and bound object.
    void removeEventListener(const String& type, ASFunction* listener, bool useCapture);
    // Capture listeners do not count.
    bool hasEventListener(const String& type) const;
    // True once either table holds any type.
    bool hasListeners() const { return mTables[0].count() > 0 || mTables[1].count() > 0; }
    int32_t getListenerCount(const String& type, bool useCapture) const;
    // The capture (0) or the target-and-bubbling (1) table, for the
    // developer tools' walks.
    const ListenerTable& getListenerTable(int32_t which) const { return mTables[which != 0 ? 1 : 0]; }

    // The object above this one on the display tree, or null.
    virtual ASEventDispatcher* getEventParent() { return nullptr; }

protected:
    ~ASEventDispatcher() override = default;

private:
    Array<ListenerEntry>* findListeners(const String& type, bool useCapture) const;

    // Index 0 capture, 1 target and bubbling; neither allocates until used.
    ListenerTable mTables[2];
};

}  // namespace swfcore
