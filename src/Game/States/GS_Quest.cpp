/*
 * Drives the quest book, which shows one of three panels, intro, tasks or done, with the quest
 * giver's vehicle beside it. Create looks up the clips, keeps the camera and calls ShowPanel,
 * which picks the panel by m_mode; each panel's method writes m_mode back, so that Resume can
 * bring the same one up again. Taps enter through one listener template and are sorted out in
 * OnTap, which changes panels, skips a task, follows a task's go-to or closes. Close hides the
 * book and pops the state, and m_closing keeps it to once.
 */
#include "Game/States/GS_Quest.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/PackedRecordLayout.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestEntry.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/ASValue.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

namespace questpopup {

using PackedRecordLayout::Record;

constexpr const char* kBook = "mc_quest";
constexpr const char* kIntro = "mc_quest.mc_intro";
constexpr const char* kTasks = "mc_quest.mc_tasks";
constexpr const char* kDone = "mc_quest.mc_done";
constexpr const char* kPortraits = "mc_quest.mc_portraits";
constexpr const char* kTaskClip = "mc_quest.mc_tasks.mc_tasks_anim.mc_task_%" PRId32;
constexpr const char* kDoneAnim = "mc_quest.mc_done.mc_done_anim";

// In the order of GS_Quest's buttons.
constexpr const char* kButtonPaths[] = {
    "mc_quest.mc_intro.mc_intro_anim.btn_ok",
    "mc_quest.mc_tasks.mc_tasks_anim.btn_close",
    "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_skip_task",
    "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_skip_task",
    "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1.btn_goto",
    "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_goto",
    "mc_quest.mc_done.mc_done_anim.btn_ok",
    "mc_quest_icons.btn_quest1",
    "mc_quest_icons.btn_quest2",
    "mc_quest_icons.btn_quest3",
    "mc_quest_icons.btn_quest4",
    "mc_quest_icons.btn_quest5",
};

// The giver's vehicle stands beside the panel, turned toward it.
const tessel::core::vector3df kGiverOffset(0.0f, 0.0f, 50.0f);
constexpr float kGiverYaw = 80.0f;
// The done panel's portrait frames of the two givers.
constexpr int32_t kKorvalePortrait = 3;
constexpr int32_t kBrundtPortrait = 5;
constexpr int32_t kGiverBrundt = 1;

// Task numbers in clip names start at 1, while the quest data is indexed from 0. ClipOf(2,
// ".btn_goto") gives "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2.btn_goto", and an empty `rest`
// gives the task's own clip.
std::string ClipOf(int32_t task, const char* rest)
{
    char out[128];
    std::snprintf(out, sizeof out, kTaskClip, task);
    return std::string(out) + rest;
}

const char* Localised(const std::string& key)
{
    // Without a game the text is looked up in language table 0.
    Game* game = Game::GetInstance();
    return MenuStringManager::GetString(key.c_str(), game != nullptr ? game->GetLanguageTable() : 0);
}

void SetText(const std::string& clip, const char* text)
{
    FlashManager::GetInstance()->SetText(GS_Quest::kMovie, clip.c_str(), text);
}

// The localised "QUEST.<part>_<quest>.text" into `clip`.
void SetQuestText(const std::string& clip, const char* part, const std::string& quest)
{
    // The pieces are joined as they come. For a task the caller passes the quest's name with
    // "_Task2" added, so a quest X reads "QUEST.Task_X_Task2.text".
    SetText(clip, Localised("QUEST." + std::string(part) + "_" + quest + ".text"));
}

void PlayLabel(const char* clip, const char* label)
{
    FlashManager::GetInstance()->GotoLabel(GS_Quest::kMovie, clip, label, true);
}

void PlaySound(const char* label)
{
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play(label);
    }
}

int32_t TutorialStep()
{
    return TutorialManager::GetInstance()->GetStep();
}

