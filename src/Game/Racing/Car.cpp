// The race car: construction, reset, the accessors other parts of the race
// read, stats and clips.
#include "Game/Racing/Car.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/Town/TycoonMapManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/ISceneNode.h"

namespace carcore {

constexpr const char* kCarReportFile = "src/Game/Racing/Car.cpp";
// Waypoints the race bar counts besides a lap of path 0: the lap counting
// only starts past the first 32.
constexpr int32_t kProgressExtraWaypoints = 32;
constexpr float kQuarterTurn = 1.5707963267948966f;

// The search's temporary reference is dropped on return, so the caller gets a plain pointer that
// is valid only while the node stays in the tree. A null start gives null, which lets callers pass
// on the result of an earlier search unchecked.
tessel::scene::ISceneNode* FindDescendant(tessel::scene::ISceneNode* under, const char* name)
{
    if (under == nullptr) {
        return nullptr;
    }
    // The tree keeps the node alive while the car holds it.
    return under->getSceneNodeFromName(name).get();
}

// The four handling stats of a car record, and its template's magnetization.
void CopyRecordStats(const UserData::CarRecord& record, float& maxSpeed, float& acceleration, float& turnRadius,
                     float& deceleration, float& magnetization)
{
    // The performance indices do not follow the order of the parameters: 1 is acceleration and 2
    // is maximum speed.
    maxSpeed = record.GetPerformance(2);
    acceleration = record.GetPerformance(1);
    turnRadius = record.GetPerformance(3);
    deceleration = record.GetPerformance(4);
    // Without a template for the record's id, the magnetization keeps the value it had before the
    // call.
    if (const uint8_t* carTemplate = DataManager::GetInstance()->GetCarTemplate(record.id)) {
        magnetization = DataManager::GetCarTemplateMagnetization(carTemplate);
    }
}

}  // namespace carcore

Car::Car(CarSetup setup)
{
    Construct(std::move(setup));
}

// The setup's model stays null, so Construct stops after the guide: such a car has no animation
// set, model nodes or effects.
Car::Car(uint16_t pathId, int32_t waypointIndex, float laneOffset)
{
    CarSetup setup;
    setup.pathId = pathId;
    setup.waypointIndex = waypointIndex;
    setup.laneOffset = laneOffset;
    Construct(std::move(setup));
}

Car::~Car()
{
    StopTireScrubSound(false);
    ReleaseVehicleSound();
    m_effects.StopAll();
    m_quickTimeEvent.reset();
    // The guide holds the addresses of this car's maximum speed and turn radius, so it must leave
    // the map's tree before the car's memory goes. Dropping the car's own reference alone would
    // not take it out of the tree.
    if (m_guide) {
        m_guide->remove();
        m_guide.reset();
    }
    if (GetSceneNode() != nullptr) {
        ZKLegacy::Api::debug_out("Car sceneNodeGet!");
        ZKLegacy::Api::debug_out("Car Ptr Deleted!");
    }
}

