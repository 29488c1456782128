/*
 * Implements a listener list that scripts can read like an array and use to broadcast a message by
 * name. A broadcast puts its arguments on the environment's stack and lets the list call its
 * listeners; one started while another is running is queued and delivered afterwards, in order of
 * arrival. Queued values take part in garbage collection through pushReferents and clearRefs.
 */
#include "swfcore/builtins/ASListeners.h"

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

constexpr int32_t kListenersLengthMember = 47;

// The empty text is static because a reference to it is returned.
const String& listeners_message_name(const ASValue& value)
{
    static const String empty;
    return value.isString() ? value.getStringRef() : empty;
}

}  // namespace

bool ASListeners::getStandardMember(int32_t index, ASValue& result)
{
    if (index != kListenersLengthMember) {
        return ASObject::getStandardMember(index, result);
    }
    result.setNumber(mList.liveCount());
    return true;
}

// Reports success for any name, so a lookup that finds no live listener does not fall through to
// other members.
bool ASListeners::getMember(const String& name, ASValue& result)
{
    result.setObject(mList.getLive(name));
    return true;
}

void ASListeners::enumerate(Array<ASValue>& names)
{
    const int32_t count = mList.liveCount();
    for (int32_t i = 0; i < count; ++i) {
        names.push_back(ASValue(double(i)));
    }
}

void ASListeners::pushReferents(Player& player)
{
    ASObject::pushReferents(player);
    for (const Message& message : mQueue) {
        for (const ASValue& value : message) {
            if (ASObject* object = value.toObject()) {
                player.pushMarked(object);
            }
        }
    }
}

void ASListeners::clearRefs(int32_t mark)
{
    ASObject::clearRefs(mark);
    for (Message& message : mQueue) {
        for (ASValue& value : message) {
            ASObject* object = value.toObject();
            // A mark below the current one means that the collection did not reach the object, so
            // the queue must let go of it.
            if (object != nullptr && object->getMark() < mark) {
                value.setUndefined();
            }
        }
    }
}

void ASListeners::broadcastValues(ASEnvironment* env, const Message& values, int32_t first, int32_t end)
{
    const int32_t base = env->stackSize();
    // Pushed from last to first, so that the first argument ends on top, where firstArgIndex
    // points. For values (name, 1, 2) the stack gets 2, then 1, and nargs is 2.
    for (int32_t i = end - 1; i >= first; --i) {
        env->push(values[i]);
    }
    FunctionCall call;
    call.env = env;
    call.nargs = end > first ? end - first : 0;
    call.firstArgIndex = env->stackSize() - 1;
    mList.broadcast(first > 0 ? listeners_message_name(values[0]) : String(), call);
    env->cutStack(base);
}

void ASListeners::broadcastMessage(const FunctionCall& call)
{
    Message values;
    values.reserve(call.nargs > 0 ? call.nargs : 0);
    for (int32_t i = 0; i < call.nargs; ++i) {
        values.push_back(call.arg(i));
    }
    // This test precedes the one for env: a queued message is delivered with the environment of
    // the running broadcast.
    if (mBroadcasting) {
        mQueue.push_back(values);
        return;
    }
    if (call.env == nullptr) {
        return;
    }
    // A listener may drop the last reference to this object.
    const StrongRef<ASObject> keep(this);
    mBroadcasting = true;
    broadcastValues(call.env, values, values.size() > 0 ? 1 : 0, values.size());
    while (mQueue.size() > 0) {
        // Copied and removed before delivery, since listeners may append to the queue meanwhile.
        const Message next = mQueue[0];
        mQueue.removeAt(0);
        broadcastValues(call.env, next, next.size() > 0 ? 1 : 0, next.size());
    }
    mBroadcasting = false;
}

}  // namespace swfcore
