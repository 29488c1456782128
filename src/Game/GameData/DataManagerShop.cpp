// The data manager's part in the town shop: the shop and garage lists, the
// purchase of town objects and the building badges of the town traffic.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Core/GameRandom.h"
#include "Core/PackedRecordLayout.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/States/GS_Help.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"

namespace {

namespace shoplayout = PackedRecordLayout;

// Byte offsets into the packed records. Three of them are 64 without a clash, since they belong to
// different lists: the element template, the market price and the upgrade record. The offsets
// after them are all read from the upgrade record.
constexpr uint32_t kShopTemplateTypeOffset = 64;
constexpr uint32_t kShopMarketValueOffset = 64;
constexpr uint32_t kShopRequiredLevelOffset = 64;
constexpr uint32_t kShopPriceOffset = 68;
constexpr uint32_t kShopCurrencyOffset = 72;
constexpr uint32_t kShopValue76Offset = 76;
constexpr uint32_t kShopPeriodMinutesOffset = 84;
constexpr uint32_t kShopPeriodAmountOffset = 88;
constexpr uint32_t kShopFinishPriceOffset = 96;

// Added to an element's name, this gives the key of its level 0 record in the upgrade list.
constexpr char kShopLevelZeroSuffix[] = "_00";
constexpr char kShopDisplayPrefix[] = "ELEMENTS.";
constexpr char kShopDisplaySuffix[] = ".text";

// The large buildings (3x3 and 4x4): one of each per map.
constexpr int32_t kShopLargeBuildingTypes[] = {6, 7};

// Tutorial steps that offer one element only.
struct ShopTutorialLock {
    // While the tutorial is at this step, GetShopList locks everything except onlyElement; the
    // other elements stay in the list.
    int32_t step;
    const char* onlyElement;
};
constexpr ShopTutorialLock kShopTutorialLocks[] = {{19, "SRD_US_ST_LOOP"}, {37, "BDG_US_S_HASKPIT"}};

// The delays are whole multiples of this many seconds, from 1 to kBadgeDelayChoices times: 30, 60,
// 90, 120 or 150.
constexpr int32_t kBadgeDelayStep = 30;
constexpr int32_t kBadgeDelayChoices = 5;

// A sum of two list words: hostile values are held at the 32-bit range
// instead of wrapping.
int32_t ShopClampedSum(int32_t a, int32_t b)
{
    // The sum is made in 64 bits, where two 32-bit values cannot overflow: 2147483647 + 1 is held
    // at 2147483647.
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The tutorial lock of the current step, or null outside those steps.
const ShopTutorialLock* ShopTutorialLockNow()
{
    const int32_t step = TutorialManager::GetInstance()->GetStep();
    for (const ShopTutorialLock& lock : kShopTutorialLocks) {
        if (step == lock.step) {
            return &lock;
        }
    }
    return nullptr;
}

bool ShopIsLargeBuilding(int32_t type)
{
    return std::find(std::begin(kShopLargeBuildingTypes), std::end(kShopLargeBuildingTypes), type) !=
           std::end(kShopLargeBuildingTypes);
}

void ShowShortMoney(const char* messageKey)
{
    auto* popup = new GS_Help(messageKey, 1, 0);
    if (Game* game = Game::GetInstance()) {
        game->PushState(popup);
    } else {
        delete popup;  // no game to show it in
    }
}

}  // namespace

// Builds the list for one element type from three sources: the market prices lead, the template
// gives the type, and the level 0 upgrade gives price, currency and required level. An element
// missing from one of them is left out. Without rebuild the last list comes back whatever
// elementType says, so a change of type needs rebuild. The reference is to a member that the next
// rebuild refills.
const std::vector<DataManager::ShopEntry>& DataManager::GetShopList(int32_t elementType, bool rebuild)
{
    if (!rebuild) {
        return m_shopList;
    }
    m_shopListType = elementType;
    m_shopList.clear();
    m_shopList.reserve(m_lists[kMarketPrices].records.size());
    // The level-0 upgrade names are made in one buffer: the list's names fit
    // its 64-byte field.
    char upgradeName[shoplayout::kNameWidth + 8];
    const ShopTutorialLock* tutorialLock = ShopTutorialLockNow();
    const int32_t carLevel = UserData::GetInstance()->GetCurrentCarLevel();
    // Both lists are in name order: the templates are met walking along.
    const auto& templates = m_lists[kElementTemplates].records;
    auto templateAt = templates.begin();
    for (const auto& [name, market] : m_lists[kMarketPrices].records) {
        // Moves on to the first template whose name is not below the market name, so both lists
        // are walked just once. With templates A, B, C and market names A, C, the step to C passes
        // over B. This relies on both lists having the same name order.
        while (templateAt != templates.end() && templateAt->first < name) {
            ++templateAt;
        }
        if (templateAt == templates.end() || templateAt->first != name) {
            continue;
        }
        const uint8_t* elementTemplate = templateAt->second;
        // The length test has to come before the copies below, which write the name into a buffer
        // of fixed size.
        if (name.size() > shoplayout::kNameWidth ||
            shoplayout::Record(elementTemplate).Int(kShopTemplateTypeOffset) != elementType ||
            name.find("SLOT_") != std::string::npos) {
            continue;
        }
        // No terminating zero is copied; the string view carries the length instead. A name of 10
        // characters gives a key of 13.
        std::memcpy(upgradeName, name.data(), name.size());
        std::memcpy(upgradeName + name.size(), kShopLevelZeroSuffix, sizeof kShopLevelZeroSuffix - 1);
        const uint8_t* upgrade =
            GetRecord(kElementUpgrades, std::string_view(upgradeName, name.size() + sizeof kShopLevelZeroSuffix - 1));
        if (upgrade == nullptr) {
            continue;
        }
        const shoplayout::Record record(upgrade);
        ShopEntry entry;
        entry.price = record.Int(kShopPriceOffset);
        // A market value of 5 and a price of 100 sort the entry at 105. The clamp keeps a huge sum
        // at the end of the list, where a wrapped one would turn negative and come first.
        entry.sortKey = ShopClampedSum(shoplayout::Record(market).Int(kShopMarketValueOffset), entry.price);
        entry.elementType = elementType;
        entry.templateName = name;
        entry.productionAmount = record.Int(kShopPeriodAmountOffset);
        entry.productionMinutes = record.Int(kShopPeriodMinutesOffset);
        entry.value76 = record.Int(kShopValue76Offset);
        entry.currency = record.Int(kShopCurrencyOffset);
        entry.requiredLevel = record.Int(kShopRequiredLevelOffset);
        entry.displayName.reserve(sizeof kShopDisplayPrefix + name.size() + sizeof kShopDisplaySuffix);
        entry.displayName.append(kShopDisplayPrefix).append(name).append(kShopDisplaySuffix);
        // In a locked tutorial step only the name counts and the car level is ignored. Otherwise
        // car level 3 opens an element that requires 3 and locks one that requires 4.
        const bool locked =
            tutorialLock != nullptr ? name != tutorialLock->onlyElement : carLevel < entry.requiredLevel;
        entry.locked = locked ? 1 : 0;
        // A large building already on the map is dropped so that it cannot be offered twice. A
        // locked one stays listed, as its lock already marks it.
        if (entry.locked == 0 && ShopIsLargeBuilding(elementType) &&
            TycoonObjectManager::GetInstance()->getNumObjects(name) > 0) {
            continue;
        }
        m_shopList.push_back(std::move(entry));
    }
    // A stable sort leaves entries with equal keys in the name order of the walk above, so the
    // list comes out the same each time.
    std::stable_sort(m_shopList.begin(), m_shopList.end(),
                     [](const ShopEntry& a, const ShopEntry& b) { return a.sortKey < b.sortKey; });
    return m_shopList;
}

const std::vector<DataManager::ShopEntry>& DataManager::GetShopListForElement(std::string_view templateName,
                                                                              bool rebuild)
{
    return GetShopList(GetElementType(templateName), rebuild);
}

// Sorts the vehicles into groups and joins them in a fixed order: not owned, the selected car,
// owned and listed first, then the other owned ones. Without rebuild the last result is returned,
// so a change to the owned cars shows only after a rebuild.
const std::vector<UserData::CarRecord>& DataManager::GetCarLists(bool rebuild)
{
    if (!rebuild) {
        return m_carList;
    }
    m_carList.clear();
    m_carsNotOwned.clear();
    m_carsOwnedListedFirst.clear();
    m_carsOwnedOthers.clear();
    UserData* profile = UserData::GetInstance();
    const UserData::CarRecord* selected = profile->GetCurrentCar();
    for (const auto& [id, vehicle] : m_lists[kVehicles].records) {
        // The selected car is passed over here and added from its own record further down, so it
        // appears once only.
        if (selected != nullptr && selected->id == id) {
            continue;
        }
        UserData::CarRecord record;
        record.displayName = "ELEMENTS." + id + ".text";
        const UserData::CarRecord* owned = profile->GetOwnedCar(id);
        // Only an owned car has progress to copy; for the others the record keeps its initial
        // values.
        if (owned != nullptr) {
            std::copy(std::begin(owned->upgradeLevels), std::end(owned->upgradeLevels), record.upgradeLevels);
            std::copy(std::begin(owned->upgradeTimers), std::end(owned->upgradeTimers), record.upgradeTimers);
            record.listedFirst = owned->listedFirst;
            record.level = owned->level;
            record.xp = owned->xp;
        }
        record.id = id;
        // Comes after the id and the upgrade levels are filled in, as the record is all that the
        // call is given to work from.
        UserData::ApplyVehicleStats(record);
        if (owned == nullptr) {
            m_carsNotOwned.push_back(std::move(record));
        } else if (record.listedFirst != 0) {
            m_carsOwnedListedFirst.push_back(std::move(record));
        } else {
            m_carsOwnedOthers.push_back(std::move(record));
        }
    }
    // The groups are copied, not moved, so the separate member lists stay filled beside the joined
    // one.
    m_carList = m_carsNotOwned;
    if (selected != nullptr) {
        m_carList.push_back(*selected);
    }
    m_carList.insert(m_carList.end(), m_carsOwnedListedFirst.begin(), m_carsOwnedListedFirst.end());
    m_carList.insert(m_carList.end(), m_carsOwnedOthers.begin(), m_carsOwnedOthers.end());
    return m_carList;
}

// Makes every check before money moves, so a false return leaves the balance and the object's
// upgrade as they were. After payment the upgrade is started or finished, the quests are told and
// the map is saved.
bool DataManager::Buy(TycoonObject* object)
{
    if (object == nullptr) {
        return false;
    }
    // A running upgrade is rushed for its cash price; otherwise the next
    // one starts. Asked first, as an upgrade found done raises the level.
    const bool finishing = object->IsUpgrading();
    const std::string name = object->GetTemplateName();
    // Widened before adding, since a level at the 32-bit maximum would overflow. Such a level
    // finds no upgrade record and the purchase is refused.
    const int64_t nextLevel = int64_t{object->GetLevel()} + 1;
    const uint8_t* upgrade = nextLevel <= std::numeric_limits<int32_t>::max()
                                 ? GetElementUpgrade(name, static_cast<int32_t>(nextLevel))
                                 : nullptr;
    if (upgrade == nullptr) {
        return false;
    }
    const shoplayout::Record record(upgrade);
    // Rushing costs cash even where the upgrade itself was paid for in coins, and it takes its
    // price from another field of the same record.
    const bool cash = finishing || record.Int(kShopCurrencyOffset) == PackedRecordLayout::kCurrencyCash;
    const int32_t price = record.Int(finishing ? kShopFinishPriceOffset : kShopPriceOffset);
    // Paying adds the negated price to the balance, so a negative price would hand out money. A
    // price of 0 goes through.
    if (price < 0) {
        ZKLegacy::Api::debug_out("DataManager::Buy: %s level %" PRId64 " has the negative price %" PRId32, name.c_str(),
                                 nextLevel, price);
        return false;
    }
    UserData* profile = UserData::GetInstance();
    if (cash) {
        if (profile->GetCash() < price) {
            ShowShortMoney("MESSAGE.IAP_Notenough_Cash.text");
            return false;
        }
        profile->AddCash(-int64_t{price});
        if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
            sound->Play("ev_sfx_buy_cash");
        }
    } else {
        // A balance equal to the price is enough: 100 coins buy an upgrade that costs 100.
        if (profile->GetCoins() < price) {
            ShowShortMoney("MESSAGE.IAP_Notenough_Coins.text");
            return false;
        }
        profile->AddCoins(-int64_t{price});
        if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
            sound->Play("ev_sfx_buy_coin");
        }
    }
    if (finishing) {
        object->FinishUpgrade();
    } else {
        object->StartUpgrade();
    }
    QuestManager::ProgressEvent event;
    event.type = QuestManager::kObjectLevel;
    // The level bought, whether its upgrade has ended yet or not.
    event.amount = static_cast<int32_t>(nextLevel);
    event.name = name;
    QuestManager::GetInstance()->ReportProgress(event);
    // Saved last, so that the object's new upgrade state is already in place when the map is
    // written.
    TycoonMapManager::GetInstance()->SaveCurrentMap(false);
    return true;
}