void Car::Construct(CarSetup setup)
{
    // Set before SetRaceStartState, which turns the scene node only if there is one.
    SetSceneNode(setup.model);
    m_characterName = setup.name;
    // This value stands when the profile has no current car, because ApplyProfileStats then
    // returns before copying any stats.
    m_turnRadius = 1.0f;
    m_pathId = setup.pathId;
    m_waypointIndex = setup.waypointIndex;
    m_laneOffset = setup.laneOffset;
    SetRaceStartState();
    // Turns the model's own forward axis onto +X, the heading a car starts with.
    m_baseRotation.rotationFromTo(setup.forwardAxis, tessel::core::vector3df(1.0f, 0.0f, 0.0f));
    m_baseRotation.normalize();

    // Car's own versions even for a subclass under construction.
    m_quickTimeEvent = Car::CreateQuickTimeEvent();
    ClearRaceTime();
    StartRaceTimer();
    Car::ApplyProfileStats();

    m_guide = new SuperGuide();
    m_guide->SetReferences(m_magnetization, &m_maxSpeed, &m_turnRadius);
    if (tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode()) {
        mapRoot->addChild(m_guide.get());
    }
    // The arrow's material, where a driver draws it (none for a simulated
    // car without a scene).
    if (m_guide->getParent() != nullptr) {
        m_guide->CreateMaterial();
    }

    tessel::scene::ISceneNode* model = GetSceneNode();
    // A car that is only simulated is complete here; everything below needs a model.
    if (model == nullptr) {
        return;
    }
    LoadAnimations(setup.name);
    CreateTrackAnimator();
    m_shadowNode = carcore::FindDescendant(model, "SHADOW");
    m_bodyCentreNode = carcore::FindDescendant(model, "Body_Center");
    if (m_shadowNode != nullptr) {
        m_shadowScale = m_shadowNode->getScale();
    }
    // Every node a step needs is checked once here, so that a model without
    // one is reported once; the steps skip what is missing.
    std::string missing;
    // Builds a list such as "SHADOW, TIRE_FL". FindModelNode searches the same format, so the
    // separator must stay alike in both.
    const auto need = [&missing](const tessel::scene::ISceneNode* node, const char* name) {
        if (node == nullptr) {
            missing += missing.empty() ? "" : ", ";
            missing += name;
        }
    };
    need(m_shadowNode, "SHADOW");
    need(m_bodyCentreNode, "Body_Center");
    // "Root" is looked for only under an existing body centre, so a missing centre is not reported
    // as two missing nodes.
    if (m_bodyCentreNode != nullptr) {
        need(carcore::FindDescendant(m_bodyCentreNode, "Root"), "Root");
    }
    for (const char* tire : kTireNodes) {
        need(carcore::FindDescendant(model, tire), tire);
    }
    if (!missing.empty()) {
        m_reportedMissing = missing;
        ZKLegacy::Api::AssertFail(carcore::kCarReportFile, __LINE__, "Car::Car",
                                  "false && \"The car model '%s' lacks the nodes %s\"", model->getName().c_str(),
                                  missing.c_str());
    }
    CreateEffects();
}

void Car::Reset()
{
    SetRaceStartState();
    ClearRaceTime();
    StartRaceTimer();
    m_effects.StopAll();
    if (m_quickTimeEvent) {
        m_quickTimeEvent->Reset();
    }
    // Gives heading +X, up +Y and side +Z, whatever direction the car had when the race was
    // restarted.
    SetFrame(tessel::core::vector3df(1.0f, 0.0f, 0.0f));
    if (m_guide) {
        m_guide->SetReferences(m_magnetization, &m_maxSpeed, &m_turnRadius);
    }
}

// What construction and a restart both set: the start of a race, keeping the
// place on the path, the stats and the base rotation.
void Car::SetRaceStartState()
{
    m_laps = 0;
    m_lapCrossingArmed = true;
    m_raceEvent = kEventNone;
    m_straightState = 0;
    m_accelerating = false;
    m_nitroHudDirty = true;
    m_nitroHudState = kNitroCoolDown;
    m_nitroEnded = false;
    m_accelerationStartSpeed = 0.0f;
    m_collisionDelay = 1.0f;
    m_timeSinceWallContact = 1.0f;
    m_onTrack = true;
    m_speedFloor = 0.0f;
    m_speed = 0.0f;
    m_maxFuel = static_cast<float>(GameOptions::GetInt("Total Fuel"));
    // The tank starts full, so the maximum has to be read from the options first.
    m_fuel = m_maxFuel;
    m_nitroElapsedTime = 100000.0f;
    m_shortAim = false;
    if (GetSceneNode() != nullptr) {
        GetSceneNode()->setRotation(
            tessel::core::quaternion().fromAngleAxis(carcore::kQuarterTurn, tessel::core::vector3df(0, 1, 0)));
    }
    // Each start draws a new seed, so a restarted race can take another branch where the track
    // splits.
    RedrawLaneSeed();
    SetSizes();
    m_actionClipPlaying = false;
    m_inTrackAnimation = false;
    m_currentAnimation = std::string(1, '\xff');
    m_wheelSpinAngle = 0.0f;
    m_lookAheadScale = 1.0f;
    m_lookAheadTime = 251.0f;
    m_steeringAngle = 0.0f;
    m_nitroActive = false;
}

