/*
 * Runs two states on the shared state stack: a dialogue that closes after a mouse press and
 * release, and a cinematic that leaves by itself and may move the tutorial on. Each test pushes a
 * state, steps the stack by hand and expects it to be empty afterwards. Stack and tutorial manager
 * are singletons, so a test destroys those it used before it ends.
 */
#include <gtest/gtest.h>

#include "Game/States/GS_Cinematic.h"
#include "Game/States/GS_Dialog.h"
#include "Game/States/GS_Pause.h"
#include "Game/Tutorial/TutorialManager.h"
#include "WorkingFolder.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/TempFolder.h"

namespace pausestatetest {

using ZKLegacy::System::gxStateStack;

zkf::MouseEvent Mouse(int type, int button)
{
    zkf::MouseEvent event(type);
    event.mButton = button;
    event.mX = 10;
    event.mY = 20;
    return event;
}

TEST(PopupStandInTest, TheDialogueKeepsItsKeyAndClosesAtTheNextTap)
{
    // A null or empty key is kept as "?".
    const struct {
        const char* key;
        const char* kept;
    } rows[] = {{"DIALOG.IntroFPP_01.text", "DIALOG.IntroFPP_01.text"}, {nullptr, "?"}, {"", "?"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kept);
        auto* dialog = new GS_Dialog(row.key);
        gxStateStack::GetInstance()->PushState(dialog);
        gxStateStack::GetInstance()->Update(16);
        EXPECT_EQ(dialog->GetScriptKey(), row.kept);
        EXPECT_TRUE(dialog->IsType(GS_Dialog::kTypeId));
        EXPECT_FALSE(dialog->IsType(GS_Pause::kTypeId));
        dialog->OnEvent(Mouse(zkf::IET_MOUSE_BTN_DOWN, 0));
        dialog->OnEvent(Mouse(zkf::IET_MOUSE_BTN_UP, 0));
        gxStateStack::GetInstance()->Update(16);
        EXPECT_EQ(gxStateStack::GetInstance()->GetCurrentState(), nullptr);
    }
    gxStateStack::DestroyInstance();
}

TEST(PopupStandInTest, TheCinematicLeavesOnItsFirstFrameAndMovesTheTutorialOn)
{
    // Step 1 moves on to 3 and 17 to 18; 2 and 61 stay as they are.
    const struct {
        int32_t step;
        int32_t after;
    } rows[] = {{1, 3}, {17, 18}, {2, 2}, {61, 61}};
    // A new step saves the profile.
    zktest::TempFolder folder("cinematic");
    WorkingFolder working(folder.Path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        TutorialManager::GetInstance()->SetStep(row.step);
        gxStateStack::GetInstance()->PushState(new GS_Cinematic("cine_01.mp4"));
        gxStateStack::GetInstance()->Update(16);
        // After one update the cinematic is still up and the step unchanged; the next two take it
        // away.
        ASSERT_NE(gxStateStack::GetInstance()->GetCurrentState(), nullptr);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.step);
        gxStateStack::GetInstance()->Update(16);
        gxStateStack::GetInstance()->Update(16);
        EXPECT_EQ(gxStateStack::GetInstance()->GetCurrentState(), nullptr);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), row.after);
    }
    gxStateStack::DestroyInstance();
    TutorialManager::DestroyInstance();
}

}  // namespace pausestatetest
