#pragma once

#include <cstdint>
#include <string>

#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TycoonShop.h"
#include "swfcore/display/CharacterHandle.h"

class TycoonCamera;
namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
}

// The yes/no popup of the town's expansions, the panel "unlock" of
// "tycoon_popups.swf". The builder below records its request before it
// pushes the popup: kind 1 buys the next expansion ("Grow your town", in
// coins, with its build time), kind 2 rushes the one under construction
// ("Under Construction", in cash, with the time left, kept up to date every
// frame). The price is the builder's. "Yes" leaves 2 and "no" 1 in the
// builder's popup result as the popup closes; the builder buys when it
// resumes.
class GS_TycoonUnlock : public GS_StateBase {
public:
    // Shared with the shop.
    static constexpr int32_t kTypeId = GS_TycoonShop::kTypeId;
    static constexpr const char* kMovie = "tycoon_popups.swf";
    static constexpr const char* kPanel = "unlock";
    static constexpr const char* kYesButton = "unlock.anim.btn_yes";
    static constexpr const char* kNoButton = "unlock.anim.btn_no";
    static constexpr int32_t kResultNo = 1;
    static constexpr int32_t kResultYes = 2;
    // The builder's request kinds, and its construction state of a slot.
    static constexpr int32_t kKindExpand = 1;
    static constexpr int32_t kKindRush = 2;
    static constexpr int32_t kSlotUnderConstruction = 3;
    // The tutorial's expansion lesson: the popup's first showing at step 50
    // moves it to 51, and from 50 to 52 the player cannot decline.
    static constexpr int32_t kStepLessonStart = 50;
    static constexpr int32_t kStepLessonOpen = 51;
    static constexpr int32_t kStepLessonLast = 52;

    // The camera is the builder's, not owned (it may be null).
    explicit GS_TycoonUnlock(TycoonCamera* camera);
    // The builder's older spelling; the flag says nothing the request does
    // not.
    GS_TycoonUnlock(int32_t flag, TycoonCamera* camera) : GS_TycoonUnlock(camera) { static_cast<void>(flag); }
    ~GS_TycoonUnlock() override;

    bool IsType(int stateType) override;
    // The shop's rule.
    bool isKindOf(int stateType) const override { return GS_TycoonShop::IsTycoonPopupKind(stateType); }
    // Fills the panel from the builder's request and takes the input; always
    // 1.
    int Create() override;
    // Lets the panel go and gives the input back; the builder's selection
    // loses its highlight. Its callbacks see it going away from here on.
    void Release() override;
    // The time left, the states below and the tutorial move on.
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    void loadUI();
    void updateUI();

    TycoonCamera* GetCamera() const { return m_camera; }

    // "Finished in ... Rush" for `left` seconds: the seconds alone under a
    // minute, whole minutes within five seconds of one, else minutes and
    // seconds.
    static std::string RemainingTimeText(int64_t left);

private:
    static constexpr int kEventPriority = 200;

    void Listen(bool listen);
    // The builder's remaining-time text while its request is a rush of a
    // construction; false for any other request.
    bool RushText(GS_StateBase* tycoonState, std::string& text) const;

    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    TycoonCamera* m_camera;
    swfcore::CharacterHandle m_panel;
    swfcore::CharacterHandle m_yes;
    swfcore::CharacterHandle m_no;
    swfcore::CharacterHandle m_stage;
    bool m_listening = false;
};

// The popup's Flash listeners; each does nothing while the current state is
// being released.
void OnTycoonUnlockYesTapped(swfcore::NativeEventCall& call);
void OnTycoonUnlockNoTapped(swfcore::NativeEventCall& call);
// The stage's click: the popup has no close-on-tap-outside.
void OnTycoonUnlockStageClicked(swfcore::NativeEventCall& call);

// Leaves `answer` in the popup result of the current state's parent (none
// without a parent).
void SetParentPopupResult(int32_t answer);
// The same, then pops the current state and marks the screen as changing,
// so that the states below are not drawn half-way.
void ClosePopupWithResult(int32_t answer);