tessel::core::vector3df Car::getAbsolutePosition() const
{
    // Searched by name on every call. With no body centre or no "Root" under it, the simulated
    // position is the answer.
    tessel::scene::ISceneNode* root = carcore::FindDescendant(m_bodyCentreNode, "Root");
    return root != nullptr ? root->getAbsolutePosition() : m_position;
}

// The previous position and the scene node stay where they were.
void Car::SetSimPosition(const tessel::core::vector3df& position)
{
    m_position = position;
    m_targetPoint = position;
}

void Car::SetFrame(const tessel::core::vector3df& heading)
{
    m_heading = heading;
    m_up = tessel::core::vector3df(0.0f, 1.0f, 0.0f);
    // The side is a unit vector only for a level unit heading: (0.8, 0.6, 0) gives (0, 0, 0.8).
    m_turnAxisSide = m_heading.crossProduct(m_up);
}

float Car::GetEffectiveSpeed() const
{
    return m_qteBoostActive ? m_speed + m_qteBoostSpeed : m_speed;
}

void Car::RedrawLaneSeed()
{
    m_laneSeed = GameRandom::Next();
}

void Car::SetLookAhead(const tessel::core::vector3df& offset, int32_t waypoint, float fraction)
{
    m_lookAheadOffset = offset;
    m_lookAheadWaypoint = waypoint;
    m_lookAheadFraction = fraction;
}

void Car::SetCurrentPiece(const uint8_t* elementTemplate)
{
    m_currentPiece = elementTemplate;
    if (elementTemplate != nullptr && DataManager::GetTemplateKeepSlope(elementTemplate) == 0) {
        // Only the height is cleared and the length is not restored: (0.8, 0.6, 0) becomes (0.8,
        // 0, 0).
        m_heading.Y = 0.0f;
    }
}

// Always measures by path 0, whichever path the car is on. With 100 waypoints the total is 132: at
// laps 0, waypoint 40 gives 40/132, about 0.30, while waypoint 10 counts as 110 and gives about
// 0.83. Each lap adds a whole 1, so from one lap on the cap decides the result.
float Car::GetRaceProgress(int32_t laps) const
{
    const int32_t waypoints = DataManager::GetInstance()->GetRacePathWaypointCount(0);
    const float total = static_cast<float>(waypoints + carcore::kProgressExtraWaypoints);
    int32_t w = m_waypointIndex;
    if (w < carcore::kProgressExtraWaypoints) {
        w += waypoints;
    }
    const float progress = (static_cast<float>(w) + total * static_cast<float>(laps)) / total;
    return std::min(progress, 1.0f);
}

// Does not look at the race timer flag; a caller that wants a stopped timer to hold the times must
// check IsRaceTimerRunning first.
void Car::AddRaceTime(float seconds)
{
    m_lapTime += seconds;
    m_raceTime += seconds;
}

void Car::ClearRaceTime()
{
    m_lapTime = 0.0f;
    m_raceTime = 0.0f;
    m_lastLapTime = 0.0f;
}

void Car::SetRaceEvent(int32_t event)
{
    m_raceEvent = event;
    // Every call restarts the straight state, even one that sets kEventNone, so a caller that
    // wants another state must set it afterwards.
    m_straightState = 0;
}

void Car::ApplyProfileStats()
{
    UserData* profile = UserData::GetInstance();
    UserData::CarRecord* record = profile->GetCurrentCar();
    m_driftLookAhead = 0;
    // Without a current car the earlier stats stay; only the drift look-ahead has been cleared.
    if (record == nullptr) {
        return;
    }
    // Works on the profile's own record, not on a copy, and comes before the stats are read from
    // it.
    UserData::ApplyVehicleStats(*record);
    carcore::CopyRecordStats(*record, m_maxSpeed, m_acceleration, m_turnRadius, m_deceleration, m_magnetization);
}