// The picture `name` through the video driver, when there is one: a
// missing file leaves the movie's own bitmap as it is.
void ShowPicture(const std::string& name, int32_t slot)
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr || name.empty()) {
        return;
    }
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->findTexture(name.c_str());
    // The file is tested for only when findTexture gave nothing, and getTexture is not called for
    // a file that does not exist.
    tessel::io::IFileSystem* files = textures->getFileSystem();
    if (!texture && files != nullptr && files->existFile(name.c_str())) {
        texture = textures->getTexture(name.c_str());
    }
    if (texture) {
        char bitmap[32];
        // Slots start at 0, so the first bitmap is "task_00.png". The tasks panel and the done
        // panel's rewards write into the same bitmaps, so each has to set its pictures again
        // whenever it is shown.
        std::snprintf(bitmap, sizeof bitmap, "task_%02" PRId32 ".png", slot);
        FlashManager::GetInstance()->ReplaceTextureKeepSize(GS_Quest::kMovie, bitmap, texture.get());
    }
}

// The icon of a task kind; empty for kinds without one.
std::string TaskIcon(const uint8_t* task)
{
    const Record fields(task);
    // A kind without an icon gives an empty name, on which ShowPicture returns and leaves the
    // bitmap as it was. An object task uses the picture named after its object.
    switch (fields.Int(PackedRecordLayout::kTaskType)) {
    case 1:
    case 2:
        return "coin.png";
    case 3:
        return "expansion.png";
    case 4:
        return "upgrade.png";
    case 7:
        return "special_road.png";
    case GS_Quest::kObjectTask:
        return std::string(fields.Text(PackedRecordLayout::kTaskObjectName)) + ".png";
    case 9:
        return "flag.png";
    case 10:
        return "combo.png";
    default:
        return {};
    }
}

// A tap that reaches the movie while the screen is going away is no
// choice of the player's.
bool IsCurrentStateLeaving()
{
    auto* state = dynamic_cast<GS_StateBase*>(StateUtils::GetCurrentState());
    return state != nullptr && state->IsStateBeingReleased();
}

GS_Quest* StateOf(const swfcore::NativeEventCall& call)
{
    // The pointer is used as it comes, so the mouse and tap listeners have to be removed before
    // the state is destroyed. Release and the destructor both do that.
    return reinterpret_cast<GS_Quest*>(call.userData);
}

}  // namespace questpopup

// A native listener is a plain function that gets the state through userData, which leaves no room
// for the button. Each button therefore has its own instance, with the number compiled in.
template <int kButton>
void GS_Quest::OnButtonTap(swfcore::NativeEventCall& call)
{
    if (!questpopup::IsCurrentStateLeaving()) {
        questpopup::StateOf(call)->OnTap(kButton);
    }
}

// Entry i is bound to the clip at kButtonPaths[i]. A button added or moved in one table has to be
// added or moved in the other, or a tap would run another button's action.
const swfcore::NativeEventCallback GS_Quest::kTapListeners[kButtonCount] = {
    OnButtonTap<kIntroOk>, OnButtonTap<kTasksClose>, OnButtonTap<kSkip1>,  OnButtonTap<kSkip2>,
    OnButtonTap<kGoTo1>,   OnButtonTap<kGoTo2>,      OnButtonTap<kDoneOk>, OnButtonTap<kIcon1>,
    OnButtonTap<kIcon2>,   OnButtonTap<kIcon3>,      OnButtonTap<kIcon4>,  OnButtonTap<kIcon5>,
};

// A null entry is accepted: the panels then look up their texts with an empty name, and TaskOf
// gives no tasks.
GS_Quest::GS_Quest(QuestEntry* entry, int32_t mode) : m_entry(entry), m_mode(mode)
{
    // What came up, for the program's log.
    ZKLegacy::Api::debug_out("GS_Quest %s %" PRId32, entry ? entry->name.c_str() : "", mode);
}

GS_Quest::~GS_Quest()
{
    // After a Release both flags are already false and these two calls do nothing; they matter for
    // a state destroyed without one.
    ListenToButtons(false);
    ListenToMouse(false);
    StopListening();
}

bool GS_Quest::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_Quest::Create()
{
    GS_StateBase::Create();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;

    FlashManager* flash = FlashManager::GetInstance();
    m_book = flash->GetCharacterHandle(kMovie, questpopup::kBook);
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i] = flash->GetCharacterHandle(kMovie, questpopup::kButtonPaths[i]);
    }
    // Has to follow the lookup of m_book, since ListenToMouse does nothing on an invalid handle.
    // The buttons are not bound until Resume.
    ListenToMouse(true);

    swfcore::CharacterHandle portraits = flash->GetCharacterHandle(kMovie, questpopup::kPortraits);
    if (portraits.isValid()) {
        portraits.setDisplayCallback(&DialogVehicleManager::DisplayCallback, nullptr);
    }
    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    vehicles->AttachToScene();
    // Drops an image left from an earlier dialog before ShowPanel brings in this quest's giver.
    vehicles->ClearImage();
    if (m_sceneManager != nullptr) {
        // Render hands this camera to the vehicle manager, and Close and Release make it active
        // again.
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    ShowPanel();
    return 1;
}

