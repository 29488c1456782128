#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Easing.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "NoJoysticks.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"

namespace tededitorkeystest {

using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

// Key state words of the framework's keyboard: held, and released this
// frame.
constexpr uint16_t kHeld = 0xC000;
constexpr uint16_t kReleased = 0x4001;
// Framework key numbers.
constexpr int kKeyPageUp = 91;
constexpr int kKeyPageDown = 92;
constexpr int kKeyLeftCtrl = 93;
constexpr int kKeyF8 = 47;
constexpr int kKeyKeypad0 = 56;
constexpr int Letter(char c)
{
    return 10 + (c - 'A');
}

using gametest::NoJoysticks;

class PlainState : public GS_StateBase {};

// The editor's keyboard commands with injected key states, over hand-made
// pieces on a track map.
class TedEditorKeysTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nTRK_STRAIGHT,0\n");
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }
    void TearDown() override
    {
        gxStateStack::GetInstance()->Clear();
        gxStateStack::GetInstance()->DeleteDeferred();
        TownDataTest::TearDown();
    }

    void SetKey(int key, uint16_t state) { m_input.GetKeyboard(0)->GetButton(key).mState = state; }
    // One frame `dt` milliseconds on with `keys` released (and `held` held).
    bool Frame(GS_TrackEditor& editor, std::vector<int> keys, std::vector<int> held = {}, int64_t dt = 16)
    {
        for (int key : held) {
            SetKey(key, kHeld);
        }
        for (int key : keys) {
            SetKey(key, kReleased);
        }
        const bool stays = editor.UpdateKeys(dt);
        for (int key : keys) {
            SetKey(key, 0);
        }
        for (int key : held) {
            SetKey(key, 0);
        }
        return stays;
    }
    static TrackItem* AlongZ(const vector3df& position, int32_t track = 0)
    {
        auto piece = std::make_unique<TrackItem>(position, "TRK_STRAIGHT", nullptr, 0);
        piece->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f});
        piece->SetTrackNumber(track);
        return TycoonObjectManager::GetInstance()->AddObject(std::move(piece))->AsTrackItem();
    }

    zkf::InputManager m_input{std::make_unique<NoJoysticks>()};
};

