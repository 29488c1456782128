#include <cstdint>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestEntry.h"
#include "Game/Quests/QuestManager.h"
#include "Game/States/GS_Edit.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_Quest.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_TycoonShop.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "swfcore/script/NativeListenerFunction.h"

// The popups the builder opens over itself (shop, edit, busy message,
// not-enough, store), the affordability tests before a purchase and the
// five quest buttons of "dialog_bubble.swf".

namespace tycoonmodepopups {

constexpr const char* kDialogMovie = "dialog_bubble.swf";
constexpr const char* kQuestIcons = "mc_quest_icons";
constexpr const char* kQuestIconPaths[] = {
    "mc_quest_icons.btn_quest1", "mc_quest_icons.btn_quest2", "mc_quest_icons.btn_quest3",
    "mc_quest_icons.btn_quest4", "mc_quest_icons.btn_quest5",
};

// The tutorial's shop lessons. At steps 19 and 35 the tap opens the shop
// whatever it hit, and the selection's highlight goes; at steps 19 and 36
// the tutorial moves on to the step that waits for the shop.
constexpr int32_t kStepFirstShop = 19;
constexpr int32_t kStepAfterFirstShop = 20;
constexpr int32_t kStepShopAgain = 35;
constexpr int32_t kStepSecondShop = 36;
constexpr int32_t kStepAfterSecondShop = 37;
// From this step on the tutorial is over and purchases cost money.
constexpr int32_t kStepTutorialDone = 61;

constexpr int32_t kRadialClose = 4;

// The popup's portrait and bubble of the busy message.
constexpr int32_t kBusyPortrait = 1;
constexpr int32_t kBusySlot = 1;

// During the tutorial (not started or running) and with the developer
// switch, every purchase goes through.
bool PurchasesAreFree()
{
    return GameOptions::GetBool("TY_dbg_nomoney") || TutorialManager::GetInstance()->GetStep() < kStepTutorialDone;
}

// The builder a quest button's listener was added for, unless the screen
// is going away.
GS_TycoonMode* ListeningBuilder(const swfcore::NativeEventCall& call)
{
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    if (current != nullptr && current->IsStateBeingReleased()) {
        return nullptr;
    }
    return reinterpret_cast<GS_TycoonMode*>(call.userData);
}

}  // namespace tycoonmodepopups

void GS_TycoonMode::OpenObjectPopup()
{
    using namespace tycoonmodepopups;
    TutorialManager* tutorial = TutorialManager::GetInstance();
    const int32_t step = tutorial->GetStep();
    const bool shopLesson = step == kStepFirstShop || step == kStepShopAgain;
    if (shopLesson || (m_SelectedObject != nullptr && m_SelectedObject->IsSlot())) {
        RequestRadialState(kRadialClose);
        StateUtils::PushOverCurrent(new GS_TycoonShop(m_SelectedObject, &m_Camera));
        // A press begun on the shop's movie before it came up is not a tap
        // on the shop.
        if (CFlashFX* shop = FlashManager::GetInstance()->GetMovie(GS_TycoonShop::kMovie)) {
            shop->ResetCursor(0);
        }
        if (shopLesson) {
            DeselectObject(false);
        }
    } else {
        StateUtils::PushOverCurrent(new GS_Edit(m_SelectedObject, &m_Camera));
    }
    if (step == kStepFirstShop || step == kStepSecondShop) {
        tutorial->SetStep(step == kStepFirstShop ? kStepAfterFirstShop : kStepAfterSecondShop);
        // Nothing more until the tutorial sets its next filter.
        SetInputFilter(kFilterNothing, 0);
    }
}

void GS_TycoonMode::ShowExpansionBusy()
{
    RequestExit();
    PushState(new GS_Help("MESSAGE.EXPAND_Busy.text", tycoonmodepopups::kBusyPortrait, tycoonmodepopups::kBusySlot));
}

void GS_TycoonMode::ShowNotEnough(const char* itemName, int32_t amount)
{
    RequestExit();
    PushState(new GS_NotEnough(itemName, amount));
}

