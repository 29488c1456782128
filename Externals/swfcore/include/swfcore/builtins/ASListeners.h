#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/WeakListenerList.h"

namespace swfcore {

struct FunctionCall;

// The `_listeners` object AsBroadcaster.initialize gives a broadcaster
// (class id 35): a weak list of listeners that scripts read like an array.
// Its length is the number of live listeners, and every member name reads
// the live listener at the name's atoi position (a name without digits
// reads the first), null when there is none; ordinary members are never
// read back. A broadcast asked for while one runs waits in a queue and runs
// when the current one ends, so broadcasts never nest.
class ASListeners : public ASObject {
public:
    static constexpr int32_t kListenersId = 35;

    explicit ASListeners(Player* player) : ASObject(player) {}

    bool is(int32_t classId) const override { return classId == kListenersId || ASObject::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool getMember(const String& name, ASValue& result) override;
    // The positions 0 to live listeners - 1.
    void enumerate(Array<ASValue>& names) override;
    void pushReferents(Player& player) override;
    void clearRefs(int32_t mark) override;

    WeakListenerList& list() { return mList; }
    bool isBroadcasting() const { return mBroadcasting; }
    // broadcastMessage(name, arguments...) as the call made it: each live
    // listener's member called name gets the arguments after the name.
    void broadcastMessage(const FunctionCall& call);

protected:
    ~ASListeners() override = default;

private:
    // The name, then the arguments, of one broadcast.
    using Message = Array<ASValue>;

    // Pushes values[first .. end) last to first and calls the listeners.
    void broadcastValues(ASEnvironment* env, const Message& values, int32_t first, int32_t end);

    WeakListenerList mList;
    bool mBroadcasting = false;
    Array<Message> mQueue;
};

}  // namespace swfcore
