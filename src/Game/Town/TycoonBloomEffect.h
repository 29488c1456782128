#pragma once

#include <vector>

class TycoonObject;

// The glow of the town and track builders: the scene is drawn into an
// off-screen target, the objects that glow (the coins) a second time alone,
// that image is blurred along each axis and added back over the scene.
// The objects that glow register themselves in one process-wide list; it
// does not own them.
class TycoonBloomEffect {
public:
    static void AddGlowObject(TycoonObject* object);
    // Removes the first entry with the object's town-object id; nothing
    // happens when it is not listed.
    static void RemoveGlowObject(TycoonObject* object);
    static const std::vector<TycoonObject*>& GetGlowObjects() { return glowObjects; }

private:
    static std::vector<TycoonObject*> glowObjects;
};
