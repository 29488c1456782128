#include "Game/Town/TycoonObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/GameUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TownRecordStream.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "sociallib/CMemoryStream.h"
#include "tessel/scene/ISceneNode.h"

namespace {

// Ids are never reused within a run, so an id found again names the same
// object.
std::atomic<int32_t> sNextObjectId{1};

}  // namespace

TycoonObject::TycoonObject() : m_id(sNextObjectId.fetch_add(1)), m_productionTime(DataManager::GetWallClock()) {}

TycoonObject::~TycoonObject()
{
    TycoonObjectManager::OnObjectDeleted(this);
}

TycoonObject::TycoonObject(std::string templateName, const tessel::core::vector3df& gridPosition, uint32_t flags)
    : m_id(sNextObjectId.fetch_add(1)),
      m_templateName(std::move(templateName)),
      m_position(gridPosition),
      m_flags(flags),
      m_productionTime(DataManager::GetWallClock())
{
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

void TycoonObject::SetLevel(int32_t level)
{
    m_level = level;
    m_constructionStart = 0;
}

float TycoonObject::GetProductionRatio(bool force) const
{
    const DataManager* data = DataManager::GetInstance();
    const int64_t period = data->GetProductionPeriod(m_templateName, m_level);
    if (period <= 0 || (!force && IsUnderConstruction())) {
        return force && period <= 0 ? 1.0f : 0.0f;
    }
    const double elapsed = static_cast<double>(DataManager::GetWallClock() - m_productionTime);
    const float ratio = static_cast<float>(std::clamp(elapsed / static_cast<double>(period), 0.0, 1.0));
    if (!force && ratio * 100.0f < DataManager::GetCoinCollectablePercentage()) {
        return 0.0f;
    }
    return ratio;
}

bool TycoonObject::HasCoinsToCollect() const
{
    if (DataManager::GetInstance()->GetProductionAmount(m_templateName, m_level) <= 0.0f) {
        return false;
    }
    return GetProductionRatio(false) > 0.0f;
}

int32_t TycoonObject::CollectCoins(bool force)
{
    if (!force && !HasCoinsToCollect()) {
        return 0;
    }
    const float amount = DataManager::GetInstance()->GetProductionAmount(m_templateName, m_level);
    const auto coins = static_cast<int32_t>(amount * GetProductionRatio(true));
    m_productionTime = DataManager::GetWallClock();
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_collect_coin");
    }
    return coins;
}

bool TycoonObject::IsLockedByLevel() const
{
    const UserData* profile = DataManager::GetUserData();
    const int32_t level = profile != nullptr ? profile->GetCurrentCarLevel() : 0;
    return DataManager::GetInstance()->GetRequiredLevel(m_templateName, m_level) > level;
}

float TycoonObject::GetUpgradeFractionLeft() const
{
    if (!IsUnderConstruction()) {
        return 0.0f;
    }
    const int64_t buildTime = DataManager::GetInstance()->GetBuildTime(m_templateName, m_level);
    if (buildTime <= 0) {
        return 0.0f;
    }
    const int64_t left = m_constructionStart + buildTime - DataManager::GetWallClock();
    return std::clamp(static_cast<float>(static_cast<double>(left) / static_cast<double>(buildTime)), 0.0f, 1.0f);
}

void TycoonObject::SetHasNeighbours(bool hasNeighbours, bool refresh)
{
    m_hasNeighbours = hasNeighbours;
    if (refresh) {
        RefreshLook();
    }
}

void TycoonObject::SetUnderConstruction(bool underConstruction)
{
    // A start of 0 reads as "no construction", so a clock at 0 starts at 1.
    m_constructionStart = underConstruction ? std::max<int64_t>(DataManager::GetWallClock(), 1) : 0;
}

void TycoonObject::StartUpgrade()
{
    ++m_level;
    SetUnderConstruction(true);
}

void TycoonObject::UpdateConstruction()
{
    CompleteUpgradeIfDue();
}

void TycoonObject::CompleteUpgradeIfDue()
{
    if (m_constructionStart == 0) {
        return;
    }
    const int64_t buildTime = DataManager::GetInstance()->GetBuildTime(m_templateName, m_level);
    if (DataManager::GetWallClock() >= m_constructionStart + buildTime) {
        m_constructionStart = 0;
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
    townrecord::WriteI64(stream, m_constructionStart);
    townrecord::WriteI64(stream, m_productionTime);
}

int32_t TycoonObject::GetElementType() const
{
    return DataManager::GetInstance()->GetElementType(m_templateName);
}

bool TycoonObject::IsSlot() const
{
    return m_templateName.find("SLOT_") != std::string::npos;
}

void TycoonObject::LoadModel(tessel::scene::CSceneManager* sceneManager)
{
    if (sceneManager == nullptr || m_templateName.empty()) {
        return;
    }
    SetSceneNode(GameUtils::LoadScene((m_templateName + ".bdae").c_str(), sceneManager));
}
