/*
 * Plays a conversation script by walking its text as segments, each running from m_readPosition up
 * to but not including m_segmentEnd. Create loads the text and Begin reads the first segment;
 * after that Update notes taps and Step types, holds and moves on through NextSegment, which also
 * switches speakers when a block carries a code. Close asks the stack for the pop, and Release
 * undoes what Create put up. Positions are byte indexes into m_scriptText, so that text must not
 * change while the script runs.
 */
#include "Game/States/GS_Dialog.h"

#include <algorithm>
#include <climits>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Sprite/SimpleSprite.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/event/EventManager.h"

namespace dialogstate {

constexpr const char* kBubble = "mc_dialog.mc_bubble";
constexpr const char* kBubbleText = "mc_dialog.mc_bubble.dialog_text";
constexpr const char* kBubbleArrow = "mc_dialog.mc_bubble.Arrow";

// Where the two speakers stand on the dialogue stage and which way they face.
const tessel::core::vector3df kLeftPosition(-200.0f, -75.0f, 50.0f);
constexpr float kLeftHeading = 80.0f;
const tessel::core::vector3df kRightPosition(200.0f, -75.0f, 50.0f);
constexpr float kRightHeading = 10.0f;

// Codes from this on make the left speaker the one talking.
constexpr int32_t kLeftTalks = 10000;

std::string KeyOrUnknown(const char* key)
{
    return key != nullptr && key[0] != '\0' ? key : "?";
}

// The vehicle of a speaker digit; null for none.
const char* SpeakerVehicle(int32_t speaker)
{
    switch (speaker) {
    case 1:
        return "KORVALE";
    case 2:
        return "BRUNDT";
    case 3:
        return "HASK";
    default:
        return nullptr;
    }
}

// Counters keep their top value instead of wrapping while a segment waits
// for its tap.
int32_t Add(int32_t a, int32_t b)
{
    // Summed in 64 bits, where two int32_t values cannot overflow. Limiting only the top is enough
    // because Update never passes on a negative time.
    const int64_t sum = int64_t{a} + int64_t{b};
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// The script's length as an index; string-table texts never come near the
// limit.
int32_t Length(const std::string& text)
{
    // The 2 held back leave room to form end + 1 and m_segmentEnd + 1 without overflow.
    return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX - 2));
}

// The character at `at`, the terminating zero at and past the end.
char At(const std::string& text, int32_t at)
{
    return at >= 0 && at < Length(text) ? text[static_cast<size_t>(at)] : '\0';
}

// Typing goes byte by byte; the bubble never gets the first bytes of a
// character without its last ones. The length of `text` without such a cut
// character at its end.
size_t WholeCharacters(const std::string& text)
{
    const size_t size = text.size();
    // Steps back over at most four bytes, the longest UTF-8 character, to the last lead byte and
    // compares the bytes present with those it needs. For "a" followed by E2 82 the lead is at 1,
    // two of three bytes are there, and the result is 1. With no lead byte in reach the text stays
    // whole.
    for (size_t lead = size; lead > 0 && size - lead < 4;) {
        --lead;
        const auto byte = static_cast<unsigned char>(text[lead]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return size - lead < needed ? lead : size;
    }
    return size;
}

}  // namespace dialogstate

GS_Dialog::GS_Dialog(const char* scriptKey) : m_scriptKey(dialogstate::KeyOrUnknown(scriptKey))
{
    // What came up, for the program's log.
    ZKLegacy::Api::debug_out("GS_Dialog %s", m_scriptKey.c_str());
    m_dialogClip = FlashManager::GetInstance()->GetCharacterHandle(kMovie, "mc_dialog");
    m_left.position = dialogstate::kLeftPosition;
    m_left.heading = dialogstate::kLeftHeading;
    m_right.position = dialogstate::kRightPosition;
    m_right.heading = dialogstate::kRightHeading;
}

GS_Dialog::~GS_Dialog()
{
    // Covers a dialog destroyed without Release, so that the event manager is not left with a
    // pointer to it.
    StopListening();
}

bool GS_Dialog::IsType(int stateType)
{
    return stateType == kTypeId || GS_StateBase::IsType(stateType);
}

