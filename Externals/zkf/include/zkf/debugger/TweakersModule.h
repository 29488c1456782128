#pragma once

#include <cstdint>
#include <set>

#include "zkf/debugger/Module.h"

namespace zkf::debugger {

class Tweakable;

// "TWEAKERS": the registry of every live tweakable. It announces them to the
// tool, sends their values as XML and applies the XML the tool sends back.
// On the wire a tweakable is its ObjectIds id. Never sends on its own.
class TweakersModule : public Module {
public:
    // Message types.
    enum : int32_t {
        kRequestAll = 0,
        kRequestValues = 1,
        kSetValues = 2,
        kAnnounce = 3,
        kRemoved = 4,
        kValues = 5,
    };

    // Creates the host if needed, then this module once; it lives for the run.
    static TweakersModule* GetInstance();

    ~TweakersModule() override;

    // Called by every tweakable's constructor and destructor; any thread.
    void Register(Tweakable* tweakable);
    void Unregister(Tweakable* tweakable);
    // Message 5 with the tweakable's document; main thread.
    void SendTweakable(Tweakable* tweakable);
    // Message 5 with a given document.
    void SendValues(Tweakable* tweakable, const char* text, size_t length);
    // Message 4 for each tweakable destroyed since the last call, then
    // message 3 for each one not announced yet.
    void SendAll();

    // The live tweakable of an id, or null.
    Tweakable* Find(uint32_t id) const;
    // The first live tweakable (by address) whose GetName is `name`, or
    // null; main thread.
    Tweakable* FindByName(const char* name) const;
    size_t GetCount() const;

    void OnMessage(int32_t type, PacketReader& reader) override;
    void OnDisconnect() override;

private:
    TweakersModule();

    std::set<Tweakable*> mRegistered;
    std::set<Tweakable*> mToAnnounce;
    std::set<uint32_t> mRemoved;
};

}  // namespace zkf::debugger
