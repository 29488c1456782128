#include "Game/Flash/MenuPictures.h"
#include "Game/States/GS_GarageMode.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <boost/intrusive_ptr.hpp>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Help.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/video/ITexture.h"

// The upgrades dashboard: the panel of the selected category (title, level
// bars, waiting time and the buy button), the category buttons, purchases
// and speed-ups. An upgrade runs on the wall clock in the vehicle's record;
// the user data's timer check completes it and the notification popup
// raises the level.

namespace garagemodeupgrades {

using Layout = PackedRecordLayout::Record;

constexpr const char* kMovie = GS_GarageMode::kMovie;

struct Category {
    const char* button;
    const char* titleKey;
    const char* barTitle;
};
// In the order of GarageUpgradeCategory.
constexpr Category kCategories[UserData::kUpgradeTypeCount] = {
    {"btn_engine", "MENU_HUD.Garage_Upgrades_engine.text", "Speed"},
    {"btn_shifts", "MENU_HUD.Garage_Upgrades_shifts.text", "Acceleration"},
    {"btn_tires", "MENU_HUD.Garage_Upgrades_tire.text", "Handling"},
    {"btn_nitro", "MENU_HUD.Garage_Upgrades_nitro.text", "Boost"},
};

constexpr const char* kBuyTitlePath = "upgrade_display.anim.btn_buy.tf_title";
constexpr const char* kDummyBitmap = "GarageUpgradeDummy";
constexpr const char* kWaitTitle = "Upgrade in";
constexpr const char* kMaxPrice = "    -";

constexpr const char* kCashShort = "MESSAGE.IAP_Notenough_Cash.text";
constexpr const char* kCoinsShort = "MESSAGE.IAP_Notenough_Coins.text";
constexpr int32_t kHelpPortrait = 1;
constexpr int32_t kHelpSlot = 0;

constexpr int32_t kCurrencyCoins = 0;
constexpr int32_t kCurrencyCash = 1;
// Level 10 is the last one a purchase reaches, whatever the data holds.
constexpr int32_t kHighestBuyableLevel = 9;
// The largest speed-up price.
constexpr int32_t kSpeedUpPrice = 10;
// A timer that makes the upgrade due at the next check.
constexpr double kDueTimer = 1.0;

constexpr int32_t kStepUpgradeBought = 44;
constexpr int32_t kStepUpgradeBoughtNext = 45;
constexpr int32_t kStepSpeedUp = 46;

// A double brought into the int64 range: a profile may hold any timer, and
// converting a value outside the range is undefined.
int64_t SaturatedInt64(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLimit = 9.0e18;
    if (value >= kLimit) {
        return static_cast<int64_t>(kLimit);
    }
    if (value <= -kLimit) {
        return -static_cast<int64_t>(kLimit);
    }
    return static_cast<int64_t>(value);
}

int32_t SaturatedInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

int64_t DurationSeconds(const uint8_t* upgrade)
{
    return int64_t{Layout(upgrade).Int(PackedRecordLayout::kVehicleUpgradeDuration.offset)} * 60;
}

// Seconds left of an upgrade whose timer is `timer` (a negative one has not
// started, 0 is complete), never below 0.
int64_t RemainingSeconds(const uint8_t* upgrade, double timer, int64_t now)
{
    if (timer == 0.0) {
        return 0;
    }
    const double start = timer < 0.0 ? static_cast<double>(now) : timer;
    const int64_t remaining = DurationSeconds(upgrade) - SaturatedInt64(static_cast<double>(now) - start);
    return remaining < 0 ? 0 : remaining;
}

void SetMember(swfcore::CharacterHandle handle, const char* member, const swfcore::ASValue& value)
{
    handle.setMember(swfcore::String(member), value);
}

// The picture of the category, when the game data has it; otherwise the
// movie keeps its own bitmap.
void ReplaceCategoryPicture(int32_t category)
{
    char name[32];
    std::snprintf(name, sizeof name, "upgrade_dummy0%" PRId32 ".png", category);
    const boost::intrusive_ptr<tessel::video::ITexture> texture = MenuPictures::Find(name);
    if (texture) {
        FlashManager::GetInstance()->ReplaceTexture(kMovie, kDummyBitmap, texture.get());
    }
}

void PushHelp(const char* messageKey)
{
    auto* help = new GS_Help(messageKey, kHelpPortrait, kHelpSlot);
    if (Game* game = Game::GetInstance()) {
        game->PushState(help);
    } else {
        delete help;  // no game to show it in
    }
}

void PlaySound(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

bool IsCategory(int32_t category)
{
    return category >= 0 && category < UserData::kUpgradeTypeCount;
}

// The category of a button's instance name; any other name is the engine's.
int32_t CategoryOfButton(const char* name)
{
    for (int32_t category = 0; category < UserData::kUpgradeTypeCount; ++category) {
        if (std::strcmp(name, kCategories[category].button) == 0) {
            return category;
        }
    }
    return GS_GarageMode::kUpgradeEngine;
}

}  // namespace garagemodeupgrades

void GS_GarageMode::RefreshUpgradePanel(int32_t category)
{
    using namespace garagemodeupgrades;
    if (!IsCategory(category)) {
        ZKLegacy::Api::debug_out("GS_GarageMode::RefreshUpgradePanel: no upgrade category %" PRId32, category);
        return;
    }
    m_SelectedCategory = category;
    FlashManager* flash = FlashManager::GetInstance();
    Game* game = Game::GetInstance();
    flash->SetTextByHandle(
        m_Clips[kUpgradeTitle],
        MenuStringManager::GetString(kCategories[category].titleKey, game != nullptr ? game->GetLanguageTable() : 0));
    flash->SetTextByHandle(m_Clips[kUpgradeBarTitle], kCategories[category].barTitle);

    const UserData::CarRecord* record = m_VehicleRecord;
    if (record != nullptr) {
        const int32_t level = record->upgradeLevels[category];
        const int32_t blueFrame = SaturatedInt32(int64_t{level} - 1);
        flash->GotoFrameByHandle(m_Clips[kUpgradeBlueBar], blueFrame, false);
        flash->GotoFrameByHandle(m_Clips[kUpgradeGreenBar], blueFrame == 10 ? 10 : level, false);
    }
    ReplaceCategoryPicture(category);

    const uint8_t* upgrade = record != nullptr ? UserData::GetCarUpgradeForLevel(*record, category) : nullptr;
    swfcore::CharacterHandle& buy = m_Clips[kBtnUpgradeBuy];
    swfcore::CharacterHandle buyTitle = flash->GetCharacterHandle(kMovie, kBuyTitlePath);
    if (upgrade == nullptr) {
        flash->SetHandleVisible(m_Clips[kUpgradeWaitTitle], false);
        flash->SetHandleVisible(m_Clips[kUpgradeWaitTime], false);
        flash->SetTextByHandle(buyTitle, "MAX");
        SetMember(buy, "icon", swfcore::ASValue("coins"));
        SetMember(buy, "label", swfcore::ASValue(kMaxPrice));
        SetMember(buy, "disabled", swfcore::ASValue(true));
        return;
    }

    const double timer = record->upgradeTimers[category];
    const int64_t remaining = RemainingSeconds(upgrade, timer, UserData::GetWallClock());
    int64_t minutes = remaining / 60;
    const int64_t hours = minutes / 60;
    const int64_t seconds = remaining - 60 * minutes;
    minutes -= 60 * hours;
    char wait[64];
    if (hours > 0) {
        std::snprintf(wait, sizeof wait, "%" PRId64 "h %" PRId64 "m %" PRId64 "s", hours, minutes, seconds);
    } else if (minutes != 0) {
        std::snprintf(wait, sizeof wait, "%" PRId64 "m %" PRId64 "s", minutes, seconds);
    } else {
        std::snprintf(wait, sizeof wait, "%" PRId64 "s", seconds);
    }
    flash->SetHandleVisible(m_Clips[kUpgradeWaitTitle], true);
    flash->SetTextByHandle(m_Clips[kUpgradeWaitTitle], kWaitTitle);
    flash->SetHandleVisible(m_Clips[kUpgradeWaitTime], true);
    flash->SetTextByHandle(m_Clips[kUpgradeWaitTime], wait);

    SetMember(buy, "disabled", swfcore::ASValue(false));
    swfcore::ASValue ignored;
    buy.invokeMethod(ignored, "show", nullptr, 0);
    const Layout fields(upgrade);
    int32_t price = 0;
    if (timer > 0.0) {
        flash->SetTextByHandle(buyTitle, "SPEED UP");
        SetMember(buy, "icon", swfcore::ASValue("cash"));
        price = remaining != 0 ? GetSpeedUpCost() : 0;
    } else {
        flash->SetTextByHandle(buyTitle, "UPGRADE");
        const bool cash = fields.Int(PackedRecordLayout::kVehicleUpgradeCurrency.offset) == kCurrencyCash;
        SetMember(buy, "icon", swfcore::ASValue(cash ? "cash" : "coins"));
        price = fields.Int(PackedRecordLayout::kVehicleUpgradeCost.offset);
    }
    char label[16];
    std::snprintf(label, sizeof label, "%" PRId32, price);
    SetMember(buy, "label", swfcore::ASValue(label));
}

void GS_GarageMode::HighlightCategoryButton(const swfcore::CharacterHandle& button)
{
    if (m_HighlightedCategory.isValid()) {
        garagemodeupgrades::SetMember(m_HighlightedCategory, "icon", swfcore::ASValue("deselect"));
    }
    m_HighlightedCategory = button;
    garagemodeupgrades::SetMember(m_HighlightedCategory, "icon", swfcore::ASValue("select"));
}

void GS_GarageMode::RefreshRunningUpgrade()
{
    using namespace garagemodeupgrades;
    const UserData::CarRecord* record = m_VehicleRecord;
    if (record == nullptr || !IsCategory(m_SelectedCategory)) {
        return;
    }
    const double timer = record->upgradeTimers[m_SelectedCategory];
    if (!(timer > 0.0)) {
        m_LastRemainingSeconds = 0;
        return;
    }
    const uint8_t* upgrade = UserData::GetCarUpgradeForLevel(*record, m_SelectedCategory);
    if (upgrade == nullptr) {
        return;
    }
    // Unlike the panel's, not held at 0: a due upgrade keeps changing it
    // until the check below completes it.
    const int64_t elapsed = SaturatedInt64(static_cast<double>(UserData::GetWallClock()) - timer);
    const int32_t remaining = SaturatedInt32(DurationSeconds(upgrade) - elapsed);
    if (remaining == m_LastRemainingSeconds) {
        return;
    }
    UserData::GetInstance()->CheckCurrentCarUpgradeTimers();
    RefreshUpgradePanel(m_SelectedCategory);
    m_LastRemainingSeconds = remaining;
}

int32_t GS_GarageMode::GetSpeedUpCost() const
{
    using namespace garagemodeupgrades;
    const UserData::CarRecord* record = m_VehicleRecord;
    if (record == nullptr || !IsCategory(m_SelectedCategory)) {
        return 0;
    }
    const uint8_t* upgrade = UserData::GetCarUpgradeForLevel(*record, m_SelectedCategory);
    if (upgrade == nullptr) {
        return 0;
    }
    const int32_t duration = Layout(upgrade).Int(PackedRecordLayout::kVehicleUpgradeDuration.offset);
    // An upgrade without waiting is due at once: nothing to pay, and no
    // division by zero.
    if (duration <= 0) {
        return 0;
    }
    // Subtracted in double: today's clock as a float is off by up to half a
    // minute. A profile's timer may be anything, and a double beyond the
    // float range does not convert.
    constexpr double kElapsedLimit = 1.0e12;
    double elapsedSeconds = static_cast<double>(UserData::GetWallClock()) - record->upgradeTimers[m_SelectedCategory];
    if (std::isnan(elapsedSeconds)) {
        elapsedSeconds = 0.0;
    }
    const auto elapsed = static_cast<float>(std::clamp(elapsedSeconds, -kElapsedLimit, kElapsedLimit));
    const float fraction = elapsed / (static_cast<float>(duration) * 60.0f);
    const int64_t cost = kSpeedUpPrice - SaturatedInt64(static_cast<double>(10.0f * fraction));
    // A clock set back behind the start makes the fraction negative: the
    // speed-up never costs more than at the start.
    return static_cast<int32_t>(std::clamp<int64_t>(cost, 0, kSpeedUpPrice));
}

void GS_GarageMode::OnCategoryTapped(swfcore::NativeEventCall& call)
{
    using namespace garagemodeupgrades;
    GS_GarageMode* garage = FromStack();
    swfcore::CharacterHandle* button = call.currentTarget != nullptr ? call.currentTarget : call.target;
    if (garage == nullptr || button == nullptr) {
        return;
    }
    swfcore::ASValue name;
    button->getMember(name, swfcore::String("name"));
    const int32_t category = CategoryOfButton(name.isString() ? name.getStringRef().c_str() : "");
    if (category == garage->m_SelectedCategory) {
        return;
    }
    garage->HighlightCategoryButton(*button);
    garage->RefreshUpgradePanel(category);
}

void GS_GarageMode::OnUpgradeBuyTapped(swfcore::NativeEventCall&)
{
    using namespace garagemodeupgrades;
    GS_GarageMode* garage = FromStack();
    if (garage == nullptr || garage->m_VehicleRecord == nullptr || !IsCategory(garage->m_SelectedCategory)) {
        return;
    }
    const int32_t category = garage->m_SelectedCategory;
    UserData::CarRecord& record = *garage->m_VehicleRecord;
    const int32_t level = record.upgradeLevels[category];
    const uint8_t* upgrade = UserData::GetCarUpgradeForLevel(record, category);

    TutorialManager* tutorial = TutorialManager::GetInstance();
    if (tutorial->GetStep() == kStepUpgradeBought) {
        tutorial->SetStep(kStepUpgradeBoughtNext);
    } else if (tutorial->GetStep() == kStepUpgradeBoughtNext) {
        tutorial->SetStep(kStepSpeedUp);
    }

    UserData* profile = UserData::GetInstance();
    if (record.upgradeTimers[category] > 0.0) {
        const int32_t cost = garage->GetSpeedUpCost();
        if (cost > profile->GetCash()) {
            PushHelp(kCashShort);
            return;
        }
        profile->AddCash(-int64_t{cost});
        record.upgradeTimers[category] = kDueTimer;
        profile->SaveIfDue(true);
        return;
    }
    // A complete upgrade waits for its notification, which raises the
    // level: bought again now, the purchase would be lost with it.
    if (level > kHighestBuyableLevel || upgrade == nullptr || record.upgradeTimers[category] == 0.0) {
        return;
    }
    const Layout fields(upgrade);
    const int32_t cost = fields.Int(PackedRecordLayout::kVehicleUpgradeCost.offset);
    const int32_t currency = fields.Int(PackedRecordLayout::kVehicleUpgradeCurrency.offset);
    if (cost < 0) {
        // A purchase that pays the player is a fault of the data.
        ZKLegacy::Api::debug_out("GS_GarageMode: the %s upgrade of %s at level %" PRId32
                                 " has the negative cost %" PRId32,
                                 kCategories[category].barTitle, record.id.c_str(), level, cost);
        return;
    }
    if (currency == kCurrencyCash) {
        if (profile->GetCash() < cost) {
            PushHelp(kCashShort);
            return;
        }
        profile->AddCash(-int64_t{cost});
        PlaySound("ev_sfx_buy_cash");
    } else if (currency == kCurrencyCoins) {
        if (profile->GetCoins() < cost) {
            PushHelp(kCoinsShort);
            return;
        }
        profile->AddCoins(-int64_t{cost});
        PlaySound("ev_sfx_buy_coin");
    } else {
        return;
    }
    const int64_t now = UserData::GetWallClock();
    // A clock at or before 2000 would read as complete (0) or idle; such an
    // upgrade is due at once instead.
    const bool waits = fields.Int(PackedRecordLayout::kVehicleUpgradeDuration.offset) != 0 && now > 1;
    record.upgradeTimers[category] = waits ? static_cast<double>(now) : kDueTimer;
    profile->SaveIfDue(true);
}