void GS_Quest::ShowPanel()
{
    FlashManager* flash = FlashManager::GetInstance();
    // Close hides the whole book, so it is made visible here first. The three panels are then
    // hidden and the chosen method shows its own. A mode other than intro or tasks ends in the
    // done panel.
    flash->SetVisible(kMovie, questpopup::kBook, true);
    flash->SetVisible(kMovie, questpopup::kIntro, false);
    flash->SetVisible(kMovie, questpopup::kTasks, false);
    flash->SetVisible(kMovie, questpopup::kDone, false);
    if (m_mode == kModeIntro) {
        ShowIntro();
    } else if (m_mode == kModeTasks) {
        ShowTasks(true);
    } else {
        ShowDone();
    }
}

void GS_Quest::Release()
{
    GS_StateBase::Release();
    ListenToButtons(false);
    ListenToMouse(false);
    if (m_sceneManager != nullptr) {
        // Close has already done this when the player shut the book; a state released some other
        // way gets its camera back here.
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
    StopListening();
}

void GS_Quest::StopListening()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_Quest::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    const bool touched = (GetTouchTracker().GetFlags() & TouchTracker::kTouched) != 0;
    // The states below are not updated from here, so the tutorial gets its time from the book
    // while it is up.
    TutorialManager::GetInstance()->Update(dt, touched);
    DialogVehicleManager::GetInstance()->Update(dt);
}

void GS_Quest::Render()
{
    DialogVehicleManager::GetInstance()->RenderToTexture(m_savedCamera.get());
    // The scene is refreshed, not moved on: the town below stands still.
    if (m_sceneManager != nullptr) {
        m_sceneManager->update(tessel::scene::CSceneManager::kReadTimer);
        m_sceneManager->drawAll();
    }
}

void GS_Quest::Pause()
{
    GS_StateBase::Pause();
    ListenToMouse(false);
    ListenToButtons(false);
    FlashManager* flash = FlashManager::GetInstance();
    // Input goes back to the other movies here and not in Close, so it happens whenever the book
    // loses its turn. The town's movie may not be loaded, hence the test.
    flash->EnableMovieInput("hud.swf");
    flash->EnableMovieInput("load.swf");
    if (CFlashFX* town = flash->GetMovie("tycoon.swf")) {
        town->SetVisible(true);
    }
}

void GS_Quest::Resume()
{
    GS_StateBase::Resume();
    ListenToMouse(true);
    ListenToButtons(true);
    // The first Resume comes with the panel already shown by Create. Later ones show it again if
    // the book was hidden in between, but not during closing, when Close has hidden it on purpose.
    if (m_resumed && !m_closing && !FlashManager::GetInstance()->IsVisible(kMovie, questpopup::kBook)) {
        ShowPanel();
    }
    m_resumed = true;
    if (questpopup::TutorialStep() == kStepQuestLesson) {
        TutorialManager::GetInstance()->NextSubStep();
    }
}

void GS_Quest::ListenToMouse(bool listen)
{
    // The flag keeps adds and removes in pairs, so asking twice for the same thing is harmless.
    // With an invalid book the flag stays as it is, and a later call can still bind.
    if (listen == m_listeningToMouse || !m_book.isValid()) {
        return;
    }
    if (listen) {
        m_book.addEventListener("mouseOver", OnMouseOver, reinterpret_cast<uintptr_t>(this), false, 0);
        m_book.addEventListener("mouseOut", OnMouseOut, reinterpret_cast<uintptr_t>(this), false, 0);
    } else {
        m_book.removeEventListener("mouseOver", OnMouseOver, false);
        m_book.removeEventListener("mouseOut", OnMouseOut, false);
    }
    m_listeningToMouse = listen;
}

