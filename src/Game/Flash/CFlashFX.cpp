#include "Game/Flash/CFlashFX.h"

#include "swfcore/display/Character.h"

bool CFlashFX::Find(swfcore::CharacterHandle& out, const char* path)
{
    out = swfcore::CharacterHandle();
    if (path == nullptr || path[0] == 0 || getRoot() == nullptr) {
        return false;
    }
    auto cached = m_handles.find(path);
    if (cached != m_handles.end() && cached->second.isValid()) {
        out = cached->second;
        return true;
    }
    swfcore::Character* character = findCharacter(path);
    if (character == nullptr) {
        // Not cached: a clip that appears on a later frame is found then.
        if (cached != m_handles.end()) {
            m_handles.erase(cached);
        }
        return false;
    }
    out = swfcore::CharacterHandle(character);
    m_handles[path] = out;
    return true;
}

void CFlashFX::SetInputEnabled(bool enabled)
{
    setInputEnabled(enabled);
}

void CFlashFX::unload()
{
    m_handles.clear();
    swfcore::FlashFX::unload();
}