int GS_Dialog::Create()
{
    GS_StateBase::Create();
    int32_t width = 0;
    int32_t height = 0;
    if (zkf::App* application = zkf::App::GetInstance()) {
        application->GetWindowSize(width, height);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    m_background = std::make_unique<CSimpleSprite>("dialog", "dialog.png", tessel::core::recti(0, 0, width, height));
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetHandleVisible(m_dialogClip, true);
    flash->SetVisible(kMovie, "mc_dialog.mc_portrait_left", false);
    flash->SetVisible(kMovie, "mc_dialog.mc_portrait_right", false);
    if (game != nullptr) {
        game->SetDialogOnly(true);
    }
    // SetUpSpeakers may have changed the left heading, so both slots start afresh. This and the
    // flags below must be set before Begin, which can place the vehicles at once through
    // NextSegment.
    m_left.position = dialogstate::kLeftPosition;
    m_left.heading = dialogstate::kLeftHeading;
    m_right.position = dialogstate::kRightPosition;
    m_right.heading = dialogstate::kRightHeading;
    m_firstBlock = true;
    m_advanceRequested = false;
    m_scriptText = MenuStringManager::GetString(m_scriptKey.c_str(), game != nullptr ? game->GetLanguageTable() : 0);
    Begin();
    DialogVehicleManager::GetInstance()->AttachToScene();
    return 1;
}

void GS_Dialog::Begin()
{
    m_running = true;
    m_readPosition = 0;
    m_blockCounter = 0;
    m_segmentCounter = 0;
    NextSegment();
    if (m_newBlock) {
        m_characterPeriod = kCharacterPeriod;
        m_holdPerCharacter = kHoldPerCharacter;
        m_advanceRequested = false;
        m_newBlock = false;
    }
    // Nothing to show (an empty text, blanks, a block without text): no
    // bubble waits for a tap.
    if (m_segmentEnd == m_readPosition && !m_more) {
        Close();
    }
}

void GS_Dialog::NextSegment()
{
    m_characterTimer = 0;
    m_segmentTime = 0;
    m_holdTime = 0;
    m_more = false;
    m_newBlock = false;
    const std::string& text = m_scriptText;
    const int32_t length = dialogstate::Length(text);
    int32_t at = m_readPosition;
    // Blanks and line feeds between blocks are dropped, so in "} {" the second brace is still seen
    // as a block's start.
    while (dialogstate::At(text, at) == ' ' || dialogstate::At(text, at) == '\n') {
        ++at;
    }
    if (dialogstate::At(text, at) == '{') {
        m_newBlock = true;
        ++m_blockCounter;
        ++at;
        if (dialogstate::At(text, at) == '^') {
            ++at;
            // The code is its digits; whatever follows them, a ":" or not,
            // ends it, and a damaged code never reads past the text.
            int32_t code = 0;
            for (char c = dialogstate::At(text, at); c >= '0' && c <= '9'; c = dialogstate::At(text, ++at)) {
                const int32_t digit = c - '0';
                // Tested before multiplying, so the product cannot overflow: 214748364 followed by
                // 7 still fits, followed by 8 it becomes INT32_MAX, where further digits leave it.
                code = code > (INT32_MAX - digit) / 10 ? INT32_MAX : code * 10 + digit;
            }
            if (dialogstate::At(text, at) == ':') {
                ++at;
            }
            while (dialogstate::At(text, at) == ' ') {
                ++at;
            }
            m_speakerCode = code;
            SetUpSpeakers();
        }
    }
    // Set past the brace and the code, so that neither is typed or counted in the hold. In
    // "{^10102:Hi\nYo}" the first segment runs from 8 to 10 and the second from 11 to 13.
    m_readPosition = at;
    // The segment's first character is always its own (a "^" there starts a
    // plain segment); at the end of the text the segment is empty.
    int32_t end = at < length ? at + 1 : length;
    for (;; ++end) {
        const char c = dialogstate::At(text, end);
        if (c == '\0') {
            break;
        }
        if (c == '}') {
            m_more = dialogstate::At(text, end + 1) != '\0';
            break;
        }
        if (c == '\n') {
            m_more = true;
            break;
        }
        if (c == '^') {
            m_more = true;
            // Step resumes at m_segmentEnd + 1, so the end moves back one to make that land on the
            // "^". In "ab ^c" the "^" is at 3 and the end becomes 2: "ab" is shown and the next
            // segment starts at 3.
            --end;
            break;
        }
    }
    m_segmentEnd = end;
    // An index into the script, not a count from zero; starting at the read position empties the
    // bubble.
    m_shownCount = m_readPosition;
    SetBubbleText();
}

void GS_Dialog::SetUpSpeakers()
{
    const bool leftTalks = m_speakerCode >= dialogstate::kLeftTalks;
    FlashManager::GetInstance()->GotoLabel(kMovie, dialogstate::kBubble, leftTalks ? "show_left" : "show_right", true);
    m_left.speaking = leftTalks ? 1 : 0;
    m_right.speaking = leftTalks ? 0 : 1;
    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    if (m_firstBlock) {
        vehicles->HideAll();
    }
    // For 10102 the left one talks, left is 102 / 100 = 1 and right is 2: KORVALE speaks and
    // BRUNDT listens.
    const int32_t left = (m_speakerCode % 10000) / 100;
    const int32_t right = m_speakerCode % 100;
    if (left == 3) {
        m_left.heading = kHaskLeftHeading;
    }
    ShowSpeaker(left, m_left);
    ShowSpeaker(right, m_right);
    const tessel::core::rect<int32_t>& source = vehicles->GetSourceRect();
    vehicles->SetDisplayRect(tessel::core::rect<int32_t>(0, 0, source.getWidth(), source.getHeight()));
    // Cleared only after both speakers are through, because ShowSpeaker places vehicles while it
    // is set and later only changes who talks. It stays set until a block with a code comes.
    m_firstBlock = false;
}

void GS_Dialog::ShowSpeaker(int32_t speaker, const Slot& slot)
{
    const char* name = dialogstate::SpeakerVehicle(speaker);
    if (name == nullptr) {
        return;
    }
    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    if (m_firstBlock) {
        vehicles->Show(name, slot.position, slot.heading, true, slot.speaking == 0, slot.speaking == 1);
    } else {
        vehicles->SetSpeaking(name, slot.speaking == 0, slot.speaking == 1);
    }
}

void GS_Dialog::Update(int64_t dt)
{
    // A negative time would run the timers backwards and a huge one would not fit them.
    const int32_t frame = static_cast<int32_t>(std::clamp<int64_t>(dt, 0, INT32_MAX));
    if (m_sceneManager != nullptr) {
        m_sceneManager->update(static_cast<float>(frame));
    }
    DialogVehicleManager::GetInstance()->Update(dt);
    if (GetTouchTracker().IsJustUntouched()) {
        // The tap is remembered, so one made during typing counts once the hold is over. It also
        // carries through later segments of the same block, since while the script runs only a new
        // block clears it.
        m_advanceRequested = true;
    }
    if (m_running) {
        Step(frame);
    }
    m_shownText.clear();
    GS_StateBase::Update(dt);
}

void GS_Dialog::Step(int32_t dt)
{
    m_segmentTime = dialogstate::Add(m_segmentTime, dt);
    m_characterTimer = dialogstate::Add(m_characterTimer, dt);
    if (m_shownCount < m_segmentEnd) {
        if (m_characterTimer >= m_characterPeriod) {
            // One frame can type several characters, and the remainder is kept: 18 ms at 4 ms each
            // types 4 and carries 2 over, so typing speed does not depend on the frame rate.
            const int32_t typed = m_characterTimer / m_characterPeriod;
            m_characterTimer %= m_characterPeriod;
            m_shownCount = std::min(dialogstate::Add(m_shownCount, typed), m_segmentEnd);
        }
        SetBubbleText();
        return;
    }
    m_holdTime = dialogstate::Add(m_holdTime, dt);
    // The hold grows with the segment's length in bytes: 100 give 200 ms, raised to 250, while 200
    // give 400.
    const int64_t hold = std::max<int64_t>(kMinimumHold, int64_t{m_segmentEnd - m_readPosition} * m_holdPerCharacter);
    const bool ready = m_segmentTime > kMinimumShow && m_holdTime > hold;
    if (!ready || !m_advanceRequested) {
        return;
    }
    if (!m_more) {
        Close();
        return;
    }
    m_readPosition = m_segmentEnd + 1;
    NextSegment();
    ++m_segmentCounter;
    if (m_newBlock) {
        // A new speaker waits for a tap of its own.
        m_characterPeriod = kCharacterPeriod;
        m_holdPerCharacter = kHoldPerCharacter;
        m_advanceRequested = false;
        m_newBlock = false;
        FlashManager::GetInstance()->SetVisible(kMovie, dialogstate::kBubbleArrow, false);
    }
}

void GS_Dialog::SetBubbleText()
{
    const int32_t count = std::max(0, m_shownCount - m_readPosition);
    m_shownText.assign(m_scriptText, static_cast<size_t>(m_readPosition), static_cast<size_t>(count));
    // Bytes held back here still count in m_shownCount and appear once the rest of their character
    // is typed.
    m_shownText.resize(dialogstate::WholeCharacters(m_shownText));
    FlashManager::GetInstance()->SetText(kMovie, dialogstate::kBubbleText, m_shownText.c_str());
}

void GS_Dialog::Close()
{
    // Frames may still come before the stack applies the pop; with this false, Update no longer
    // calls Step.
    m_running = false;
    m_advanceRequested = true;
    FlashManager::GetInstance()->SetHandleVisible(m_dialogClip, false);
    // Nothing clears m_closing, so one object asks for at most one pop; a second could take
    // another state off the stack.
    if (m_closing) {
        return;
    }
    m_closing = true;
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
}

void GS_Dialog::Release()
{
    GS_StateBase::Release();
    DialogVehicleManager::GetInstance()->HideAll();
    StopListening();
    if (Game* game = Game::GetInstance()) {
        game->SetDialogOnly(false);
    }
    m_background.reset();
    // A dialog taken off before its script ended (the stack cleared under
    // it) leaves no bubble over the next screens.
    if (m_dialogClip.isValid()) {
        m_dialogClip.setVisible(false);
    }
}

void GS_Dialog::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_Dialog::Resume()
{
    GS_StateBase::Resume();
    FlashManager::GetInstance()->SetVisible(kMovie, "mc_quest_icons", false);
}

void GS_Dialog::Render()
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    if (driver != nullptr && m_background) {
        driver->begin2DMode();
        m_background->Draw();
        driver->end2DMode();
    }
    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    // The camera is null without a scene manager. DrawImage comes after this call so that it shows
    // the texture of the current frame.
    vehicles->RenderToTexture(m_sceneManager != nullptr ? m_sceneManager->getActiveCamera().get() : nullptr);
    vehicles->DrawImage();
}