void GS_Quest::ListenToButtons(bool listen)
{
    // Create starts with the buttons unbound, Resume binds them and Pause, Release and the
    // destructor unbind them; repeated calls in one direction stop here.
    if (listen == m_listeningToButtons) {
        return;
    }
    for (int i = 0; i < kButtonCount; ++i) {
        if (listen) {
            m_buttons[i].addEventListener("tap", kTapListeners[i], reinterpret_cast<uintptr_t>(this), false, 0);
        } else {
            m_buttons[i].removeEventListener("tap", kTapListeners[i], false);
        }
    }
    m_listeningToButtons = listen;
}

void GS_Quest::OnMouseOver(swfcore::NativeEventCall& call)
{
    questpopup::StateOf(call)->m_mouseOver = true;
}

void GS_Quest::OnMouseOut(swfcore::NativeEventCall& call)
{
    questpopup::StateOf(call)->m_mouseOver = false;
}

void GS_Quest::OnTap(int button)
{
    TutorialManager* tutorial = TutorialManager::GetInstance();
    switch (button) {
    case kIntroOk:
        if (tutorial->GetStep() == kStepQuestLesson) {
            tutorial->NextSubStep();
        }
        ShowTasks(true);
        break;
    case kTasksClose:
        if (tutorial->GetStep() == kStepQuestLesson) {
            // Closing the tasks panel ends the quest lesson, so the first quest icon is enabled
            // before the tutorial moves to its next step.
            m_buttons[kIcon1].setMember(swfcore::String("disabled"), swfcore::ASValue(false));
            tutorial->SetStep(kStepAfterQuestLesson);
        }
        questpopup::PlayLabel(questpopup::kTasks, "outro");
        Close();
        break;
    case kSkip1:
    case kSkip2:
        // Relies on kSkip1 and kSkip2 being neighbours: the difference is 0 or 1, the index of the
        // task. The go-to buttons below are counted the same way.
        SkipTask(TaskOf(button - kSkip1), button - kSkip1);
        break;
    case kGoTo1:
    case kGoTo2:
        GoTo(button - kGoTo1);
        break;
    case kDoneOk:
        questpopup::PlayLabel(questpopup::kDone, "outro");
        Close();
        if (tutorial->GetStep() == kStepQuestDone) {
            tutorial->SetStep(kStepAfterQuestDone);
        }
        break;
    default:
        if (button >= kIcon1 && button <= kIcon5) {
            OpenDisplayedQuest(button - kIcon1);
        }
        break;
    }
}

const uint8_t* GS_Quest::TaskOf(int32_t index) const
{
    if (m_entry == nullptr) {
        return nullptr;
    }
    // The lookup runs by name: the entry's name finds the quest record, the record gives the name
    // of its task at `index`, and that name finds the task. The result may be null, and callers
    // test for it.
    return QuestManager::GetTask(QuestManager::GetTaskName(QuestManager::GetQuest(m_entry->name), index));
}

void GS_Quest::ShowGiver()
{
    // Without an entry or a quest record the giver falls back to KORVALE.
    const uint8_t* quest = m_entry != nullptr ? QuestManager::GetQuest(m_entry->name) : nullptr;
    const bool brundt =
        quest != nullptr && questpopup::Record(quest).Int(PackedRecordLayout::kQuestGiver) == questpopup::kGiverBrundt;
    DialogVehicleManager* vehicles = DialogVehicleManager::GetInstance();
    vehicles->HideAll();
    vehicles->Show(brundt ? "BRUNDT" : "KORVALE", questpopup::kGiverOffset, questpopup::kGiverYaw, true, true, false);
    const tessel::core::rect<int32_t>& source = vehicles->GetSourceRect();
    const int32_t width = source.getWidth();
    const int32_t height = source.getHeight();
    // The picture keeps its size and moves left by a quarter of its width: a source 400 wide is
    // shown from -100 to 300.
    vehicles->SetDisplayRect(tessel::core::rect<int32_t>(-width / 4, 0, -width / 4 + width, height));
}

