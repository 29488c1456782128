#include "Game/Town/TycoonObject.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TownRecordStream.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "sociallib/CMemoryStream.h"
#include "tessel/scene/ISceneNode.h"

namespace {

// Ids are never reused within a run, so an id found again names the same
// object.
std::atomic<int32_t> sNextObjectId{1};

// The tutorial sells its first building at this step and has the player
// collect its coins right after, so it comes with a cycle long produced.
constexpr int32_t kTutorialFirstBuildingStep = 37;
constexpr const char* kTutorialFirstBuilding = "BDG_US_S_HASKPIT";
constexpr int64_t kTutorialFirstBuildingHeadStart = 60000;

// The tutorial's steps hold back every building's coins, but for the two
// that teach collecting.
bool TutorialHoldsCoins()
{
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    return step >= 1 && step <= 60 && step != 39 && step != 40;
}

bool ProducesCoins(int32_t type)
{
    return type == 2 || type == 6 || type == 7;
}

// A second past which a start counts as set: the wall clock never reads 0
// in the game, but a start of 0 would read as "no upgrade".
int64_t SetSecond(int64_t now)
{
    return std::max<int64_t>(now, 1);
}

}  // namespace

TycoonObject::TycoonObject() : m_id(sNextObjectId.fetch_add(1)), m_productionStart(DataManager::GetWallClock())
{
    // Both do nothing until a subclass gives the object its model.
    SaveMaterialTechniques();
    ApplyLightmapChannel();
    RestoreMaterialEffect();
}

TycoonObject::~TycoonObject()
{
    TycoonObjectManager::OnObjectDeleted(this);
}

TycoonObject::TycoonObject(std::string templateName, const tessel::core::vector3df& gridPosition, uint32_t flags)
    : m_id(sNextObjectId.fetch_add(1)),
      m_flags(flags),
      m_templateName(std::move(templateName)),
      m_position(gridPosition),
      m_productionStart(DataManager::GetWallClock())
{
    SaveMaterialTechniques();
    ApplyLightmapChannel();
    // The tutorial's building is bought full, so that its first collection
    // can be taught at once.
    if (TutorialManager::GetInstance()->GetStep() == kTutorialFirstBuildingStep &&
        m_templateName == kTutorialFirstBuilding) {
        m_productionStart -= kTutorialFirstBuildingHeadStart;
    }
    // The profile counts what the player has built of each type; the coins
    // a vehicle drops are not built.
    if (m_templateName != "coin") {
        if (UserData* profile = UserData::GetInstance()) {
            profile->AddTypeCounter(1, GetElementType());
        }
    }
}

void TycoonObject::SetPosition(const tessel::core::vector3df& gridPosition)
{
    m_position = gridPosition;
    UpdatePosition();
}

float TycoonObject::DistanceTo(const TycoonObject& other) const
{
    return GetWorldPosition().getDistanceFrom(other.GetWorldPosition());
}

void TycoonObject::SetWorldRotation(const tessel::core::quaternion& rotation)
{
    m_worldRotation = rotation;
    setRotation(rotation);
}

void TycoonObject::RotateTo(int32_t rotation)
{
    const int32_t target = ((rotation % 4) + 4) % 4;
    while (m_rotation != target) {
        Rotate();
    }
}

void TycoonObject::Serialize(sociallib::CMemoryStream& stream) const
{
    char name[kNameFieldSize] = {};
    std::memcpy(name, m_templateName.data(), std::min<size_t>(m_templateName.size(), kNameFieldSize - 1));
    stream.Write(name, kNameFieldSize);
    townrecord::WriteF32(stream, m_position.X);
    townrecord::WriteF32(stream, m_position.Y);
    townrecord::WriteF32(stream, m_position.Z);
    townrecord::WriteI32(stream, m_rotation);
    townrecord::WriteI32(stream, m_trackNumber);
    townrecord::WriteI32(stream, m_decorationVariant);
    townrecord::WriteU32(stream, m_flags);
    townrecord::WriteI32(stream, m_reservedWord);
    townrecord::WriteI32(stream, m_level);
    townrecord::WriteI64(stream, m_upgradeStart);
    townrecord::WriteI64(stream, m_productionStart);
}

int32_t TycoonObject::GetElementType() const
{
    return DataManager::GetInstance()->GetElementType(m_templateName);
}

bool TycoonObject::IsSlot() const
{
    return m_templateName.find("SLOT_") != std::string::npos;
}

bool TycoonObject::IsSlotKind() const
{
    if (IsSlot()) {
        return true;
    }
    switch (GetElementType()) {
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return true;
    default:
        return false;
    }
}

void TycoonObject::SetLevel(int32_t level)
{
    m_level = level;
    m_upgradeStart = 0;
}

void TycoonObject::LevelUp()
{
    SetLevel(m_level < INT32_MAX ? m_level + 1 : m_level);
}

void TycoonObject::UpdateConstruction()
{
    CompleteUpgradeIfDue();
}

bool TycoonObject::HasCoinsToCollect()
{
    if (TutorialHoldsCoins() || IsSlot() || !ProducesCoins(GetElementType())) {
        return false;
    }
    // An upgrade found done first raises the level whose rates count.
    const bool upgrading = IsUpgrading();
    const DataManager* data = DataManager::GetInstance();
    const int64_t now = DataManager::GetWallClock();
    if (upgrading || data->GetProductionAmount(m_templateName, m_level) <= 0.0f || IsLockedByCarLevel()) {
        m_productionStart = now;
        return false;
    }
    const double share = DataManager::GetCoinCollectablePercentage();
    const double ready = share * static_cast<double>(data->GetProductionPeriod(m_templateName, m_level)) +
                         static_cast<double>(m_productionStart);
    // A clock beyond any second a double can name past the start is past it.
    if (!(ready < 9.2e18)) {
        return false;
    }
    return now > static_cast<int64_t>(ready);
}

