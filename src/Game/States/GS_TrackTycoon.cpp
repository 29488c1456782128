/*
 * Keeps the challenger panels of the tycoon movie in step with the cars DataManager lists, and
 * turns a tap on a panel or a car into a rival race. Update runs the base frame first, then
 * UpdateChallengers, which sets the locks, projects the cars through the camera and places the
 * panels. Taps enter through OnRaceButtonTapped or OnObjectTapped, check the lock the last frame
 * set, and meet in Challenge. An entry's place in the list ties together its lock, panel, car
 * frame and button, so the list's order matters.
 */
#include "Game/States/GS_TrackTycoon.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_StartRace.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/TycoonObject.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/core/String.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

using tessel::core::vector2di;

namespace tracktycoon {

constexpr const char* kMovie = "tycoon.swf";
constexpr const char* kChallengers = "mc_challengers";
// Stands apart from the race button inside each panel: Resume hides this one, and SetRaceListeners
// listens only to the panels' own.
constexpr const char* kRaceButton = "race_container.btn_race";
constexpr const char* kMission = "mc_mission";
// The clips are numbered 00 to 14, which is why Resume counts from zero and pads to two digits.
constexpr int32_t kBubbleClips = 15;
// A challenger's template name carries its character's name from here.
constexpr size_t kCharacterNameStart = 5;
constexpr const char* kPortraitSuffix = "_VS.png";

// The four characters a tap on their vehicle challenges.
constexpr const char* kRacingCharacters[] = {"char_BRUNDT_low", "char_PELLO_low", "char_VITTORAN_low",
                                             "char_KORVALE_low"};

// The paths of one panel's clips, made once.
struct PanelPaths {
    std::string panel;
    std::string raceButton;
    std::string car;
    std::string lock;
    // A bare name such as CarIcon2, not a path under the panel; ReplaceTexture is given it as it
    // stands.
    std::string bitmap;
};

const std::vector<PanelPaths>& Panels()
{
    // Built on the first call and not changed afterwards, so the c_str pointers handed to the
    // movie stay valid between frames. An entry's place is its panel's number: entry 2 holds
    // mc_challengers.challenge2, the three clips below it and CarIcon2. There are exactly
    // kPanelCount entries, which lets callers index with a panel number without another check.
    static const std::vector<PanelPaths> panels = [] {
        std::vector<PanelPaths> made;
        for (int32_t i = 0; i < GS_TrackTycoon::kPanelCount; ++i) {
            char name[64];
            std::snprintf(name, sizeof(name), "mc_challengers.challenge%d", static_cast<int>(i));
            PanelPaths paths;
            paths.panel = name;
            paths.raceButton = paths.panel + ".btn_race";
            paths.car = paths.panel + ".car";
            paths.lock = paths.panel + ".lock";
            std::snprintf(name, sizeof(name), "CarIcon%d", static_cast<int>(i));
            paths.bitmap = name;
            made.push_back(std::move(paths));
        }
        return made;
    }();
    return panels;
}

// The list and its cars belong to DataManager, and this hands out a reference, not a copy. Callers
// must allow for a null entry, which still keeps its place in the numbering.
std::vector<std::unique_ptr<ChallengeCar>>& Challengers()
{
    return DataManager::GetInstance()->challengers;
}

// How many of the map's challengers the player may race, in list order:
// the profile's second further word, one in a new profile.
int32_t UnlockedChallengeCount()
{
    // Without a profile the count is 0, so UpdateChallengers locks the whole list.
    const UserData* profile = DataManager::GetUserData();
    return profile != nullptr ? profile->GetProfileWord(1) : 0;
}

// The portrait's texture, read from the data only when the file is there,
// so that a missing picture raises no report from the texture manager;
// null when it is missing or does not load.
boost::intrusive_ptr<tessel::video::ITexture> LoadPortrait(const std::string& file)
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr) {
        return nullptr;
    }
    // A texture the manager already holds is used without a look at the files, so the same picture
    // on two panels is read once.
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->findTexture(file.c_str());
    tessel::io::IFileSystem* files = textures->getFileSystem();
    if (!texture && files != nullptr && files->existFile(file.c_str())) {
        texture = textures->getTexture(file.c_str());
    }
    return texture;
}

}  // namespace tracktycoon

