#include "Game/States/GS_TrackEditor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Easing.h"
#include "Core/GameUtils.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"

namespace trackeditor {

// The framework's key numbers: digits from 0, letters from 10, function
// keys from 40, keypad digits from 56.
constexpr int kKeyDigit0 = 0;
constexpr int kKeyKeypad0 = 56;
constexpr int kDigitCount = 10;
constexpr int Letter(char c)
{
    return 10 + (c - 'A');
}
constexpr int kKeyF5 = 44;
constexpr int kKeyF6 = 45;
constexpr int kKeyF7 = 46;
constexpr int kKeyF8 = 47;
constexpr int kKeyBackspace = 54;
constexpr int kKeySpace = 73;
constexpr int kKeyPeriod = 76;
constexpr int kKeyLeftBracket = 83;
constexpr int kKeyRightBracket = 84;
constexpr int kKeyComma = 86;
constexpr int kKeyDelete = 88;
constexpr int kKeyPageUp = 91;
constexpr int kKeyPageDown = 92;
constexpr int kKeyLeftCtrl = 93;
constexpr int kKeyRightCtrl = 94;
constexpr int kKeyLeftShift = 99;
constexpr int kKeyRightShift = 100;

constexpr int32_t kTrackNumbers = GS_TrackEditor::kLastTrackNumber + 1;
// The pulse of an object in error: this easing curve over the sawtooth's
// size, a tenth of the object's scale at its top.
constexpr int kPulseCurve = 19;
constexpr float kPulseAmount = 0.1f;

bool Released(int key)
{
    return GameUtils::WasKeyReleased(key);
}

}  // namespace trackeditor

// No movie of its own yet: the map shows as it is.
GS_TrackEditor::GS_TrackEditor(int32_t mode) : TapToTownState(nullptr, true), m_mode(mode) {}

GS_TrackEditor::~GS_TrackEditor() = default;

void GS_TrackEditor::Resume()
{
    TapToTownState::Resume();
    m_rotationStep = 1;
    ClearSelection();
    m_currentTrackNumber = 0;
    m_viewAllTracks = false;
    m_isolateTrack = false;
    m_showGrid = true;
    m_lastDigitTime = 0.0;
    m_spacePressTime = 0.0;
    m_digitTyped = false;
    m_history.Init(this);
    Validate();
    ApplyPropScale();
}

void GS_TrackEditor::Pause()
{
    // A state over the editor may change the map: the history ends here.
    m_history.Clear();
    ClearSelection();
    TapToTownState::Pause();
}

void GS_TrackEditor::Update(int64_t dt)
{
    TapToTownState::Update(dt);
    if (IsPaused() || IsLeaving()) {
        return;
    }
    UpdateKeys(dt);
}

void GS_TrackEditor::Render()
{
    ApplyObjectScales(m_seconds);
    if (!m_isolateTrack) {
        TapToTownState::Render();
        return;
    }
    Game* game = Game::GetInstance();
    if (tessel::scene::CSceneManager* scene = game != nullptr ? game->GetSceneManager() : nullptr) {
        std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes = GetIsolatedNodes();
        scene->drawAll(nodes);
    }
}

std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> GS_TrackEditor::GetIsolatedNodes() const
{
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> nodes;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t i = 0, count = objects->getNumObjects(); i < count; ++i) {
        const TycoonObject* object = objects->getObjectFromIndex(i);
        if (object->GetSceneNode() != nullptr &&
            (m_viewAllTracks || object->GetTrackNumber() == m_currentTrackNumber)) {
            nodes.emplace_back(object->GetSceneNode());
        }
    }
    return nodes;
}

void GS_TrackEditor::ApplyObjectScales(double seconds)
{
    using namespace trackeditor;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    if (objects->m_GridNode) {
        objects->m_GridNode->setVisible(m_showGrid);
    }
    const float placed = TycoonObject::kCellUnits;
    for (int32_t i = 0, count = objects->getNumObjects(); i < count; ++i) {
        if (tessel::scene::ISceneNode* node = objects->getObjectFromIndex(i)->GetSceneNode()) {
            node->setScale(tessel::core::vector3df(placed, placed, placed));
        }
    }
    ApplyPropScale();
    const float wave = GameUtils::Waveform(static_cast<float>(seconds), GameUtils::kWaveSawtooth);
    const float factor = 1.0f + kPulseAmount * Easing::Evaluate(std::fabs(wave), kPulseCurve);
    // An object may be listed twice (a rule and its track's chain): it
    // pulses once.
    std::vector<const TycoonObject*> pulsed;
    for (const ted::ErrorEntry& error : GetErrors()) {
        tessel::scene::ISceneNode* node = error.object->GetSceneNode();
        if (node == nullptr || std::find(pulsed.begin(), pulsed.end(), error.object) != pulsed.end()) {
            continue;
        }
        pulsed.push_back(error.object);
        const float scale = node->getScale().X * factor;
        node->setScale(tessel::core::vector3df(scale, scale, scale));
    }
}

void GS_TrackEditor::TypeDigit(int32_t digit)
{
    if (m_digitTyped && m_seconds - m_lastDigitTime < kDigitSeconds) {
        m_currentTrackNumber = m_currentTrackNumber * 10 + digit;
    } else {
        m_currentTrackNumber = digit;
    }
    m_digitTyped = true;
    m_lastDigitTime = m_seconds;
    m_currentTrackNumber = std::clamp(m_currentTrackNumber, 0, kLastTrackNumber);
}