TEST_F(TedEditorKeysTest, DigitsTypedCloseTogetherMakeOneTrackNumber)
{
    struct Typed {
        int key;
        int64_t after;  // milliseconds since the frame before
    };
    const struct {
        const char* what;
        std::vector<Typed> keys;
        int32_t number;
    } cases[] = {
        {"4 then 2", {{4, 16}, {2, 300}}, 42},
        {"7, then 3 after a second", {{7, 16}, {3, 1000}}, 3},
        {"5 then 7, clamped", {{5, 16}, {7, 100}}, 49},
        {"keypad 1 then 2", {{kKeyKeypad0 + 1, 16}, {kKeyKeypad0 + 2, 100}}, 12},
        {"just under the limit", {{1, 16}, {2, 799}}, 12},
        {"three digits", {{1, 16}, {2, 100}, {3, 100}}, 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GS_TrackEditor editor(1);
        Frame(editor, {}, {}, 5000);
        for (const Typed& typed : c.keys) {
            Frame(editor, {typed.key}, {}, typed.after);
        }
        EXPECT_EQ(editor.GetCurrentTrackNumber(), c.number);
    }
}

TEST_F(TedEditorKeysTest, PageUpAndPageDownWrapRoundFiftyTrackNumbers)
{
    GS_TrackEditor editor(1);
    editor.SetCurrentTrackNumber(49);
    Frame(editor, {kKeyPageUp});
    EXPECT_EQ(editor.GetCurrentTrackNumber(), 0);
    Frame(editor, {kKeyPageDown});
    EXPECT_EQ(editor.GetCurrentTrackNumber(), 49);
    Frame(editor, {kKeyPageDown}, {kKeyLeftCtrl});
    EXPECT_EQ(editor.GetCurrentTrackNumber(), 49) << "only without modifiers";
}

TEST_F(TedEditorKeysTest, ZUndoesWithCtrlAndTogglesIsolationWithout)
{
    GS_TrackEditor editor(1);
    TrackItem* piece = AlongZ({0, 0, 0});
    editor.GetHistory().PushRotate(piece);
    editor.GetHistory().PushRotate(piece);
    editor.GetHistory().PushRotate(piece);
    editor.GetHistory().Undo();
    ASSERT_EQ(piece->GetRotationIndex(), 2);

    Frame(editor, {Letter('Z')});
    EXPECT_TRUE(editor.IsIsolateTrack());
    EXPECT_EQ(piece->GetRotationIndex(), 2);
    Frame(editor, {Letter('Z'), Letter('Y')}, {kKeyLeftCtrl});
    EXPECT_EQ(piece->GetRotationIndex(), 1) << "Ctrl+Z and Ctrl+Y in one frame only undo";
    EXPECT_EQ(editor.GetHistory().GetRedoCount(), 2u);
    EXPECT_TRUE(editor.IsIsolateTrack());
    Frame(editor, {Letter('Y')}, {kKeyLeftCtrl});
    EXPECT_EQ(piece->GetRotationIndex(), 2);
    Frame(editor, {Letter('Z')});
    EXPECT_FALSE(editor.IsIsolateTrack());
}

TEST_F(TedEditorKeysTest, F8CyclesTheDirectionMarkAndOrientsTheTrack)
{
    GS_TrackEditor editor(1);
    TrackItem* piece = AlongZ({0, 0, 0});
    TrackItem* next = AlongZ({0, 0, 1});
    editor.SetSelectedObject(piece);
    const uint32_t marks = TycoonObject::kFlagForward | TycoonObject::kFlagReversed;
    // Reversed, the base track runs from the second piece into the first
    // and has no piece after it: its chain cannot be collected.
    const struct {
        uint32_t mark;
        bool oriented;
        bool valid;
    } steps[] = {
        {TycoonObject::kFlagForward, true, true}, {TycoonObject::kFlagReversed, true, false}, {0, false, false}};
    for (const auto& step : steps) {
        Frame(editor, {kKeyF8});
        EXPECT_EQ(piece->GetFlags() & marks, step.mark);
        EXPECT_EQ(next->GetSegments().front()->IsOriented(), step.oriented) << step.mark;
        EXPECT_EQ(editor.GetErrors().empty(), step.valid)
            << step.mark << " " << (editor.GetErrors().empty() ? "" : editor.GetErrors().front().message);
    }
}

TEST_F(TedEditorKeysTest, DeleteGoesThroughTheHistory)
{
    GS_TrackEditor editor(1);
    TrackItem* piece = AlongZ({0, 0, 0});
    editor.SetHoveredObject(piece);
    Frame(editor, {88});
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 0);
    EXPECT_EQ(editor.GetHoveredObject(), nullptr);
    Frame(editor, {Letter('Z')}, {kKeyLeftCtrl});
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 1);
}

TEST_F(TedEditorKeysTest, CtrlEFromTheBuilderGoesBackToIt)
{
    gxStateStack* stack = gxStateStack::GetInstance();
    auto* below = new PlainState();
    stack->PushState(below);
    stack->Update(16);
    auto* editor = new GS_TrackEditor(1);
    stack->PushState(editor);
    stack->Update(16);
    ASSERT_EQ(stack->GetCurrentState(), editor);
    EXPECT_FALSE(Frame(*editor, {Letter('E')}, {kKeyLeftCtrl}));
    stack->Update(16);
    EXPECT_EQ(stack->GetCurrentState(), below);
}

// Ctrl+Delete takes the current piece's whole expansion, one history step a
// piece; the base track and a chain that cannot be collected stay.
TEST_F(TedEditorKeysTest, CtrlDeleteTakesTheWholeExpansionChain)
{
    GS_TrackEditor editor(1);
    TrackItem* base = AlongZ({0, 0, -1}, 0);
    TrackItem* anchor = AlongZ({5, 0, 0}, 2);
    anchor->AddFlags(TycoonObject::kFlagForward);
    TycoonObjectManager::GetInstance()->orientAllTracks();
    AlongZ({5, 0, 1}, 2);
    TrackItem* last = AlongZ({5, 0, 2}, 2);
    editor.SetSelectedObject(base);
    Frame(editor, {88}, {kKeyLeftCtrl});
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 4) << "not on the base track";
    editor.SetSelectedObject(last);
    Frame(editor, {88}, {kKeyLeftCtrl});
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 1);
    EXPECT_EQ(editor.GetSelectedObject(), nullptr);
    EXPECT_EQ(editor.GetHistory().GetUndoCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        Frame(editor, {Letter('Z')}, {kKeyLeftCtrl});
    }
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 4);
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getFirstFlaggedObject(), nullptr);
    std::vector<TrackItem*> chain;
    EXPECT_TRUE(TycoonObjectManager::GetInstance()->orderRoute(chain, 2)) << "the anchor came back with its mark";
}