void GS_Quest::ShowIntro()
{
    // Both other panels get their "outro", so this works whichever of them was showing.
    questpopup::PlayLabel(questpopup::kTasks, "outro");
    questpopup::PlayLabel(questpopup::kDone, "outro");
    // Kept for ShowPanel, so that a book shown again on Resume returns to this panel.
    m_mode = kModeIntro;
    FlashManager::GetInstance()->SetVisible(kMovie, questpopup::kIntro, true);
    const std::string name = m_entry != nullptr ? m_entry->name : "";
    questpopup::SetQuestText("mc_quest.mc_intro.mc_intro_anim.mc_title.tf_Title", "Title", name);
    questpopup::SetQuestText("mc_quest.mc_intro.mc_intro_anim.mc_intro_content.tf_Intro", "Intro", name);
    ShowGiver();
    questpopup::PlayLabel(questpopup::kIntro, "intro");
    // When the intro was opened from an icon, OpenDisplayedQuest has just cleared the entry's new
    // and pending marks, so the icons are refreshed.
    QuestManager::GetInstance()->UpdateQuestIcons();
    questpopup::PlaySound("ev_sfx_turn_page");
}

void GS_Quest::ShowTasks(bool refresh)
{
    QuestManager* quests = QuestManager::GetInstance();
    // True when the panel is opened through ShowPanel or the intro's OK; a skip and a tap on a
    // quest icon pass false and just draw the entry. It comes before the loop below, so the rows
    // show the entry as StartQuest leaves it.
    if (refresh && m_entry != nullptr) {
        quests->StartQuest(m_entry);
    }
    questpopup::PlayLabel(questpopup::kIntro, "outro");
    questpopup::PlayLabel(questpopup::kDone, "outro");
    m_mode = kModeTasks;
    FlashManager::GetInstance()->SetVisible(kMovie, questpopup::kTasks, true);
    const std::string name = m_entry != nullptr ? m_entry->name : "";
    questpopup::SetQuestText("mc_quest.mc_tasks.mc_tasks_anim.tf_Title", "Title", name);
    questpopup::SetQuestText("mc_quest.mc_tasks.mc_tasks_anim.tf_Hint", "Hint", name);
    ShowGiver();
    // Goes over each task place, used or not, because ShowTask also hides the row of a task this
    // quest does not have.
    for (int32_t index = 0; index < QuestEntry::kTaskCount; ++index) {
        ShowTask(index);
    }
    questpopup::PlayLabel(questpopup::kTasks, "intro");
    questpopup::PlaySound("ev_sfx_turn_page");
}

void GS_Quest::ShowTask(int32_t index)
{
    FlashManager* flash = FlashManager::GetInstance();
    const int32_t number = index + 1;
    const uint8_t* task = TaskOf(index);
    flash->SetVisible(kMovie, questpopup::ClipOf(number, "").c_str(), task != nullptr);
    if (task == nullptr) {
        return;
    }
    const questpopup::Record fields(task);
    const int32_t target = fields.Int(PackedRecordLayout::kTaskTarget);
    const int32_t price = fields.Int(PackedRecordLayout::kTaskSkipPrice);
    // m_entry is not null here: without an entry TaskOf gives null, and the method has returned
    // above.
    const int32_t progress = m_entry->progress[static_cast<size_t>(index)];
    // With a target of 3, progress 2 is open and 3 is not. A task that is not open gets neither
    // the skip nor the go-to button.
    const bool open = progress < target;
    const bool skip = open && (price > 0 || DataManager::GetInstance()->m_DebugSkipTasks);
    flash->SetVisible(kMovie, questpopup::ClipOf(number, ".btn_skip_task").c_str(), skip);
    // What a skip costs now, less the nearer the task is to its target.
    char text[48];
    // SkipTask calls GetSkipCost with the same three values, so the price shown is the price
    // charged as long as the progress has not moved.
    std::snprintf(text, sizeof text, "%" PRId32, QuestManager::GetSkipCost(progress, target, price));
    questpopup::SetText(questpopup::ClipOf(number, ".btn_skip_task.tf_skip_amt"), text);
    questpopup::SetText(questpopup::ClipOf(number, ".btn_skip_task.tf_skip_amt_shadow"), text);
    questpopup::SetQuestText(questpopup::ClipOf(number, ".tf_task"), "Task",
                             m_entry->name + "_Task" + std::to_string(number));
    std::snprintf(text, sizeof text, "%" PRId32 "/%" PRId32, progress, target);
    questpopup::SetText(questpopup::ClipOf(number, ".tf_progress"), text);
    flash->SetVisible(kMovie, questpopup::ClipOf(number, ".btn_goto").c_str(), open && HasGoTo(task));
    // The picture slot is the index from 0, while the clips above use the number from 1.
    questpopup::ShowPicture(questpopup::TaskIcon(task), index);
}