// Looks the record up by m_characterName, which must already hold the bare character name. The
// record is a local copy, so the profile's current car is not touched.
void Car::ApplyCharacterStats()
{
    UserData::CarRecord record = UserData::GetCarRecordFromList(m_characterName);
    UserData::ApplyVehicleStats(record);
    carcore::CopyRecordStats(record, m_maxSpeed, m_acceleration, m_turnRadius, m_deceleration, m_magnetization);
    m_driftLookAhead = 0;
}

void Car::UpdateSpeedGuide(const SpeedGuideInputs& inputs)
{
    if (!m_guide) {
        return;
    }
    m_guide->Update(inputs, m_speed);
    // The option is read at every step, so switching it shows or hides the guide during a race.
    m_guide->setVisible(GameOptions::GetBool("Use Speed Guide"));
}

void Car::UpdateGuideHidden(const SpeedGuideInputs& inputs)
{
    if (!m_guide) {
        return;
    }
    // The guide is fed although it is hidden, since a computer driver's nitro decision uses its
    // risk of the road ahead.
    m_guide->Update(inputs, m_speed);
    m_guide->setVisible(false);
}

std::unique_ptr<QuickTimeEvent> Car::CreateQuickTimeEvent()
{
    return std::make_unique<QuickTimeEvent>(this);
}

// Call it from the subclass's constructor body: only then does the virtual CreateQuickTimeEvent
// reach the subclass's version. Call it once, because a second pass would cut the name again:
// "char_bob_red" becomes "bob", and "bob" becomes empty.
void Car::BecomeComputerDriven()
{
    // The old event goes first, so that two events never exist for the same car.
    m_quickTimeEvent.reset();
    m_quickTimeEvent = CreateQuickTimeEvent();
    m_trackAnimator.SetSlowMotionEnabled(false);
    m_characterName = CharacterNameOfModel(m_characterName);
    ApplyCharacterStats();
}

// "char_bob_red" and "char_bob" both give "bob". The first five characters are skipped without
// being compared with "char_", and a name of five characters or fewer gives an empty string.
std::string CharacterNameOfModel(const std::string& modelName)
{
    constexpr size_t kPrefix = 5;  // "char_"
    if (modelName.size() <= kPrefix) {
        return std::string();
    }
    const size_t end = modelName.find('_', kPrefix);
    return modelName.substr(kPrefix, end == std::string::npos ? std::string::npos : end - kPrefix);
}

tessel::scene::ISceneNode* Car::FindModelNode(const char* name)
{
    tessel::scene::ISceneNode* model = GetSceneNode();
    // A car without a model gets null and no report, since nothing is missing from it.
    if (model == nullptr) {
        return nullptr;
    }
    tessel::scene::ISceneNode* node = carcore::FindDescendant(model, name);
    if (node != nullptr) {
        return node;
    }
    // The nodes checked at construction were reported then; a node asked for
    // later is reported the first time it is missed.
    const std::string key = std::string(", ") + name + ",";
    // Separators on both sides make only whole names match: in ", SHADOW, TIRE_FL," the key ",
    // TIRE_FL," is found, but ", TIRE_F," is not.
    if ((", " + m_reportedMissing + ",").find(key) == std::string::npos) {
        m_reportedMissing += m_reportedMissing.empty() ? name : std::string(", ") + name;
        ZKLegacy::Api::AssertFail(carcore::kCarReportFile, __LINE__, "Car::FindModelNode",
                                  "false && \"The car model '%s' lacks the node %s\"", model->getName().c_str(), name);
    }
    return nullptr;
}

// The sizes are the same for every model. The halves are stored separately, so a change to the
// width or length must be made to its half too.
void Car::SetSizes()
{
    m_width = 105.0f;
    m_length = 195.0f;
    m_halfWidth = 52.5f;
    m_halfLength = 97.5f;
}
