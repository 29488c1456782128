#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"

class QuestEntry;
namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The quest book of the town, on "dialog_bubble.swf": a quest's
// introduction, its two tasks with their skip and go-to buttons, or the
// rewards of a completed quest, with the quest giver's vehicle beside the
// panel. The town builder opens it on the introduction or the tasks, the
// quest manager on the rewards. The screens below it stand still; the 3D
// scene is drawn behind the movie without its time moving on.
class GS_Quest : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 21;
    static constexpr const char* kMovie = "dialog_bubble.swf";
    // The panels.
    static constexpr int32_t kModeIntro = 0;
    static constexpr int32_t kModeTasks = 1;
    static constexpr int32_t kModeDone = 2;
    // The go-to kinds of a task: the garage, the nearest expansion, the
    // nearest empty slot of the element the task names (tasks of kind 8).
    static constexpr int32_t kGoToGarage = 7;
    static constexpr int32_t kGoToExpansion = 5;
    static constexpr int32_t kGoToFreeSlot = 1;
    static constexpr int32_t kObjectTask = 8;
    // The tutorial's quest lessons.
    static constexpr int32_t kStepQuestLesson = 34;
    static constexpr int32_t kStepAfterQuestLesson = 43;
    static constexpr int32_t kStepQuestDone = 48;
    static constexpr int32_t kStepAfterQuestDone = 58;
    static constexpr int32_t kStepExpansionLesson = 49;
    static constexpr int32_t kStepAfterExpansionLesson = 50;

    // `entry` stays the quest manager's; `mode` the panel it opens on.
    GS_Quest(QuestEntry* entry, int32_t mode);
    ~GS_Quest() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Listens to the framework, finds its clips, hangs the giver's vehicle
    // display in the movie and shows the panel of its mode. Always 1.
    int Create() override;
    // Gives the scene its camera back and stops listening.
    void Release() override;
    // The tutorial and the giver's vehicle move on.
    void Update(int64_t dt) override;
    // The vehicle's picture, then the scene behind the movie.
    void Render() override;
    // Deaf to the movie; the status bar and the town's display come back.
    void Pause() override;
    // Listens to its buttons. Back from under another quest popup (which
    // hid the book as it closed) it shows its panel again.
    void Resume() override;

    void ShowIntro();
    // `refresh`: the quest manager first reports again what the quest's
    // tasks count.
    void ShowTasks(bool refresh);
    void ShowDone();
    // Completes task `index` (0 or 1, described by `task`) for its price in
    // cash; nothing for a task already done.
    void SkipTask(const uint8_t* task, int32_t index);
    // Leaves the go-to request of task `index` for the town builder and
    // closes; nothing for a task without a go-to.
    void GoTo(int32_t index);
    // Hides the book and asks the stack to pop it, once and only while it
    // is the current state.
    void Close();
    // Another quest shown by the same popup (the town's quest icons).
    void SetEntry(QuestEntry* entry) { m_entry = entry; }

    QuestEntry* GetEntry() const { return m_entry; }
    int32_t GetMode() const { return m_mode; }
    bool IsMouseOver() const { return m_mouseOver; }
    bool IsClosing() const { return m_closing; }
    // Whether the button of the task shows: a go-to of a known kind,
    // outside the tutorial's quest lesson.
    static bool HasGoTo(const uint8_t* task);

private:
    static constexpr int kEventPriority = 200;

    enum Button {
        kIntroOk,
        kTasksClose,
        kSkip1,
        kSkip2,
        kGoTo1,
        kGoTo2,
        kDoneOk,
        kIcon1,
        kIcon2,
        kIcon3,
        kIcon4,
        kIcon5,
        kButtonCount
    };

    static void OnMouseOver(swfcore::NativeEventCall& call);
    static void OnMouseOut(swfcore::NativeEventCall& call);
    // The "tap" listener of each button.
    template <int kButton>
    static void OnButtonTap(swfcore::NativeEventCall& call);
    static const swfcore::NativeEventCallback kTapListeners[kButtonCount];
    void OnTap(int button);

    void ListenToMouse(bool listen);
    void ListenToButtons(bool listen);
    void StopListening();
    // The panel of the mode, from scratch.
    void ShowPanel();
    void ShowGiver();
    void ShowTask(int32_t index);
    // The `index`th quest of the icon bar (0 to 4) in this popup: its
    // introduction when it has not been shown, else its tasks.
    void OpenDisplayedQuest(int32_t index);
    const uint8_t* TaskOf(int32_t index) const;

    QuestEntry* m_entry;
    int32_t m_mode;
    bool m_mouseOver = false;
    bool m_closing = false;
    bool m_resumed = false;
    bool m_listeningToMouse = false;
    bool m_listeningToButtons = false;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    swfcore::CharacterHandle m_book;
    swfcore::CharacterHandle m_buttons[kButtonCount];
};