void GS_TycoonMode::ShowStore()
{
    RequestExit();
    PushState(new GS_IAP(0));
}

bool GS_TycoonMode::HasCoins(int32_t amount) const
{
    return tycoonmodepopups::PurchasesAreFree() || UserData::GetInstance()->GetCoins() >= amount;
}

bool GS_TycoonMode::HasCash(int32_t amount) const
{
    return tycoonmodepopups::PurchasesAreFree() || UserData::GetInstance()->GetCash() >= amount;
}

void GS_TycoonMode::BindQuestIcons()
{
    CFlashFX* movie = FlashManager::GetInstance()->GetMovie(tycoonmodepopups::kDialogMovie);
    for (int32_t i = 0; i < QuestManager::kDisplayedQuests; ++i) {
        m_QuestIcons[i] = swfcore::CharacterHandle();
        if (movie != nullptr) {
            movie->Find(m_QuestIcons[i], tycoonmodepopups::kQuestIconPaths[i]);
        }
    }
}

void GS_TycoonMode::EnableQuestIcons()
{
    SetQuestIconsVisible(true);
    for (swfcore::CharacterHandle& icon : m_QuestIcons) {
        // Replaced, so that enabling twice leaves one listener.
        icon.removeEventListener("tap", &OnQuestIconTap, false);
        icon.addEventListener("tap", &OnQuestIconTap, reinterpret_cast<uintptr_t>(this), false, 0);
    }
    QuestManager* quests = QuestManager::GetInstance();
    quests->RefreshActiveQuests();
    quests->UpdateQuestIcons();
}

void GS_TycoonMode::DisableQuestIcons()
{
    for (swfcore::CharacterHandle& icon : m_QuestIcons) {
        icon.removeEventListener("tap", &OnQuestIconTap, false);
    }
    SetQuestIconsVisible(false);
}

void GS_TycoonMode::SetQuestIconsVisible(bool visible)
{
    FlashManager::GetInstance()->SetVisible(tycoonmodepopups::kDialogMovie, tycoonmodepopups::kQuestIcons, visible);
}

void GS_TycoonMode::OnQuestIconTapped(int32_t index)
{
    QuestManager* quests = QuestManager::GetInstance();
    // The buttons show the displayed quests, in order: the active ones not
    // completed yet.
    const std::vector<QuestEntry*>& shown = quests->GetDisplayedEntries();
    if (index < 0 || static_cast<size_t>(index) >= shown.size()) {
        return;
    }
    QuestEntry* entry = shown[static_cast<size_t>(index)];
    entry->isNew = false;
    auto* current = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    // The quest popup already up shows the quest in place of its own.
    auto* open =
        current != nullptr && current->isKindOf(GS_Quest::kTypeId) ? dynamic_cast<GS_Quest*>(current) : nullptr;
    if (entry->introPending) {
        entry->introPending = false;
        if (open != nullptr) {
            open->SetEntry(entry);
            open->ShowIntro();
        } else {
            StateUtils::PushOverCurrent(new GS_Quest(entry, GS_Quest::kModeIntro));
        }
        quests->Save();
        return;
    }
    if (open == nullptr) {
        StateUtils::PushOverCurrent(new GS_Quest(entry, GS_Quest::kModeTasks));
    } else if (!open->IsStateBeingReleased()) {
        open->SetEntry(entry);
        open->ShowTasks(false);
    }
}

void GS_TycoonMode::OnQuestIconTap(swfcore::NativeEventCall& call)
{
    GS_TycoonMode* builder = tycoonmodepopups::ListeningBuilder(call);
    if (builder == nullptr || call.currentTarget == nullptr) {
        return;
    }
    for (int32_t i = 0; i < QuestManager::kDisplayedQuests; ++i) {
        if (builder->m_QuestIcons[i].isValid() && builder->m_QuestIcons[i] == *call.currentTarget) {
            builder->OnQuestIconTapped(i);
            return;
        }
    }
}