// Accepts its own id and whatever the base classes accept, while isKindOf matches the one id
// alone.
bool GS_TrackTycoon::IsType(int stateType)
{
    return stateType == kTypeId || GS_TycoonMode::IsType(stateType);
}

std::string GS_TrackTycoon::GetCharacterName(const std::string& templateName)
{
    using tracktycoon::kCharacterNameStart;
    // A name of five characters or fewer has nothing after the prefix; the empty answer makes
    // ShowPortrait leave the bitmap alone.
    if (templateName.size() <= kCharacterNameStart) {
        return {};
    }
    const size_t end = templateName.find('_', kCharacterNameStart);
    // For "char_VITTORAN_low" the next underscore is at 13, so 13 - 5 = 8 characters are taken.
    // Without a second underscore the rest of the name is used, as "PELLO" from "char_PELLO".
    return templateName.substr(kCharacterNameStart,
                               end == std::string::npos ? std::string::npos : end - kCharacterNameStart);
}

vector2di GS_TrackTycoon::GetPanelPoint(int32_t index) const
{
    if (index < 0 || index >= kPanelCount) {
        return {};
    }
    return m_PanelPoints[static_cast<size_t>(index)];
}

// The base Resume goes first because it shows the HUD, builds the race paths and creates the fleet
// whose sounds are resumed at the end. Its tutorial steps may hide fuel, coins or cash; the calls
// below come later, so a track map ends up showing all three.
void GS_TrackTycoon::Resume()
{
    using namespace tracktycoon;
    GS_TycoonMode::Resume();
    SetRaceListeners(true);
    FlashManager* flash = FlashManager::GetInstance();
    float x = 0.0f;
    float y = 0.0f;
    // Finds where the movie's origin falls on the screen; the bubble clips are all given that one
    // point, with the fractions cut off.
    flash->ToScreenCoordinates(0.0f, 0.0f, x, y);
    for (int32_t i = 0; i < kBubbleClips; ++i) {
        char clip[64];
        std::snprintf(clip, sizeof(clip), "mc_bubbles.btn_BuildingBubble_%02d", static_cast<int>(i));
        flash->GetClipAbsolutePosition(kMovie, clip, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    flash->SetVisible(kMovie, kChallengers, true);
    flash->SetVisible(kMovie, kRaceButton, false);
    flash->SetVisible(kMovie, kMission, true);
    PlayerHUD* hud = PlayerHUD::GetInstance();
    hud->SetFuelVisible(true);
    hud->SetCoinsVisible(true);
    hud->SetCashVisible(true);
    // The movie may have been loaded again while the builder was away.
    m_PanelPortraits.fill(std::string());
    TrackNPCFleet::GetInstance()->ResumeSounds();
}

// The base Pause can return early when an exit is requested, but the steps below still run, so
// listeners, panels and fleet sounds stop in both cases.
void GS_TrackTycoon::Pause()
{
    GS_TycoonMode::Pause();
    SetRaceListeners(false);
    FlashManager::GetInstance()->SetVisible(tracktycoon::kMovie, tracktycoon::kChallengers, false);
    TrackNPCFleet::GetInstance()->PauseSounds();
}

void GS_TrackTycoon::Release()
{
    // A late tap finds no listener, and the map that comes next shows no
    // panel of this one.
    SetRaceListeners(false);
    FlashManager::GetInstance()->SetVisible(tracktycoon::kMovie, tracktycoon::kChallengers, false);
    GS_TycoonMode::Release();
    // The fleet is reached through a shared instance and not owned by this state, so its vehicles
    // have to be deleted here. SetUpMapServices creates them again on the next map that has race
    // paths.
    TrackNPCFleet::GetInstance()->DeleteAll();
}

void GS_TrackTycoon::Update(int64_t dt)
{
    // The panels are placed after the base frame, so they are projected with the camera as that
    // frame left it.
    GS_TycoonMode::Update(dt);
    UpdateChallengers();
}

void GS_TrackTycoon::SetRaceListeners(bool on)
{
    FlashManager* flash = FlashManager::GetInstance();
    for (const tracktycoon::PanelPaths& paths : tracktycoon::Panels()) {
        // The handle is looked up on each call and not kept, and a button the movie lacks is
        // passed over without stopping the others. Panels without a challenger get a listener too;
        // whom a tap names is settled only when it arrives.
        swfcore::CharacterHandle button = flash->GetCharacterHandle(tracktycoon::kMovie, paths.raceButton.c_str());
        if (!button.isValid()) {
            continue;
        }
        // Replaced, so that resuming twice leaves one listener.
        button.removeEventListener("tap", &OnRaceButtonTapped, false);
        if (on) {
            button.addEventListener("tap", &OnRaceButtonTapped, 0, false, 0);
        }
    }
}

void GS_TrackTycoon::UpdateChallengers()
{
    using namespace tracktycoon;
    std::vector<std::unique_ptr<ChallengeCar>>& challengers = Challengers();
    const int32_t unlocked = UnlockedChallengeCount();
    // With an unlocked count of 2, entries 0 and 1 open and the rest lock. This covers the whole
    // list, also the challengers beyond the last panel, because OnObjectTapped reads the same lock
    // when the car itself is tapped.
    for (size_t i = 0; i < challengers.size(); ++i) {
        if (challengers[i]) {
            challengers[i]->SetLocked(static_cast<int32_t>(i) >= unlocked);
        }
    }

    // The base Create fills the width from the render target; when it had none, the driver's
    // screen size stands in.
    int32_t width = m_ScreenWidth;
    if (width <= 0 && m_Driver != nullptr) {
        width = m_Driver->getScreenSize().X;
    }
    // The projection answers window pixels, which is the design point
    // (1136 x 640) scaled by the viewport; the widest screens count in
    // points of two pixels, and the panel goes back to the pixel they name.
    const int32_t pointSize = width >= kHalvingWidth ? 2 : 1;
    Game* game = Game::GetInstance();
    tessel::scene::CCollisionManager* collision = game != nullptr ? game->GetCollisionManager() : nullptr;
    FlashManager* flash = FlashManager::GetInstance();
    const std::vector<PanelPaths>& panels = Panels();
    for (int32_t i = 0; i < kPanelCount; ++i) {
        const PanelPaths& paths = panels[static_cast<size_t>(i)];
        // A reference into the member array: what is written here is what GetPanelPoint answers
        // and what the next frame compares with.
        vector2di& point = m_PanelPoints[static_cast<size_t>(i)];
        ChallengeCar* challenger =
            static_cast<size_t>(i) < challengers.size() ? challengers[static_cast<size_t>(i)].get() : nullptr;
        if (challenger == nullptr) {
            point = vector2di(0, 0);
            flash->GetClipAbsolutePosition(kMovie, paths.panel.c_str(), 0, 0);
            // Parked in the corner, a panel that names nobody would still
            // show a race button that starts nothing.
            flash->SetVisible(kMovie, paths.panel.c_str(), false);
            continue;
        }
        flash->SetVisible(kMovie, paths.panel.c_str(), true);
        if (tessel::scene::ISceneNode* node = challenger->GetSceneNode()) {
            // Brings the node's absolute transform up to date before the view point is asked for
            // and projected.
            node->updateAbsolutePosition();
        }
        const vector2di screen =
            collision != nullptr ? collision->getScreenPointFromPosition(challenger->GetViewPoint(), m_Camera.getNode())
                                 : vector2di(0, 0);
        // Whole-number division drops the odd pixel: on a 2048-wide screen a projected X of 1001
        // is stored as 500 and the panel goes to pixel 1000. On narrower screens the divisor is 1
        // and nothing changes.
        const vector2di placed(screen.X / pointSize, screen.Y / pointSize);
        if (placed != point) {
            // Said once per move, so that a run's log tells where each
            // panel stands.
            ZKLegacy::Api::debug_out("GS_TrackTycoon panel %d at %d %d", static_cast<int>(i),
                                     static_cast<int>(placed.X * pointSize), static_cast<int>(placed.Y * pointSize));
        }
        point = placed;
        flash->GetClipAbsolutePosition(kMovie, paths.panel.c_str(), point.X * pointSize, point.Y * pointSize);
        ShowPortrait(i, GetCharacterName(challenger->GetTemplateName()));
        // The panel's number picks the frame of its car clip, so the vehicle shown follows the
        // place in the list, not the character's name.
        flash->GotoFrame(kMovie, paths.car.c_str(), i, false);
        const bool locked = challenger->IsLocked();
        flash->SetVisible(kMovie, paths.lock.c_str(), locked);
        swfcore::CharacterHandle button = flash->GetCharacterHandle(kMovie, paths.raceButton.c_str());
        if (button.isValid()) {
            // Written each frame so that the movie's button follows the lock. It governs only the
            // movie's side; StartChallenge checks the lock itself.
            button.setMember(swfcore::String("disabled"), swfcore::ASValue(locked));
        }
    }
}

void GS_TrackTycoon::ShowPortrait(int32_t index, const std::string& name)
{
    using namespace tracktycoon;
    std::string& shown = m_PanelPortraits[static_cast<size_t>(index)];
    const std::string file = name + kPortraitSuffix;
    // This runs each frame for each occupied panel, so these tests come before any texture work:
    // "BRUNDT" becomes "BRUNDT_VS.png", and nothing more happens once the panel shows that file.
    if (name.empty() || shown == file || m_FailedPortraits.count(file) != 0) {
        return;
    }
    boost::intrusive_ptr<tessel::video::ITexture> texture = LoadPortrait(file);
    if (!texture) {
        ZKLegacy::Api::debug_out("GS_TrackTycoon: no portrait %s for panel %d", file.c_str(), static_cast<int>(index));
        // The set is shared by the panels and Resume does not clear it, so a failed file is
        // skipped on all of them for as long as this state lives.
        m_FailedPortraits.insert(file);
        return;
    }
    const std::string& bitmap = Panels()[static_cast<size_t>(index)].bitmap;
    FlashManager::GetInstance()->ReplaceTexture(kMovie, bitmap.c_str(), texture.get());
    ZKLegacy::Api::debug_out("GS_TrackTycoon: portrait %s on %s", file.c_str(), bitmap.c_str());
    shown = file;
}

// The last test before a race from a panel: a null entry or a lock set by UpdateChallengers ends
// it silently.
void GS_TrackTycoon::StartChallenge(int32_t index)
{
    std::vector<std::unique_ptr<ChallengeCar>>& challengers = tracktycoon::Challengers();
    if (index < 0 || static_cast<size_t>(index) >= challengers.size()) {
        return;
    }
    ChallengeCar* challenger = challengers[static_cast<size_t>(index)].get();
    if (challenger == nullptr || challenger->IsLocked()) {
        return;
    }
    Challenge(GetCharacterName(challenger->GetTemplateName()));
}

void GS_TrackTycoon::OnObjectTapped(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    const std::string& name = object->GetTemplateName();
    // The whole template name must match one of the four. A challenger with another name can still
    // be raced, but only through its panel, since StartChallenge does not look at this list.
    const bool racing =
        std::any_of(std::begin(tracktycoon::kRacingCharacters), std::end(tracktycoon::kRacingCharacters),
                    [&name](const char* character) { return name == character; });
    if (!racing) {
        return;
    }
    // Only the challengers carry a lock; the four characters stand on the
    // map as nothing else.
    const auto* challenger = dynamic_cast<const ChallengeCar*>(object);
    if (challenger == nullptr || challenger->IsLocked()) {
        return;
    }
    Challenge(GetCharacterName(name));
}

void GS_TrackTycoon::Challenge(const std::string& name)
{
    // The rival is stored before the start popup is constructed, so the name is already in place
    // for it.
    DataManager::GetInstance()->SetRivalName(name);
    StateUtils::PushOverCurrent(new GS_StartRace(GS_StartRace::kRivalRaceMode));
}

void GS_TrackTycoon::OnRaceButtonTapped(swfcore::NativeEventCall& call)
{
    if (ListProtocol::IsCurrentStateBeingReleased()) {
        return;
    }
    // The listener is static and carries no state, so it asks for the current one. If another
    // state is on top, the cast gives null and the tap is dropped.
    auto* track = dynamic_cast<GS_TrackTycoon*>(StateUtils::GetCurrentState());
    // In ActionScript events the current target is the object that holds the listener, while the
    // target may be a clip inside it; the button is wanted, so the former is preferred.
    swfcore::CharacterHandle* button = call.currentTarget != nullptr ? call.currentTarget : call.target;
    if (track == nullptr || button == nullptr) {
        return;
    }
    // The movie is outside input: an index that names no challenger, or a
    // button without one, is dropped.
    const std::optional<int32_t> index = ListProtocol::GetButtonIndex(*button, tracktycoon::Challengers().size());
    // The index is only known to lie within the list; StartChallenge still has to rule out a null
    // or locked entry.
    if (index) {
        track->StartChallenge(*index);
    }
}
