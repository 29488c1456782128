#pragma once

#include <cstdint>

#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
}

// The popup that tells the player, one notification at a time, what happened
// to their vehicles while they were away (an upgrade finished, a vehicle
// unlocked), over the garage in "garage_notifications.swf". Its close button
// takes the notification off the profile's queue and applies it: the
// unlocked vehicle joins the player's, or the upgrade's level rises and the
// garage plays the vehicle's upgrade clip.
class GS_GarageNotification : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 13;
    static constexpr const char* kMovie = "garage_notifications.swf";

    // The notification's flag.
    static constexpr int32_t kTypeUnlock = 0;
    static constexpr int32_t kTypeUpgrade = 1;

    // The frame labels of "icon_upgrade", by upgrade category.
    static constexpr int32_t kCategoryCount = UserData::kUpgradeTypeCount;
    static constexpr const char* kCategoryLabels[kCategoryCount] = {"engine", "shifts", "tire", "nitro"};

    static constexpr const char* kUpgradeSound = "ev_sfx_upgrade_complete";
    // The tutorial step that waits for the first notification to be read.
    static constexpr int32_t kTutorialStep = 46;

    // The clips of "garage_notifications.swf"; kClipPaths holds their paths
    // in this order.
    enum Clip : int32_t {
        kPopup,
        kBtnClose,
        kTitle,
        kMessage,
        kUnlockDummy,
        kBtnClass,
        kIconUpgrade,
        kArrow,
        kUpgradeDummy,
        kClipCount,
    };
    static constexpr const char* kClipPaths[kClipCount] = {
        "popup",
        "popup.anim.btn_close",
        "popup.anim.tf_title",
        "popup.anim.tf_msg",
        "popup.anim.unlock_dummy",
        "popup.anim.btn_class",
        "popup.anim.icon_upgrade",
        "popup.anim.arrow",
        "popup.anim.upgrade_dummy",
    };

    GS_GarageNotification();
    ~GS_GarageNotification() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Shows the profile's front notification. One it cannot show (a type it
    // does not know, a category out of range, a vehicle the catalogue does
    // not list) is dropped and the popup closes at once, so that the garage
    // does not push it again. 1.
    int Create() override;
    // Plays the popup's "hide"; at the tutorial's step 46 the tutorial moves
    // on to 47.
    void Release() override;
    // The garage below keeps moving.
    void Update(int64_t dt) override;
    // The whole scene; the popup is drawn with the movies.
    void Render() override;
    // The popup's input and listeners go with its turn on top, and the
    // garage below hears the framework's events meanwhile.
    void Pause() override;
    void Resume() override;

    // Whether the popup has asked the stack to pop it.
    bool IsClosing() const { return m_Closing; }
    // The notification shown, as read at Create.
    const UserData::Notification& GetNotification() const { return m_Notification; }
    // The catalogue's record of the notification's vehicle, as read at
    // Create.
    const UserData::CarRecord& GetVehicle() const { return m_Vehicle; }
    swfcore::CharacterHandle& GetClip(Clip clip) { return m_Clips[clip]; }

private:
    // Among the game's states.
    static constexpr int kEventPriority = 200;

    void InitMovie();
    // The notification off the queue, the profile saved and the popup
    // closed.
    void Drop();
    // Off the stack, once, while the popup is on top.
    void Close();
    void Apply(const UserData::Notification& notification);
    void AddListeners();
    void RemoveListeners();
    void StopListening();
    // The state the popup was pushed over; null when it is gone or going.
    GS_StateBase* Below() const;

    static void OnCloseTap(swfcore::NativeEventCall& call);
    static void OnStageClick(swfcore::NativeEventCall& call);

    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    // Handles resolve their weak references on every use, even to read.
    swfcore::CharacterHandle m_Clips[kClipCount];
    swfcore::CharacterHandle m_Stage;
    UserData::Notification m_Notification;
    UserData::CarRecord m_Vehicle;
    bool m_Closing = false;
    bool m_Listening = false;
};