void GS_Quest::ShowDone()
{
    questpopup::PlayLabel(questpopup::kIntro, "outro");
    questpopup::PlayLabel(questpopup::kTasks, "outro");
    questpopup::PlaySound("ev_sfx_quest_complete");
    m_mode = kModeDone;
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, questpopup::kDone, true);
    const std::string name = m_entry != nullptr ? m_entry->name : "";
    const std::string anim = questpopup::kDoneAnim;
    questpopup::SetQuestText(anim + ".tf_Title", "Title", name);
    questpopup::SetQuestText(anim + ".tf_Done", "End", name);
    const uint8_t* quest = QuestManager::GetQuest(name);
    // The same test as in ShowGiver, so that the portrait and the vehicle show the same giver.
    const bool brundt =
        quest != nullptr && questpopup::Record(quest).Int(PackedRecordLayout::kQuestGiver) == questpopup::kGiverBrundt;
    flash->GotoFrame(kMovie, (anim + ".mc_portraits").c_str(),
                     brundt ? questpopup::kBrundtPortrait : questpopup::kKorvalePortrait, false);
    ShowGiver();
    // The loop below writes a clip only for an amount above 0, so texts left from an earlier quest
    // have to be emptied first.
    for (const char* reward : {".tf_Reward_1", ".tf_Reward_1_shadow", ".tf_Reward_2", ".tf_Reward_2_shadow"}) {
        questpopup::SetText(anim + reward, "");
    }
    if (quest != nullptr) {
        struct Reward {
            const PackedRecordLayout::Field& field;
            const char* icon;
        };
        const Reward rewards[] = {{PackedRecordLayout::kQuestRewardXp, "xp.png"},
                                  {PackedRecordLayout::kQuestRewardCoins, "coin.png"},
                                  {PackedRecordLayout::kQuestRewardCash, "cash.png"}};
        // Counts the rewards shown, so that they close up without gaps. With 50 XP, no coins and 2
        // cash, XP takes picture 0 and ".tf_Reward_1", and cash takes picture 1 and
        // ".tf_Reward_2".
        int32_t shown = 0;
        for (const Reward& reward : rewards) {
            const int32_t amount = questpopup::Record(quest).Int(reward.field);
            if (amount <= 0) {
                continue;
            }
            questpopup::ShowPicture(reward.icon, shown);
            // The shadow repeats the amount, as every shadowed text does.
            const std::string text = MenuStringManager::FormatNumber(amount);
            char clip[32];
            std::snprintf(clip, sizeof clip, ".tf_Reward_%" PRId32, shown + 1);
            questpopup::SetText(anim + clip, text.c_str());
            questpopup::SetText(anim + clip + "_shadow", text.c_str());
            ++shown;
        }
    }
    QuestManager::GetInstance()->UpdateQuestIcons();
    questpopup::PlayLabel(questpopup::kDone, "intro");
}

void GS_Quest::SkipTask(const uint8_t* task, int32_t index)
{
    if (task == nullptr || m_entry == nullptr || index < 0 || index >= QuestEntry::kTaskCount) {
        return;
    }
    const questpopup::Record fields(task);
    const int32_t target = fields.Int(PackedRecordLayout::kTaskTarget);
    // A reference into the entry, so the assignment below changes the quest's own progress.
    int32_t& progress = m_entry->progress[static_cast<size_t>(index)];
    // A second tap on a task already at its target ends here and costs nothing.
    if (progress >= target) {
        return;
    }
    const int32_t price = QuestManager::GetSkipCost(progress, target, fields.Int(PackedRecordLayout::kTaskSkipPrice));
    // No check of the balance: a skip the cash does not cover leaves none,
    // without the profile's report of a negative balance.
    UserData* profile = UserData::GetInstance();
    // At a price of 5 with 3 in cash the change is -3, which leaves 0.
    profile->AddCash(-std::min<int64_t>(price, profile->GetCash()));
    questpopup::PlaySound("ev_sfx_buy_cash");
    // Has to come before Save, or the cash would be spent with the old progress on record.
    progress = target;
    QuestManager* quests = QuestManager::GetInstance();
    // Saved at once, as the events' progress is: the cash is spent.
    quests->Save();
    quests->QueueCompletionCheck(m_entry);
    m_entry->changed = true;
    // Redraws the rows with the new progress, without starting the quest again.
    ShowTasks(false);
    // Comes last, after the completion check has been queued and the panel redrawn.
    quests->PopCompletedQuest();
}