float TycoonObject::GetCoinFraction(bool force)
{
    // A forced look only reads: it leaves the cycle where it is.
    if (!force && !HasCoinsToCollect()) {
        return 0.0f;
    }
    const int64_t period = DataManager::GetInstance()->GetProductionPeriod(m_templateName, m_level);
    const int64_t now = DataManager::GetWallClock();
    // A cycle of no time (no record, 0 minutes, no production factor)
    // would divide by 0: it is simply full once begun.
    if (period <= 0) {
        return now > m_productionStart ? 1.0f : 0.0f;
    }
    const double elapsed = static_cast<double>(now) - static_cast<double>(m_productionStart);
    return static_cast<float>(std::clamp(elapsed / static_cast<double>(period), 0.0, 1.0));
}

int32_t TycoonObject::CollectCoins(bool force)
{
    if (!force && !HasCoinsToCollect()) {
        return 0;
    }
    const double bonus = TycoonObjectManager::GetInstance()->GetCoinBonusPercent();
    const double perCycle = DataManager::GetInstance()->GetProductionAmount(m_templateName, m_level);
    const double coins = (bonus / 100.0 + 1.0) * static_cast<double>(GetCoinFraction(force)) * perCycle;
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_collect_coin");
    }
    m_productionStart = DataManager::GetWallClock();
    // Bad data (a negative bonus past -100 %, a huge amount) gives no more
    // than a whole number can hold.
    return static_cast<int32_t>(std::clamp(coins, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

bool TycoonObject::IsLockedByCarLevel() const
{
    const DataManager* data = DataManager::GetInstance();
    if (data->GetElementUpgrade(m_templateName, m_level) == nullptr) {
        return false;
    }
    const UserData* profile = UserData::GetInstance();
    const int32_t carLevel = profile != nullptr ? profile->GetCurrentCarLevel() : 0;
    return carLevel < data->GetRequiredLevel(m_templateName, m_level);
}

int64_t TycoonObject::GetUpgradeTime() const
{
    if (m_level == INT32_MAX) {
        return 0;
    }
    return DataManager::GetInstance()->GetBuildTime(m_templateName, m_level + 1);
}

int64_t TycoonObject::UpgradeEnd() const
{
    const int64_t time = GetUpgradeTime();
    return m_upgradeStart > INT64_MAX - time ? INT64_MAX : m_upgradeStart + time;
}

bool TycoonObject::CanUpgrade()
{
    if (IsUpgrading() || m_level == INT32_MAX) {
        return false;
    }
    return DataManager::GetInstance()->GetElementUpgrade(m_templateName, m_level + 1) != nullptr;
}

bool TycoonObject::StartUpgrade()
{
    if (!CanUpgrade()) {
        return false;
    }
    m_upgradeStart = SetSecond(DataManager::GetWallClock());
    // An upgrade that takes no time is done here.
    CompleteUpgradeIfDue();
    return true;
}

bool TycoonObject::FinishUpgrade()
{
    if (m_upgradeStart <= 0) {
        return false;
    }
    // Rushed, the upgrade ends now, whatever its time: moving its start back
    // past the whole time would run into the "no upgrade" start of 0 on a
    // young clock, and the next cycle counts from now, not from that start.
    m_productionStart = DataManager::GetWallClock();
    LevelUp();
    return true;
}

bool TycoonObject::IsUpgrading()
{
    CompleteUpgradeIfDue();
    return m_upgradeStart > 0;
}

bool TycoonObject::CompleteUpgradeIfDue()
{
    if (m_upgradeStart <= 0) {
        return false;
    }
    const int64_t end = UpgradeEnd();
    if (DataManager::GetWallClock() < end) {
        return false;
    }
    // The next cycle counts from the moment the upgrade ended, so an
    // upgrade that ended while the game was not running has produced since.
    m_productionStart = end;
    LevelUp();
    return true;
}

int32_t TycoonObject::GetUpgradeSecondsLeft() const
{
    if (m_upgradeStart <= 0) {
        return 0;
    }
    const int64_t left = UpgradeEnd() - DataManager::GetWallClock();
    return static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

float TycoonObject::GetUpgradeFractionLeft() const
{
    const int64_t time = GetUpgradeTime();
    if (m_upgradeStart <= 0 || time <= 0) {
        return 0.0f;
    }
    const double left = static_cast<double>(UpgradeEnd()) - static_cast<double>(DataManager::GetWallClock());
    return static_cast<float>(std::clamp(left / static_cast<double>(time), 0.0, 1.0));
}

void TycoonObject::SetHasNeighbours(bool hasNeighbours, bool refresh)
{
    m_hasNeighbours = hasNeighbours;
    if (refresh) {
        RefreshLook();
    }
}

void TycoonObject::LoadModel(tessel::scene::CSceneManager* sceneManager)
{
    if (sceneManager == nullptr || m_templateName.empty()) {
        return;
    }
    SetSceneNode(GameUtils::LoadScene((m_templateName + ".bdae").c_str(), sceneManager));
}
