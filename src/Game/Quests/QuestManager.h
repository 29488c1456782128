#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Quests/QuestEntry.h"

// The player's active quests: each has two tasks whose progress comes from
// game events (buildings placed and upgraded, coins, vehicle upgrades, races,
// town values). A quest whose tasks both reached their targets completes:
// the quest popup shows the rewards and they are paid. Active quests are
// saved in "qsf.csv"; the quest and task records come from the packed lists.
class QuestManager {
public:
    static constexpr int32_t kDisplayedQuests = 5;
    static constexpr const char* kSaveFileName = "qsf.csv";
    static constexpr const char* kIconMovie = "dialog_bubble.swf";

    // Event types and the task types that count them.
    enum EventType : int32_t {
        kElementPlaced = 1,
        kElementCount = 2,
        kCoinsEarned = 3,
        kCoinTotal = 4,
        kExpansionsCompleted = 5,
        kObjectLevel = 6,
        kVehicleUpgrade = 7,
        kRaceFinished = 8,
        kHighestValue = 9,
        kElementAdded = 10,
    };

    struct ProgressEvent {
        int32_t type = 0;
        int32_t amount = 0;
        std::string name;
        int32_t extra = -1;
        // The level of the player's current vehicle when it happened.
        int32_t level = 0;
    };

    // The manager, made on first use.
    static QuestManager* GetInstance();
    static void DestroyInstance();

    // The records of the quest and task lists; null for a name that is not
    // listed (an empty task name too).
    static const uint8_t* GetQuest(std::string_view name);
    static const uint8_t* GetTask(std::string_view name);
    // Task 1 (index 0) or task 2 (index 1) of a quest record; empty for any
    // other index.
    static std::string GetTaskName(const uint8_t* quest, int32_t index);

    // Makes `entry` active unless a quest of its name is active already or
    // the quest is not listed (false; the entry goes). Outside loading the
    // new entry is checked for completion.
    bool AddQuestEntry(std::unique_ptr<QuestEntry> entry, bool loading);
    // The player opened a quest: it is queued for a check, and each task
    // reports the current state of what it counts.
    void StartQuest(QuestEntry* entry);
    void ReportProgress(const ProgressEvent& event);
    void QueueCompletionCheck(QuestEntry* entry);
    // Checks the front of the check queue and removes it; answers that entry
    // when the check found it complete, null otherwise (and for an empty
    // queue).
    QuestEntry* PopCompletedQuest();
    bool CheckQuestComplete(QuestEntry* entry);
    // Pays the rewards, saving the profile at once so that the quest save
    // never holds a completion whose reward was not saved, then saves the
    // quests.
    void CompleteQuest(QuestEntry* entry);
    // The first five not completed active entries, in order (an entry
    // without a quest record ends the scan).
    void RefreshDisplayedQuests();
    // Every listed quest that is not active and whose conditions are met
    // becomes an active entry, new and with its introduction pending; then
    // the displayed quests are refreshed.
    void RefreshActiveQuests();
    void UpdateQuestIcons();

    // The price of skipping a task with this progress; a target of 0 or
    // less costs 1.
    static int32_t GetSkipCost(int32_t progress, int32_t target, int32_t price);
    bool IsQuestAvailable(const uint8_t* quest) const;

    // Answers whether "qsf.csv" was written.
    bool Save();
    // Reads "qsf.csv"; a missing or empty one leaves no quests. A file that
    // ends inside an entry keeps the whole entries before it.
    void Load(bool loading);
    void Clear();

    // Splits `text` in place at each `delimiter` among its first 255
    // characters: pieces[0] is the start, each delimiter becomes a zero byte
    // and the text after it the next piece; a null ends the list. `pieces`
    // holds at least 257 pointers.
    static void SplitString(char* text, char delimiter, char** pieces);

    const std::vector<std::unique_ptr<QuestEntry>>& GetActiveEntries() const { return m_active; }
    const std::vector<QuestEntry*>& GetDisplayedEntries() const { return m_displayed; }
    QuestEntry* GetEntry(std::string_view name) const;
    int32_t GetCheckQueueLength() const { return static_cast<int32_t>(m_checkQueue.size()); }
    int32_t GetUIState() const { return m_uiState; }
    void SetUIState(int32_t state) { m_uiState = state; }

private:
    // Progress of a vehicle-upgrade task: 1 once the selected vehicle is
    // the one the task names and has at least the named upgrade level.
    static int32_t VehicleUpgradeProgress(const uint8_t* task, int32_t progress);

    std::deque<QuestEntry*> m_checkQueue;
    std::vector<std::unique_ptr<QuestEntry>> m_active;
    std::map<std::string, QuestEntry*, std::less<>> m_byName;
    std::vector<QuestEntry*> m_displayed;
    int32_t m_uiState = 0;
};
