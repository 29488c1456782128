#pragma once

#include <cstdint>

#include "Game/States/TycoonObjectPopup.h"

// The yes/no popup over the builder that asks whether to buy an expansion
// (the builder's purchase kind 1) or to rush one under construction (kind
// 2): the panel "unlock" of "tycoon_popups.swf". "Yes" leaves the popup
// result 2 in the builder below, "no" 1, and either closes it; the builder
// acts on the answer when it resumes. The price and the texts come with the
// full popup later; for now it only asks.
class GS_TycoonUnlock : public TycoonObjectPopup {
public:
    // Shared with the shop.
    static constexpr int32_t kTypeId = 28;
    static constexpr const char* kMovie = "tycoon_popups.swf";
    static constexpr const char* kPanel = "unlock";
    static constexpr const char* kYesButton = "unlock.anim.btn_yes";
    static constexpr const char* kNoButton = "unlock.anim.btn_no";
    static constexpr int32_t kResultNo = 1;
    static constexpr int32_t kResultYes = 2;
    // The tutorial's expansion lesson: the popup's first showing at step 50
    // moves it to 51, and from 50 to 52 the player cannot decline.
    static constexpr int32_t kStepLessonStart = 50;
    static constexpr int32_t kStepLessonOpen = 51;
    static constexpr int32_t kStepLessonLast = 52;

    // The camera is the builder's, not owned; the flag is kept for the
    // full popup.
    GS_TycoonUnlock(int32_t flag, TycoonCamera* camera);

    // Also moves the tutorial's expansion lesson on when it waits for the
    // popup.
    void Resume() override;
    // The builder below and the tutorial keep running.
    void Update(int64_t dt) override;
    int32_t GetFlag() const { return m_flag; }

protected:
    void OnButtonTapped(int32_t button) override;

private:
    // Leaves `result` in the state below and closes, once and only while
    // the popup is the current state.
    void Answer(int32_t result);

    int32_t m_flag;
};