bool GS_Quest::HasGoTo(const uint8_t* task)
{
    // During the quest lesson no task offers a go-to: ShowTask hides the button and GoTo refuses
    // the tap.
    if (task == nullptr || TutorialManager::GetInstance()->GetStep() == kStepQuestLesson) {
        return false;
    }
    const questpopup::Record fields(task);
    const int32_t kind = fields.Int(PackedRecordLayout::kTaskGoToKind);
    // The free-slot kind counts just for object tasks, because GoTo needs the object's name to
    // find the slot's type.
    return kind == kGoToGarage || kind == kGoToExpansion ||
           (kind == kGoToFreeSlot && fields.Int(PackedRecordLayout::kTaskType) == kObjectTask);
}

void GS_Quest::GoTo(int32_t index)
{
    const uint8_t* task = TaskOf(index);
    // Also covers a null task. Past this test three kinds are left, so the default case below is
    // the free-slot one.
    if (!HasGoTo(task)) {
        return;
    }
    const questpopup::Record fields(task);
    DataManager* data = DataManager::GetInstance();
    switch (fields.Int(PackedRecordLayout::kTaskGoToKind)) {
    case kGoToGarage:
        // The book does not go anywhere itself. It leaves a request in the data manager before the
        // pop, so that the request is there once the state has gone.
        data->m_GoToGarageRequest = true;
        break;
    case kGoToExpansion:
        if (questpopup::TutorialStep() == kStepExpansionLesson) {
            TutorialManager::GetInstance()->SetStep(kStepAfterExpansionLesson);
        }
        data->m_FocusExpansionRequest = true;
        break;
    default: {
        const std::string object(fields.Text(PackedRecordLayout::kTaskObjectName));
        if (data->GetElementTemplate(object) == nullptr) {
            // Nothing to look for: the book only closes.
            ZKLegacy::Api::debug_out("GS_Quest: the task \"%s\" names no element template \"%s\"",
                                     std::string(fields.Name()).c_str(), object.c_str());
            break;
        }
        // The type is stored with the request, which alone would not say what kind of slot to look
        // for.
        data->m_FocusFreeSlotType = data->GetElementType(object);
        data->m_FocusFreeSlotRequest = true;
        break;
    }
    }
    questpopup::PlayLabel(questpopup::kTasks, "outro");
    Close();
}

void GS_Quest::Close()
{
    // The stack pops whatever is on top: a popup under another one waits.
    if (m_closing || StateUtils::GetCurrentState() != this) {
        return;
    }
    // Besides stopping a second pop, this keeps Resume and OpenDisplayedQuest from bringing panels
    // back into a book that is going away.
    m_closing = true;
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
    DialogVehicleManager::GetInstance()->ClearImage();
    FlashManager::GetInstance()->SetVisible(kMovie, questpopup::kBook, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}

void GS_Quest::OpenDisplayedQuest(int32_t index)
{
    const std::vector<QuestEntry*>& displayed = QuestManager::GetInstance()->GetDisplayedEntries();
    // There are five icons but there may be fewer quests: with three displayed, the fourth and
    // fifth icons give indexes 3 and 4 and do nothing.
    if (index < 0 || static_cast<size_t>(index) >= displayed.size() || m_closing) {
        return;
    }
    QuestEntry* entry = displayed[static_cast<size_t>(index)];
    entry->isNew = false;
    m_entry = entry;
    if (entry->introPending) {
        // Cleared before Save, so the intro is not pending in what is saved and the next tap on
        // the icon leads to the tasks.
        entry->introPending = false;
        ShowIntro();
        QuestManager::GetInstance()->Save();
        return;
    }
    // Passes false because this path does not start the quest; for a quest whose intro was
    // pending, the intro's OK does that.
    ShowTasks(false);
}