void GS_TrackEditor::CycleDirectionMark(TycoonObject* object)
{
    const uint32_t forward = TycoonObject::kFlagForward;
    const uint32_t reversed = TycoonObject::kFlagReversed;
    uint32_t next = forward;
    if (object->HasAnyFlag(reversed)) {
        next = 0;
    } else if (object->HasAnyFlag(forward)) {
        next = reversed;
    }
    object->ClearFlags(forward | reversed);
    object->AddFlags(next);
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t i = 0; i < objects->getNumTracks(); ++i) {
        objects->RelinkTrackPieces(objects->getTrack(i));
    }
    Validate();
}

void GS_TrackEditor::DeleteChain(TycoonObject* object)
{
    TrackItem* piece = object != nullptr ? object->AsTrackItem() : nullptr;
    if (piece == nullptr || piece->GetTrackNumber() <= 0) {
        return;
    }
    std::vector<TrackItem*> chain;
    if (!TycoonObjectManager::GetInstance()->CollectExpansionChain(chain, piece->GetTrackNumber())) {
        return;
    }
    for (TrackItem* link : chain) {
        m_history.PushDelete(link);
    }
    ClearSelection();
    Validate();
}

bool GS_TrackEditor::UpdateKeys(int64_t dt)
{
    using namespace trackeditor;
    m_seconds += static_cast<double>(dt) / 1000.0;
    const bool ctrl = GameUtils::IsKeyDown(kKeyLeftCtrl) || GameUtils::IsKeyDown(kKeyRightCtrl);
    const bool shift = GameUtils::IsKeyDown(kKeyLeftShift) || GameUtils::IsKeyDown(kKeyRightShift);
    const bool plain = !ctrl && !shift;

    const int digit = std::max(GameUtils::FirstReleasedKey(kKeyDigit0, kDigitCount),
                               GameUtils::FirstReleasedKey(kKeyKeypad0, kDigitCount));
    if (digit >= 0) {
        TypeDigit(digit);
    }

    TycoonObject* current = GetCurrentObject();
    if (plain && Released(kKeyLeftBracket) && current != nullptr) {
        current->SetTrackNumber(m_currentTrackNumber);
    }
    if (plain && Released(kKeyRightBracket)) {
        if (current != nullptr) {
            m_currentTrackNumber = current->GetTrackNumber();
        }
        m_currentTrackNumber = std::clamp(m_currentTrackNumber, 0, kLastTrackNumber);
    }
    if (plain && Released(kKeyPageUp)) {
        m_currentTrackNumber = (m_currentTrackNumber + 1) % kTrackNumbers;
    }
    if (plain && Released(kKeyPageDown)) {
        m_currentTrackNumber = (m_currentTrackNumber + kTrackNumbers - 1) % kTrackNumbers;
    }
    if (ctrl && Released(Letter('I'))) {
        ResetProgress();
    }
    if (ctrl && Released(Letter('O'))) {
        UnlockAllExpansions();
    }
    if (Released(Letter('S'))) {
        Save();
    }
    if (ctrl && Released(Letter('C'))) {
        ClearMap();
    }
    // The map commands may have replaced it.
    current = GetCurrentObject();
    if (current != nullptr) {
        if (Released(kKeyF5)) {
            current->ToggleFlags(TycoonObject::kFlagLoaded);
        }
        if (Released(kKeyF6)) {
            current->ToggleFlags(TycoonObject::kFlagStart);
        }
        if (Released(kKeyF7)) {
            current->ToggleFlags(TycoonObject::kFlagKeep);
        }
        if (Released(kKeyF8)) {
            CycleDirectionMark(current);
        }
    }
    if (ctrl && Released(Letter('Z'))) {
        m_history.Undo();
    } else if (ctrl && Released(Letter('Y'))) {
        m_history.Redo();
    }
    if (plain && Released(Letter('E'))) {
        Validate();
    }
    if (ctrl && Released(Letter('E'))) {
        Game* game = Game::GetInstance();
        if (game != nullptr) {
            game->SetStateChanging(true);
        }
        ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
        if (m_mode != 0) {
            stack->PopState();
        } else {
            stack->ChangeState(true, new GS_TownTycoon(), nullptr);
        }
        return false;
    }
    current = GetCurrentObject();
    if (plain && Released(Letter('N')) && current != nullptr && current->HasDecorationNodes()) {
        current->NextDecoration();
    }
    if (plain && Released(Letter('A'))) {
        m_viewAllTracks = !m_viewAllTracks;
    }
    if (plain && Released(Letter('Z'))) {
        m_isolateTrack = !m_isolateTrack;
    }
    if (plain && Released(Letter('G'))) {
        m_showGrid = !m_showGrid;
    }
    if (plain && Released(Letter('H'))) {
        Validate();
    }
    if (plain && Released(Letter('T'))) {
        SetScaleProps(!GetScaleProps());
        ApplyPropScale();
    }
    if (plain && Released(Letter('R')) && current != nullptr) {
        m_history.PushRotate(current);
    }
    current = GetCurrentObject();
    if (current != nullptr && (Released(kKeyBackspace) || Released(kKeyDelete))) {
        if (plain) {
            m_history.PushDelete(current);
            ClearSelection();
            Validate();
        } else if (ctrl) {
            DeleteChain(current);
        }
    }
    if (plain && Released(kKeyPeriod)) {
        ++m_rotationStep;
    } else if (plain && Released(kKeyComma)) {
        --m_rotationStep;
    }
    if (plain && GameUtils::WasKeyPressed(kKeySpace)) {
        m_spacePressTime = m_seconds;
    }
    // Without the palette, a released Space only lets the selection go.
    if (plain && Released(kKeySpace)) {
        m_selectedObject = nullptr;
    }
    return true;
}
