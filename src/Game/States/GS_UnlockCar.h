#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/ClipSegment.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The unlock popup of "unlock_rewards.swf": a congratulation panel with the
// vehicle's name, then, after "next", the rewards panel with its sticker
// picture; OK closes it and gives the player the vehicle. Each button
// listens only once its panel has finished opening.
class GS_UnlockCar : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 36;
    static constexpr const char* kMovie = "unlock_rewards.swf";
    // Shown when the vehicle has no sticker picture of its own.
    static constexpr const char* kPlaceholderPicture = "placeholder_sticker.png";

    // The clips of "unlock_rewards.swf"; kClipPaths holds their paths in
    // this order.
    enum Clip : int32_t {
        kRewards,
        kReward1,
        kReward2,
        kReward3,
        kReward1Name,
        kReward2Name,
        kReward3Name,
        kBtnOk,
        kNextContainer,
        kBtnNext,
        kRibbonTitle,
        kPortrait,
        kPanel,
        kPanelMessage,
        kClipCount,
    };
    static constexpr const char* kClipPaths[kClipCount] = {
        "rewards",
        "rewards.reward1",
        "rewards.reward2",
        "rewards.reward3",
        "rewards.reward1.tf_name",
        "rewards.reward2.tf_name",
        "rewards.reward3.tf_name",
        "rewards.btn_ok",
        "next_container",
        "next_container.btn_next",
        "ribbon.anim.tf_title",
        "mc_portrait",
        "panel",
        "panel.anim.tf_msg",
    };

    // `record` (not owned) is the vehicle to unlock.
    explicit GS_UnlockCar(UserData::CarRecord* record);
    ~GS_UnlockCar() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Fills the panels and starts the congratulation's opening; 1.
    int Create() override;
    // Stops drawing the movie.
    void Release() override;
    // The transition watched: its end gives its panel's button a listener.
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    // The congratulation panel opening, no button listening.
    void ShowPanel();
    // The congratulation panel hiding and the rewards opening, no button
    // listening.
    void ShowRewards();

    const ClipSegment& GetTransition() const { return m_Transition; }
    swfcore::CharacterHandle& GetClip(Clip clip) { return m_Clips[clip]; }
    bool IsClosing() const { return m_Closing; }

private:
    // Among the game's states.
    static constexpr int kEventPriority = 200;

    void InitMovie();
    void UpdateTransition();
    void AddButtonListener(Clip button);
    void RemoveButtonListeners();
    void StopListening();
    void StopStageListening();
    void GiveVehicle();

    // The tap listener of the next or the OK button.
    static swfcore::NativeEventCallback ListenerOf(Clip button);
    static void OnNextTap(swfcore::NativeEventCall& call);
    static void OnOkTap(swfcore::NativeEventCall& call);
    static void OnStageClick(swfcore::NativeEventCall& call);

    UserData::CarRecord* m_record;
    // Handles resolve their weak references on every use, even to read.
    swfcore::CharacterHandle m_Clips[kClipCount];
    swfcore::CharacterHandle m_Stage;
    ClipSegment m_Transition;
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_SavedCamera;
    bool m_Closing = false;
    bool m_StageListening = false;
};