// [ gives the current object the current track number; ] takes the
// object's; a released Space without the palette lets the selection go.
TEST_F(TedEditorKeysTest, BracketsMoveTrackNumbersBetweenEditorAndObject)
{
    GS_TrackEditor editor(1);
    TrackItem* piece = AlongZ({0, 0, 0}, 7);
    editor.SetSelectedObject(piece);
    Frame(editor, {84});
    EXPECT_EQ(editor.GetCurrentTrackNumber(), 7);
    editor.SetCurrentTrackNumber(12);
    Frame(editor, {83});
    EXPECT_EQ(piece->GetTrackNumber(), 12);
    Frame(editor, {73});
    EXPECT_EQ(editor.GetSelectedObject(), nullptr);
    Frame(editor, {83});
    EXPECT_EQ(piece->GetTrackNumber(), 12) << "no current object";
}

// Objects in error pulse by s * (1 + 0.1 e), e the pulse curve over the
// sawtooth's size; an object listed twice pulses once; the others stay at
// their placed scale.
TEST_F(TedEditorKeysTest, ObjectsInErrorPulse)
{
    GS_TrackEditor editor(1);
    TrackItem* start = AlongZ({0, 0, 0}, 0);
    start->AddFlags(TycoonObject::kFlagStart);
    AlongZ({0, 0, 1}, 0);
    TrackItem* over = AlongZ({5, 0, 0}, 3);
    TrackItem* under = AlongZ({5, 0, 0}, 3);
    TycoonObjectManager::GetInstance()->orientAllTracks();
    for (TrackItem* piece : {start, over, under}) {
        piece->SetSceneNode(new tessel::scene::CEmptySceneNode());
    }
    editor.Validate();
    ASSERT_EQ(editor.GetErrors().size(), 3u) << "two overlaps and the chain of track 3 on the first";
    const struct {
        double seconds;
        float wave;
    } cases[] = {{0.0, 0.0f}, {0.25, 0.5f}, {1.4, 0.8f}, {3.5, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        editor.ApplyObjectScales(c.seconds);
        const float pulsed = 300.0f * (1.0f + 0.1f * Easing::Evaluate(std::fabs(c.wave), 19));
        EXPECT_FLOAT_EQ(start->GetSceneNode()->getScale().X, 300.0f);
        EXPECT_NEAR(over->GetSceneNode()->getScale().X, pulsed, 1e-3f);
        EXPECT_NEAR(under->GetSceneNode()->getScale().Z, pulsed, 1e-3f);
    }
}

// Isolated, the editor draws only the current track number's objects, or
// every object while all tracks are viewed (A).
TEST_F(TedEditorKeysTest, AnIsolatedTrackDrawsOnlyItsOwnObjects)
{
    GS_TrackEditor editor(1);
    std::vector<TrackItem*> pieces = {AlongZ({0, 0, 0}, 0), AlongZ({3, 0, 0}, 4), AlongZ({6, 0, 0}, 4)};
    for (TrackItem* piece : pieces) {
        piece->SetSceneNode(new tessel::scene::CEmptySceneNode());
    }
    AlongZ({9, 0, 0}, 4);  // no model: nothing to draw
    editor.SetCurrentTrackNumber(4);
    const auto drawn = [&editor] {
        std::vector<tessel::scene::ISceneNode*> out;
        for (const auto& node : editor.GetIsolatedNodes()) {
            out.push_back(node.get());
        }
        return out;
    };
    EXPECT_EQ(drawn(), (std::vector<tessel::scene::ISceneNode*>{pieces[1]->GetSceneNode(), pieces[2]->GetSceneNode()}));
    Frame(editor, {Letter('A')});
    EXPECT_TRUE(editor.IsViewAllTracks());
    EXPECT_EQ(drawn().size(), 3u);
}

}  // namespace tededitorkeystest
