#include "Game/Town/TycoonBloomEffect.h"

#include <algorithm>

#include "Game/Town/TycoonObject.h"

std::vector<TycoonObject*> TycoonBloomEffect::glowObjects;

void TycoonBloomEffect::AddGlowObject(TycoonObject* object)
{
    glowObjects.push_back(object);
}

void TycoonBloomEffect::RemoveGlowObject(TycoonObject* object)
{
    const auto listed = std::find_if(glowObjects.begin(), glowObjects.end(),
                                     [object](const TycoonObject* entry) { return entry->GetId() == object->GetId(); });
    if (listed != glowObjects.end()) {
        glowObjects.erase(listed);
    }
}
