/*
 * Gives out quests, counts game events towards their tasks and pays for the finished ones.
 * m_active owns the entries, finished ones included; the name map, the displayed list and the
 * check queue only point into it. ReportProgress updates displayed entries, saves and queues them;
 * PopCompletedQuest later runs the check that leads to CompleteQuest. The displayed list is
 * derived from m_active and has to be refreshed before the icons are drawn or a quest's
 * availability is judged.
 */
#include "Game/Quests/QuestManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/DiskUtils.h"
#include "Core/PackedRecordLayout.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Quest.h"
#include "Game/Town/TycoonObjectManager.h"
#include "MemoryManager/MemoryImpl.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"

namespace {

using QuestRecord = PackedRecordLayout::Record;

QuestManager* sQuestManager = nullptr;

// Quest record fields.
constexpr uint32_t kPrerequisiteKindOffset = 132;
// These offsets belong to the first prerequisite; the second and third lie one and two strides
// further on.
constexpr uint32_t kPrerequisiteValueOffset = 136;
constexpr uint32_t kPrerequisiteValueWidth = 68;
constexpr uint32_t kPrerequisiteNameOffset = 204;
constexpr uint32_t kPrerequisiteNameWidth = 64;
constexpr uint32_t kPrerequisiteStride = PackedRecordLayout::kQuestPrerequisiteStride;
constexpr int32_t kPrerequisiteCount = 3;
constexpr uint32_t kTaskNameOffsets[QuestEntry::kTaskCount] = {540, 604};
constexpr uint32_t kTaskNameWidth = 64;
constexpr uint32_t kRewardCoinsOffset = 668;
constexpr uint32_t kRewardCashOffset = 672;
constexpr uint32_t kRewardXpOffset = PackedRecordLayout::kQuestRewardXp.offset;
constexpr uint32_t kIconFrameOffset = 748;

// Task record fields.
constexpr uint32_t kTaskTypeOffset = 68;
constexpr uint32_t kTaskTargetOffset = 72;
constexpr uint32_t kTaskTargetKindOffset = 80;
constexpr uint32_t kTaskElementTypeOffset = 148;
constexpr uint32_t kTaskTargetNameOffset = 152;
constexpr uint32_t kTaskTargetNameWidth = 64;

constexpr int32_t kTargetByElementType = 0;
constexpr int32_t kTargetByName = 1;
constexpr int32_t kUIStateTaskReached = 3;

std::string QuestText(const uint8_t* record, uint32_t offset, uint32_t width)
{
    return std::string(QuestRecord(record).Text(offset, width));
}

// Callers add in 64 bits and narrow here, so a sum cannot wrap: INT32_MAX plus 5 with a limit of
// INT32_MAX stays INT32_MAX. A sum below the int range stops at INT32_MIN.
int32_t AtMost(int64_t value, int32_t limit)
{
    return value > limit ? limit : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

}  // namespace

QuestManager* QuestManager::GetInstance()
{
    if (sQuestManager == nullptr) {
        sQuestManager = new QuestManager();
    }
    return sQuestManager;
}

void QuestManager::DestroyInstance()
{
    delete sQuestManager;
    sQuestManager = nullptr;
}

const uint8_t* QuestManager::GetQuest(std::string_view name)
{
    return DataManager::GetInstance()->GetRecord(DataManager::kQuests, name);
}

const uint8_t* QuestManager::GetTask(std::string_view name)
{
    return name.empty() ? nullptr : DataManager::GetInstance()->GetRecord(DataManager::kTasks, name);
}

std::string QuestManager::GetTaskName(const uint8_t* quest, int32_t index)
{
    if (quest == nullptr || index < 0 || index >= QuestEntry::kTaskCount) {
        return {};
    }
    return QuestText(quest, kTaskNameOffsets[index], kTaskNameWidth);
}

QuestEntry* QuestManager::GetEntry(std::string_view name) const
{
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

bool QuestManager::AddQuestEntry(std::unique_ptr<QuestEntry> entry, bool loading)
{
    // Refusing unlisted names matters beyond this entry: RefreshDisplayedQuests stops at the first
    // entry without a record, so one of them would hide the quests behind it.
    if (!entry || GetEntry(entry->name) != nullptr || GetQuest(entry->name) == nullptr) {
        return false;
    }
    // The plain pointer is taken before the move. It stays valid when m_active grows, because only
    // the unique_ptr moves and not the entry it owns.
    QuestEntry* added = entry.get();
    m_active.push_back(std::move(entry));
    m_byName.emplace(added->name, added);
    // The icons are drawn from m_displayed, so the list is rebuilt first.
    RefreshDisplayedQuests();
    UpdateQuestIcons();
    if (!loading) {
        CheckQuestComplete(added);
    }
    return true;
}

// ReportProgress passes over entries still marked new, so the mark has to be cleared before this
// call for the tasks to pick up the present state.
void QuestManager::StartQuest(QuestEntry* entry)
{
    QueueCompletionCheck(entry);
    if (entry == nullptr || entry->completed) {
        return;
    }
    const uint8_t* quest = GetQuest(entry->name);
    if (quest == nullptr) {
        return;
    }
    for (int32_t j = 0; j < QuestEntry::kTaskCount; ++j) {
        const uint8_t* task = GetTask(GetTaskName(quest, j));
        if (task == nullptr) {
            continue;
        }
        const QuestRecord fields(task);
        // The event goes to all displayed quests and not just to this entry, so another quest with
        // a matching task is brought up to date as well.
        ProgressEvent event;
        event.type = fields.Int(kTaskTypeOffset);
        // An element count carries no amount: ReportProgress asks the town for the number itself.
        // Only the type or the name to match is filled in.
        if (event.type == kElementCount) {
            if (fields.Int(kTaskTargetKindOffset) == kTargetByElementType) {
                event.extra = fields.Int(kTaskElementTypeOffset);
            } else if (fields.Int(kTaskTargetKindOffset) == kTargetByName) {
                event.name = QuestText(task, kTaskTargetNameOffset, kTaskTargetNameWidth);
                event.extra = DataManager::GetInstance()->GetElementType(event.name);
            }
        } else if (event.type == kCoinTotal) {
            event.amount = UserData::GetInstance()->GetCoins();
        } else if (event.type == kExpansionsCompleted) {
            event.amount = DataManager::GetInstance()->GetCompletedExpansionCount();
        } else {
            // The remaining types have no current total to read here; they move on with their own
            // events.
            continue;
        }
        ReportProgress(event);
    }
}

// Progress is handed back unchanged for a malformed target, another vehicle or a level still too
// low, so a task that has reached 1 never falls back. For "7_WHEELS_3" the current car must have
// the id "7" and wheels of level 3 or more.
int32_t QuestManager::VehicleUpgradeProgress(const uint8_t* task, int32_t progress)
{
    // "<vehicle id>_<ENGINE|GEARSHIFT|WHEELS|NITRO>_<level>".
    char target[kTaskTargetNameWidth + 1] = {};
    const std::string name = QuestText(task, kTaskTargetNameOffset, kTaskTargetNameWidth);
    // SplitString writes into its text, so it gets a copy. The array's extra byte keeps a name of
    // the full 64 characters terminated.
    std::memcpy(target, name.data(), name.size());
    char* pieces[257];
    SplitString(target, '_', pieces);
    // An id with an underscore of its own would shift the pieces, and the type word would then not
    // be found.
    if (pieces[1] == nullptr || pieces[2] == nullptr) {
        return progress;
    }
    static constexpr const char* kTypeWords[UserData::kUpgradeTypeCount] = {"ENGINE", "GEARSHIFT", "WHEELS", "NITRO"};
    int32_t type = -1;
    for (int32_t i = 0; i < UserData::kUpgradeTypeCount; ++i) {
        if (std::strcmp(pieces[1], kTypeWords[i]) == 0) {
            type = i;
        }
    }
    UserData::CarRecord* car = UserData::GetInstance()->GetCurrentCar();
    if (type < 0 || car == nullptr || car->id != pieces[0]) {
        return progress;
    }
    const long level = std::strtol(pieces[2], nullptr, 10);
    return car->upgradeLevels[type] >= level ? 1 : progress;
}

void QuestManager::ReportProgress(const ProgressEvent& event)
{
    RefreshDisplayedQuests();
    // A save or a completion check may change the displayed list: walk a copy.
    const std::vector<QuestEntry*> displayed = m_displayed;
    for (QuestEntry* entry : displayed) {
        const uint8_t* quest = GetQuest(entry->name);
        // A quest the player has not opened yet takes no progress.
        if (quest == nullptr || entry->isNew) {
            continue;
        }
        bool changed = false;
        for (int32_t j = 0; j < QuestEntry::kTaskCount; ++j) {
            const uint8_t* task = GetTask(GetTaskName(quest, j));
            if (task == nullptr || QuestRecord(task).Int(kTaskTypeOffset) != event.type) {
                continue;
            }
            const QuestRecord fields(task);
            const int32_t target = fields.Int(kTaskTargetOffset);
            int32_t& progress = entry->progress[static_cast<size_t>(j)];
            switch (event.type) {
            case kCoinsEarned:
                // Negative earnings count as 0, and the sum stops at the target: 90 plus 50
                // towards 100 gives 100.
                progress = AtMost(int64_t{progress} + (event.amount < 0 ? 0 : event.amount), target);
                changed = true;
                break;
            case kCoinTotal:
            case kExpansionsCompleted:
                // These events carry a total, which replaces the old progress. It may therefore
                // fall again, and it is not cut to the target.
                progress = event.amount;
                changed = true;
                break;
            case kRaceFinished:
                // Race amounts add up past the target; only the int range limits them.
                progress = AtMost(int64_t{progress} + event.amount, INT32_MAX);
                changed = true;
                break;
            case kHighestValue:
                // The best value so far is kept, so a later, lower one takes nothing back.
                progress = progress > event.amount ? progress : event.amount;
                break;
            case kVehicleUpgrade:
                progress = VehicleUpgradeProgress(task, progress);
                break;
            case kElementPlaced:
            case kElementCount:
            case kObjectLevel:
            case kElementAdded: {
                const int32_t kind = fields.Int(kTaskTargetKindOffset);
                const std::string targetName = QuestText(task, kTaskTargetNameOffset, kTaskTargetNameWidth);
                // The task's kind decides which field counts: an element type is compared with
                // event.extra, a name with event.name. A task of any other kind matches neither.
                const bool byType = kind == kTargetByElementType && fields.Int(kTaskElementTypeOffset) == event.extra;
                const bool byName = kind == kTargetByName && targetName == event.name;
                if (!byType && !byName) {
                    break;
                }
                int32_t amount = event.amount;
                if (event.type == kElementCount) {
                    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
                    // The town is counted afresh and the event's own amount is ignored, which is
                    // why StartQuest can leave it at 0.
                    amount = byType ? objects->getNumObjects(event.extra) : objects->getNumObjects(targetName);
                }
                // Counts and levels replace the progress, placed and added elements increase it,
                // and both are then cut to the target. With a target of 5 and progress of 4,
                // placing 3 gives 7, cut to 5, while a count of 2 lowers it to 2.
                progress = event.type == kElementCount || event.type == kObjectLevel
                               ? amount
                               : AtMost(int64_t{progress} + amount, INT32_MAX);
                progress = progress > target ? target : progress;
                changed = true;
                break;
            }
            default:
                break;
            }
            if (changed) {
                // The new progress is saved at once, but the check is only queued: the quest
                // completes and pays when PopCompletedQuest reaches it.
                Save();
                QueueCompletionCheck(entry);
            }
        }
    }
}

void QuestManager::QueueCompletionCheck(QuestEntry* entry)
{
    if (entry != nullptr) {
        // An entry may wait here more than once, for instance when one event changes both of its
        // tasks. The queue does not own it.
        m_checkQueue.push_back(entry);
    }
}

QuestEntry* QuestManager::PopCompletedQuest()
{
    if (m_checkQueue.empty()) {
        return nullptr;
    }
    QuestEntry* front = m_checkQueue.front();
    // Anything queued during the check joins the back, so the front removed afterwards is still
    // the entry that was checked.
    const bool complete = CheckQuestComplete(front);
    m_checkQueue.pop_front();
    return complete ? front : nullptr;
}

bool QuestManager::CheckQuestComplete(QuestEntry* entry)
{
    // A quest that is already completed answers true without being paid again, so a second place
    // in the queue makes PopCompletedQuest return it once more.
    if (entry == nullptr || entry->completed) {
        return true;
    }
    const uint8_t* quest = GetQuest(entry->name);
    if (quest == nullptr) {
        return true;
    }
    // Starting from true means that a quest with no listed task at all completes on its first
    // check.
    bool done = true;
    for (int32_t j = 0; j < QuestEntry::kTaskCount; ++j) {
        const uint8_t* task = GetTask(GetTaskName(quest, j));
        if (task == nullptr) {
            continue;  // a task that is not listed does not hold the quest back
        }
        if (entry->progress[static_cast<size_t>(j)] < QuestRecord(task).Int(kTaskTargetOffset)) {
            done = false;
        } else {
            // One task is enough for this mark. With targets 3 and 10 and progress 3 and 4,
            // taskReached is set while the quest itself stays open.
            entry->taskReached = true;
            m_uiState = kUIStateTaskReached;
        }
    }
    if (!done) {
        return false;
    }
    entry->done = true;
    CompleteQuest(entry);
    return true;
}

void QuestManager::CompleteQuest(QuestEntry* entry)
{
    if (entry == nullptr || entry->completed) {
        return;
    }
    const uint8_t* quest = GetQuest(entry->name);
    if (quest == nullptr) {
        return;
    }
    // Set ahead of the popup and the payment, so that a further call for this entry returns at the
    // guard above and cannot pay twice. The refresh then gives its place to the next unfinished
    // quest.
    entry->completed = true;
    RefreshDisplayedQuests();
    auto* popup = new GS_Quest(entry, GS_Quest::kModeDone);
    if (Game* game = Game::GetInstance()) {
        game->PushState(popup);
    } else {
        delete popup;  // no game to show it in
    }
    UserData* profile = UserData::GetInstance();
    profile->AddCoins(QuestRecord(quest).Int(kRewardCoinsOffset));
    profile->AddCash(QuestRecord(quest).Int(kRewardCashOffset));
    profile->AddXP(QuestRecord(quest).Int(kRewardXpOffset));
    // The reward is on the disk before the quest is saved as completed, so a
    // crash in between cannot lose it.
    profile->SaveIfDue(true);
    Save();
}

void QuestManager::RefreshDisplayedQuests()
{
    m_displayed.clear();
    // m_active keeps the order in which quests were added, so the oldest unfinished ones are shown
    // first.
    for (const std::unique_ptr<QuestEntry>& entry : m_active) {
        if (GetQuest(entry->name) == nullptr) {
            break;
        }
        if (!entry->completed) {
            m_displayed.push_back(entry.get());
            if (static_cast<int32_t>(m_displayed.size()) == kDisplayedQuests) {
                break;
            }
        }
    }
}

void QuestManager::RefreshActiveQuests()
{
    const DataManager* data = DataManager::GetInstance();
    const int32_t count = data->GetRecordCount(DataManager::kQuests);
    // List order matters: of two available quests with the same icon, the earlier is displayed and
    // holds the other back. The number of active quests has no limit here; those beyond the
    // displayed five wait in m_active.
    for (int32_t i = 0; i < count; ++i) {
        const std::string_view name = data->GetRecordName(DataManager::kQuests, i);
        // An entry of the name, completed or not, was given already.
        if (name.empty() || GetEntry(name) != nullptr || !IsQuestAvailable(GetQuest(name))) {
            continue;
        }
        // Each one added joins the displayed quests, whose icons the next
        // one's availability is checked against. It is not checked for
        // completion: a new quest takes no progress until the player opens
        // it, and opening it starts it.
        AddQuestEntry(std::make_unique<QuestEntry>(QuestEntry::Begin(std::string(name))), true);
    }
    RefreshDisplayedQuests();
}

void QuestManager::UpdateQuestIcons()
{
    FlashManager* flash = FlashManager::GetInstance();
    // The movie's buttons are numbered from 1, the list from 0. Slots beyond the end of the list
    // are hidden, so a button does not keep showing a quest that has gone.
    for (int32_t slot = 1; slot <= kDisplayedQuests; ++slot) {
        char button[64];
        std::snprintf(button, sizeof button, "mc_quest_icons.btn_quest%" PRId32, slot);
        if (slot > static_cast<int32_t>(m_displayed.size())) {
            flash->SetVisible(kIconMovie, button, false);
            continue;
        }
        const QuestEntry* entry = m_displayed[static_cast<size_t>(slot - 1)];
        char part[96];
        flash->SetVisible(kIconMovie, button, true);
        std::snprintf(part, sizeof part, "%s.mc_icon.mc_new", button);
        flash->SetVisible(kIconMovie, part, entry->isNew);
        std::snprintf(part, sizeof part, "%s.mc_icon", button);
        const uint8_t* quest = GetQuest(entry->name);
        flash->GotoFrame(kIconMovie, part, quest ? QuestRecord(quest).Int(kIconFrameOffset) : 0, false);
    }
}

// The price falls in steps with the share of the task still to do. Progress 3 of 10 leaves 0.7,
// which falls in the 0.8 step, so a price of 50 becomes 40.
int32_t QuestManager::GetSkipCost(int32_t progress, int32_t target, int32_t price)
{
    if (target <= 0) {
        return 1;  // nothing to measure the rest against
    }
    // The 64-bit difference cannot overflow, even with negative progress and a large target.
    const float rest = static_cast<float>(int64_t{target} - progress) / static_cast<float>(target);
    const float factor = rest >= 0.8f   ? 1.0f
                         : rest >= 0.6f ? 0.8f
                         : rest >= 0.4f ? 0.6f
                         : rest >= 0.2f ? 0.4f
                         : rest > 0.0f  ? 0.2f
                                        : rest;
    const float cost = static_cast<float>(price) * factor;
    // The cost never drops below 1, also when the price is 0 or the target has been reached and
    // the factor is 0 or negative.
    if (!(cost >= 1.0f)) {
        return 1;
    }
    // The bound is the largest float below 2^31. Converting a float beyond the int range is
    // undefined, so larger costs become INT32_MAX.
    return cost < 2147483520.0f ? static_cast<int32_t>(cost) : INT32_MAX;
}

bool QuestManager::IsQuestAvailable(const uint8_t* quest) const
{
    if (quest == nullptr) {
        return false;
    }
    const QuestRecord fields(quest);
    // All three prerequisites must hold; a kind of 0 marks an unused one.
    for (int32_t i = 0; i < kPrerequisiteCount; ++i) {
        const uint32_t at = kPrerequisiteStride * static_cast<uint32_t>(i);
        const int32_t kind = fields.Int(kPrerequisiteKindOffset + at);
        if (kind == 0) {
            continue;
        }
        if (kind == 1) {
            // The prerequisite is looked up among the entries, so completed ones have to stay in
            // m_active and in the save. Removing them would lock the quests that follow and let
            // RefreshActiveQuests give the old ones again.
            const QuestEntry* entry = GetEntry(QuestText(quest, kPrerequisiteNameOffset + at, kPrerequisiteNameWidth));
            if (entry == nullptr || !entry->completed) {
                return false;
            }
        } else if (kind == 2) {
            const std::string value = QuestText(quest, kPrerequisiteValueOffset + at, kPrerequisiteValueWidth);
            // The required level is stored as text: "12" turns away a current car of level 11.
            // Text without a leading number reads as 0.
            if (UserData::GetInstance()->GetCurrentCarLevel() < std::strtol(value.c_str(), nullptr, 10)) {
                return false;
            }
        } else {
            // A prerequisite of an unknown kind can never be met, so the quest stays unavailable.
            return false;
        }
    }
    const int32_t icon = fields.Int(kIconFrameOffset);
    // No two displayed quests may share an icon frame. The answer is only as current as
    // m_displayed.
    for (const QuestEntry* entry : m_displayed) {
        const uint8_t* shown = GetQuest(entry->name);
        if (shown != nullptr && QuestRecord(shown).Int(kIconFrameOffset) == icon) {
            return false;
        }
    }
    return true;
}

// Rewrites the whole file, completed entries included. The count goes first, low byte first, as
// Load expects it.
bool QuestManager::Save()
{
    sociallib::CDynamicMemoryStream stream;
    const auto count = static_cast<uint32_t>(m_active.size());
    const uint8_t header[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                               static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    stream.Write(header, 4);
    for (const std::unique_ptr<QuestEntry>& entry : m_active) {
        entry->Write(stream);
    }
    return DiskUtils::WriteFile(kSaveFileName, stream.GetBuffer(), stream.GetLength(), DiskUtils::kLocationSaves, 0);
}

// Entries are added to those already held, and a name already present is refused, so replacing the
// state takes a Clear first. With `loading` false, an entry whose tasks are all reached completes
// and pays while it is read.
void QuestManager::Load(bool loading)
{
    size_t size = 0;
    char* bytes = DiskUtils::ReadFile(kSaveFileName, &size, DiskUtils::kLocationSaves, 0);
    if (bytes == nullptr || size < 4 || size > UINT32_MAX) {
        if (bytes != nullptr && size > 0) {
            ZKLegacy::Api::debug_out("%s: %zu bytes are too short for the entry count", kSaveFileName, size);
        }
        TrackedFree(bytes);
        return;
    }
    sociallib::CMemoryStream stream(bytes, static_cast<uint32_t>(size));
    TrackedFree(bytes);
    uint8_t header[4];
    stream.Read(header, 4);
    // The count is read as signed, so a negative one yields no entries. One that is too large does
    // no harm to the earlier entries: the loop ends at the first record that cannot be read whole.
    const int64_t count =
        static_cast<int32_t>(static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
                             static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24);
    for (int64_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<QuestEntry>();
        if (!entry->Read(stream)) {
            break;
        }
        // A refused entry, unlisted or with a repeated name, is dropped and reading goes on, since
        // its bytes have been consumed.
        AddQuestEntry(std::move(entry), loading);
    }
}

void QuestManager::Clear()
{
    // The lists of plain pointers are emptied before m_active destroys the entries they point to.
    m_checkQueue.clear();
    m_displayed.clear();
    m_byName.clear();
    m_active.clear();
}

void QuestManager::SplitString(char* text, char delimiter, char** pieces)
{
    int32_t count = 0;
    pieces[count++] = text;
    // At most 255 delimiters are replaced, which gives 256 pieces and the closing null, hence the
    // 257 pointers. "7_WHEELS_3" becomes "7", "WHEELS", "3" and null; two delimiters in a row give
    // an empty piece.
    for (int32_t i = 0; i < 255 && text[i] != '\0'; ++i) {
        if (text[i] == delimiter) {
            text[i] = '\0';
            pieces[count++] = text + i + 1;
        }
    }
    pieces[count] = nullptr;
}
