#include "aulo/core/Random.h"
#include "aulo/core/Timing.h"
#include "aulo/engine/AuloSoundPackXML.h"
#include "aulo/engine/AuloSoundPackXMLInternalData.h"

namespace aulo {

bool AuloSoundPackXML::GetSoundIndexFromEvent(const char* label, int32_t& sound)
{
    if (!mData) {
        return false;
    }
    const int32_t event = mData->FindItemIndex(label, AuloSoundPackXMLInternalData::kEvents);
    return event >= 0 && ResolveEvent(event, sound);
}

bool AuloSoundPackXML::ResolveEvent(int32_t index, int32_t& sound)
{
    if (!mData || index < 0 || index >= GetEventCount()) {
        return false;
    }
    EventXMLDef& event = mData->events[index];
    const int32_t count = static_cast<int32_t>(event.sounds.size());
    if (count == 0) {
        return false;
    }
    if (event.cooldownType == EventXMLDef::kCooldownPlays) {
        // A countdown: with a cooldown of N the first trigger plays, then one
        // in N.
        if (event.cooldownState < 0.0) {
            event.cooldownState = 0.0;
        }
        event.cooldownState -= 1.0;
        if (event.cooldown < event.cooldownState) {
            event.cooldownState = event.cooldown;
        }
        if (event.cooldownState >= 0.0) {
            sound = -1;
            return true;
        }
        event.cooldownState += event.cooldown;
    } else if (event.cooldownType == EventXMLDef::kCooldownTime && event.cooldown > 0.0f) {
        // Only an accepted trigger moves the reference time. Without a
        // cooldown nothing is suppressed and the reference is never read, so
        // the clock is left alone.
        const double now = GetTimeSeconds();
        double elapsed = now - event.cooldownState;
        if (elapsed < 0.0) {
            event.cooldownState = now;
            elapsed = 0.0;
        }
        if (event.cooldown > elapsed) {
            sound = -1;
            return true;
        }
        event.cooldownState = now;
    }
    if (Random() % 100 >= event.probability) {
        sound = -1;
        return true;
    }
    switch (event.type) {
    case EventXMLDef::kRandom: {
        // The pick leaves the candidates for the next `depth` triggers.
        const int32_t pick = Random() % count;
        sound = event.sounds[pick];
        event.history.push_back(sound);
        event.sounds[pick] = event.sounds.back();
        event.sounds.pop_back();
        if (static_cast<int32_t>(event.history.size()) > event.noRepeatDepth || event.sounds.empty()) {
            event.sounds.push_back(event.history.front());
            event.history.erase(event.history.begin());
        }
        return true;
    }
    case EventXMLDef::kPlaylist:
    case EventXMLDef::kPlaylistRandomStart:
        if (event.position >= count || event.position < 0) {
            event.position = 0;
        }
        sound = event.sounds[event.position];
        ++event.position;
        return true;
    default:
        return true;
    }
}

}  // namespace aulo
