#pragma once

#include <string>
#include <unordered_map>

#include "swfcore/display/CharacterHandle.h"
#include "swfcore/host/FlashFX.h"

// One movie of the game: the player's host object with a cache of clip
// handles by path, so that the per-frame display calls do not search the
// display list each time.
class CFlashFX : public swfcore::FlashFX {
public:
    CFlashFX() = default;
    ~CFlashFX() override = default;

    // The handle of the clip at the dotted path; false, with `out` empty,
    // when the movie has no such clip. A cached handle whose clip the
    // timeline has since removed is looked up again.
    bool Find(swfcore::CharacterHandle& out, const char* path);
    // Whether the movie takes input.
    void SetInputEnabled(bool enabled);

    void unload() override;

private:
    std::unordered_map<std::string, swfcore::CharacterHandle> m_handles;
};
