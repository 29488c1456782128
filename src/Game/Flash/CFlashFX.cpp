/*
 * Wraps one player movie and answers clip lookups by path from a map of handles. A cached handle
 * counts only while its character is alive; otherwise the player is asked again. Unloading empties
 * that map before the player's own unload runs, and the destructor takes the same route.
 * FSCommands pass through a game data hook that answers false.
 */
#include "Game/Flash/CFlashFX.h"

#include <cstring>

#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/ASValue.h"

namespace {

// A handle whose object still lives on a display list (or is a movie's
// root). A clip the timeline removed may outlive its removal for a while;
// it is no longer the clip of its path.
bool IsPlaced(swfcore::CharacterHandle& handle)
{
    swfcore::Character* character = handle.getCharacter();
    return character != nullptr && character->isAlive();
}

}  // namespace

CFlashFX::CFlashFX() = default;

CFlashFX::~CFlashFX()
{
    Unload();
}

bool CFlashFX::Load(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    return load(path);
}

void CFlashFX::Update(int32_t ms)
{
    update(ms < 0 ? 0 : ms, m_frameCatchUp ? 1 : 0);
}

void CFlashFX::Render()
{
    render();
}

void CFlashFX::Unload()
{
    m_clips.clear();
    // The qualified call goes straight to the base: a plain unload() would reach the override
    // below, which calls Unload again without end.
    swfcore::FlashFX::unload();
}

void CFlashFX::unload()
{
    Unload();
}

swfcore::CharacterHandle CFlashFX::Find(const char* path)
{
    if (path == nullptr) {
        return swfcore::CharacterHandle();
    }
    // The first request for a path makes an entry here, and it stays even when no clip is found;
    // IsPlaced then decides again at the next call.
    swfcore::CharacterHandle& cached = m_clips[path];
    if (IsPlaced(cached)) {
        return cached;
    }
    swfcore::CharacterHandle found;
    if (getRoot() != nullptr) {
        ++m_displayListWalks;
        if (std::strcmp(path, "_root") == 0) {
            found = getRootHandle();
        } else {
            found = swfcore::CharacterHandle(findCharacter(path));
        }
    }
    if (!IsPlaced(found)) {
        return swfcore::CharacterHandle();
    }
    cached = found;
    return found;
}

bool CFlashFX::Find(swfcore::CharacterHandle& out, const char* path)
{
    out = Find(path);
    return out.isValid();
}

bool CFlashFX::HasInputFocus()
{
    if (!isInputEnabled() || getRoot() == nullptr) {
        return false;
    }
    swfcore::CharacterHandle root = getRootHandle();
    swfcore::ASValue member;
    root.getMember(member, swfcore::String("hasInputFocus"));
    // The movie may define the member as a function or as a plain value, so both forms are read.
    if (member.isFunction()) {
        swfcore::ASValue answer;
        root.invokeMethod(answer, "hasInputFocus", nullptr, 0);
        return answer.toBool();
    }
    return member.toBool();
}

void CFlashFX::ResetCursor(int32_t cursor)
{
    if (cursor < 0 || cursor >= kCursorCount) {
        return;
    }
    swfcore::RenderFX::CursorState& state = swfcore::RenderFX::getCursorState(cursor);
    state.focus = nullptr;
    state.over = nullptr;
    state.pendingClicked = nullptr;
    state.pressTarget = nullptr;
    state.pressOrigin = nullptr;
}

CFlashFX::CursorRecord& CFlashFX::GetCursorRecord(int32_t cursor)
{
    return m_cursors[cursor >= 0 && cursor < kCursorCount ? cursor : 0];
}

bool CFlashFX::setGameData(const char* /*key*/, swfcore::ASValue& /*value*/)
{
    return false;
}

void CFlashFX::onFSCommand(const char* command, const char* arguments)
{
    // Null arguments become an empty text, so the value is built from a real string.
    swfcore::ASValue value(arguments != nullptr ? arguments : "");
    setGameData(command, value);
}