// Draws a new delay and starts counting from now. A draw with remainder 3 gives 3 * 30 + 30 = 120
// seconds.
void DataManager::ResetBadgeTimer()
{
    // From the game's seeded source, so that a seeded run replays the
    // town's rhythm.
    m_badgeDelay = (GameRandom::Next() % kBadgeDelayChoices) * kBadgeDelayStep + kBadgeDelayStep;
    m_badgeTimerStart = GetWallClock();
    ZKLegacy::Api::debug_out("DataManager: the next errand in %d s\n", static_cast<int>(m_badgeDelay));
}

// Returns an empty string while the delay is running. After that it picks the first building in
// table order that is on the map and not yet marked, or "coin" if there is none. Either answer
// starts a new delay.
std::string DataManager::GetBuildingBadge(TrafficVehicle* visitor)
{
    if (m_badgeDelay < 0) {
        // The first question: the delay since the manager was made.
        const int64_t start = m_badgeTimerStart;
        // The reset also moves the start to now, so the earlier start is put back. If the delay
        // drawn is 60 and the manager is already 100 seconds old, this first question gets its
        // answer at once.
        ResetBadgeTimer();
        m_badgeTimerStart = start;
    }
    // The delay must be exceeded, not just reached: with 30 seconds drawn, a difference of 30
    // still waits and 31 goes on.
    if (GetWallClock() - m_badgeTimerStart <= m_badgeDelay) {
        return {};
    }
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    for (int32_t i = 0; i < kBadgeBuildingCount; ++i) {
        if (m_badgeVisited[i] != 0) {
            continue;
        }
        std::string templateName = std::string("bdg_us_") + kBadgeBuildings[i];
        // Template names are in capitals while the table words need not be. The lambda takes an
        // unsigned char because toupper is undefined for negative values other than EOF.
        std::transform(templateName.begin(), templateName.end(), templateName.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (visitor != nullptr) {
            visitor->SetDestinationName(templateName);
        }
        if (objects->getNumObjects(templateName) < 1) {
            continue;
        }
        // The mark keeps this building from being chosen again until ClearBuildingBadge is called
        // with its word.
        m_badgeVisited[i] = 1;
        if (TycoonObject* building = objects->getBuilding(templateName)) {
            building->SetVisitor(visitor);
        }
        ResetBadgeTimer();
        return kBadgeBuildings[i];
    }
    ResetBadgeTimer();
    return "coin";
}

namespace {

// Gives -1 for a word outside the table; both callers check for it before they use the index.
int32_t BadgeIndex(const std::string& word)
{
    for (int32_t i = 0; i < DataManager::kBadgeBuildingCount; ++i) {
        if (word == DataManager::kBadgeBuildings[i]) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// Makes the building available to GetBuildingBadge again. The running delay is not touched, and an
// unknown word changes nothing.
void DataManager::ClearBuildingBadge(const std::string& word)
{
    const int32_t index = BadgeIndex(word);
    if (index >= 0) {
        m_badgeVisited[index] = 0;
    }
}

// An unknown word counts as not taken.
bool DataManager::IsBuildingBadgeTaken(const std::string& word) const
{
    const int32_t index = BadgeIndex(word);
    return index >= 0 && m_badgeVisited[index] != 0;
}
