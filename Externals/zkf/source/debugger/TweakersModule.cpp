/*
 * Tells the connected tool which tweakables exist and exchanges their values with it. Tweakables
 * enter and leave through Register and Unregister, which only note the change; SendAll sends the
 * collected changes when the tool asks. The tool names a tweakable by its id from ObjectIds, and
 * OnMessage turns that id back into an object through Find. The sets of registered, unannounced
 * and removed tweakables are guarded by the debugger lock.
 */
#include "zkf/debugger/TweakersModule.h"

#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/Packet.h"
#include "zkf/debugger/Tweakable.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zkf::debugger {

TweakersModule* TweakersModule::GetInstance()
{
    // Lives to the end of the program: tweakables of static objects still
    // leave it while the process ends.
    static TweakersModule* instance = [] {
        Debugger::GetInstance();
        return new TweakersModule();
    }();
    return instance;
}

TweakersModule::TweakersModule() : Module("TWEAKERS", "") {}

TweakersModule::~TweakersModule()
{
    Module::Unregister();
}

void TweakersModule::Register(Tweakable* tweakable)
{
    ScopedLock lock;
    // The id is given now, so that it is the same for every message.
    ObjectIds::GetId(tweakable);
    mRegistered.insert(tweakable);
    mToAnnounce.insert(tweakable);
}

// A second call for the same object does nothing. Taking it out of mToAnnounce matters, as SendAll
// would otherwise use a destroyed object.
void TweakersModule::Unregister(Tweakable* tweakable)
{
    ScopedLock lock;
    if (mRegistered.erase(tweakable) == 0)
        return;
    mToAnnounce.erase(tweakable);
    if (Debugger::GetInstance()->IsConnected())
        mRemoved.insert(ObjectIds::GetId(tweakable));
    ObjectIds::Forget(tweakable);
}

// ObjectIds also holds ids of other kinds of objects, such as visualizables. The pointer is
// therefore returned only if it is in mRegistered.
Tweakable* TweakersModule::Find(uint32_t id) const
{
    ScopedLock lock;
    if (id == 0)
        return nullptr;
    Tweakable* tweakable = static_cast<Tweakable*>(const_cast<void*>(ObjectIds::Find(id)));
    return tweakable != nullptr && mRegistered.count(tweakable) != 0 ? tweakable : nullptr;
}

// If several tweakables share the name, the first one met in the set is returned.
Tweakable* TweakersModule::FindByName(const char* name) const
{
    ScopedLock lock;
    for (Tweakable* tweakable : mRegistered) {
        const char* shown = tweakable->GetName();
        if (name != nullptr && shown != nullptr && std::strcmp(shown, name) == 0)
            return tweakable;
    }
    return nullptr;
}

size_t TweakersModule::GetCount() const
{
    ScopedLock lock;
    return mRegistered.size();
}

void TweakersModule::SendTweakable(Tweakable* tweakable)
{
    std::string text;
    tweakable->ToXml(text);
    SendValues(tweakable, text.data(), text.size());
}

void TweakersModule::SendValues(Tweakable* tweakable, const char* text, size_t length)
{
    PacketWriter& packet = GetPacket();
    packet.Begin(kValues).WriteUInt32(ObjectIds::GetId(tweakable)).WriteBytes(text, length);
    Send(packet);
}

// Removals go out before announcements. Both lists are emptied afterwards, so a second request on
// the same connection sends only what changed since the first.
void TweakersModule::SendAll()
{
    ScopedLock lock;
    for (uint32_t id : mRemoved) {
        PacketWriter& packet = GetPacket();
        packet.Begin(kRemoved).WriteUInt32(id);
        Send(packet);
    }
    mRemoved.clear();
    for (Tweakable* tweakable : mToAnnounce) {
        const char* name = tweakable->GetName();
        std::string shown = name != nullptr ? name : "";
        // A nameless tweakable is shown by class and address, for example "Foo@0x1000", so that
        // two of one class can be told apart.
        if (shown.empty()) {
            char buffer[512];
            std::snprintf(buffer, sizeof(buffer), "%s@0x%llx", tweakable->GetClassName().c_str(),
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(tweakable)));
            shown = buffer;
        }
        // Text stored in the tweakable takes precedence; the document is built from the variables
        // only if there is none.
        std::string document = tweakable->GetValues();
        if (document.empty())
            tweakable->ToXml(document);
        PacketWriter& packet = GetPacket();
        packet.Begin(kAnnounce).WriteUInt32(ObjectIds::GetId(tweakable)).WriteString(shown);
        packet.WriteBytes(document.data(), document.size());
        Send(packet);
    }
    mToAnnounce.clear();
}

void TweakersModule::OnMessage(int32_t type, PacketReader& reader)
{
    switch (type) {
    case kRequestAll:
        SendAll();
        break;
    // An id cut short by the tool reads as 0, which names no tweakable.
    case kRequestValues:
        if (Tweakable* tweakable = Find(uint32_t(reader.ReadOptionalInt32())))
            SendTweakable(tweakable);
        break;
    case kSetValues: {
        Tweakable* tweakable = Find(uint32_t(reader.ReadOptionalInt32()));
        if (tweakable == nullptr)
            break;
        // A string ends with a zero byte of its own, which ParseXml needs because it measures the
        // text with strlen.
        std::string text(reader.Available(), '\0');
        reader.Read(text.data(), text.size());
        tweakable->ParseXml(text.c_str());
        if (tweakable->IsPersistent())
            tweakable->Save();
        break;
    }
    default:
        break;
    }
}

// The next tool starts with no knowledge, so old removals mean nothing to it and every registered
// tweakable must be announced again.
void TweakersModule::OnDisconnect()
{
    ScopedLock lock;
    mRemoved.clear();
    mToAnnounce = mRegistered;
}

}  // namespace zkf::debugger
