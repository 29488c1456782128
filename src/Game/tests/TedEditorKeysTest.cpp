#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Core/Easing.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "NoJoysticks.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneProcessor.h"
#include "tessel/video/CNullDriver.h"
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
constexpr uint16_t kPressed = 0x8001;
// Framework key numbers.
constexpr int kKeyPageUp = 91;
constexpr int kKeyPageDown = 92;
constexpr int kKeyLeftCtrl = 93;
constexpr int kKeyF8 = 47;
constexpr int kKeyKeypad0 = 56;
constexpr int kKeySpace = 73;
constexpr int kKeyPeriod = 76;
constexpr int kKeyComma = 86;
constexpr int kKeyLeftShift = 99;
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
    // One frame with `key` pressed this frame.
    void Press(GS_TrackEditor& editor, int key, int64_t dt = 16)
    {
        SetKey(key, kPressed);
        editor.UpdateKeys(dt);
        SetKey(key, 0);
    }
    static TouchGesture Gesture(int32_t type, int x = 0, int y = 0)
    {
        TouchGesture gesture;
        gesture.type = type;
        gesture.position0 = tessel::core::vector2di(x, y);
        return gesture;
    }
    // The editor with its palette on an 800 by 600 screen and its camera
    // over the grid cell (2, 3).
    static void Prepare(GS_TrackEditor& editor)
    {
        editor.GetPopup().Init(nullptr, {800, 600});
        editor.GetCamera().moveTo(TycoonObject::GridToWorld({2, 0, 3}));
        editor.SetPointer({400, 300});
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

// A scene processor that writes down where each drawing starts from (an
// empty start is the whole scene).
class RecordingProcessor : public tessel::scene::ISceneProcessor {
public:
    void registerSceneNodes(tessel::scene::CSceneManager& /*manager*/, tessel::scene::ISceneNode* const* starts,
                            tessel::u32 count) override
    {
        drawn.assign(starts, starts + count);
    }
    void registerSceneNodes(tessel::scene::CSceneManager& /*manager*/, tessel::scene::ISceneNode* start) override
    {
        drawn = {start};
    }
    std::vector<tessel::scene::ISceneNode*> drawn;
};

// The frame's drawing goes through the scene manager: the whole scene, or
// with Z only the current track number's nodes.
TEST_F(TedEditorKeysTest, RenderDrawsTheWholeSceneOrOnlyTheIsolatedTrack)
{
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    boost::intrusive_ptr<RecordingProcessor> processor(new RecordingProcessor());
    boost::intrusive_ptr<tessel::scene::CSceneManager> scene(
        new tessel::scene::CSceneManager(driver.get(), nullptr, processor.get()));
    m_game.SetSceneManager(scene.get());
    {
        // Its camera becomes the scene's active one.
        GS_TrackEditor editor(1);
        ASSERT_EQ(editor.Create(), 1);
        std::vector<TrackItem*> pieces = {AlongZ({0, 0, 0}, 0), AlongZ({3, 0, 0}, 4), AlongZ({6, 0, 0}, 4)};
        for (TrackItem* piece : pieces) {
            piece->SetSceneNode(new tessel::scene::CEmptySceneNode());
        }
        editor.SetCurrentTrackNumber(4);
        editor.Render();
        EXPECT_EQ(processor->drawn, (std::vector<tessel::scene::ISceneNode*>{nullptr}));
        Frame(editor, {Letter('Z')});
        ASSERT_TRUE(editor.IsIsolateTrack());
        editor.Render();
        EXPECT_EQ(processor->drawn,
                  (std::vector<tessel::scene::ISceneNode*>{pieces[1]->GetSceneNode(), pieces[2]->GetSceneNode()}));
        editor.Release();
        TycoonObjectManager::GetInstance()->ClearObjects();
    }
    m_game.SetSceneManager(nullptr);
}

// Space: a tap under a quarter second lets the selection go and opens
// nothing; a longer hold opens the palette at the pointer, the pointer
// highlights an item of the category under it, and the release places that
// template: in place of the current object, or new at the camera's target
// with the current track number.
TEST_F(TedEditorKeysTest, SpaceTapsAndHoldsWorkThePalette)
{
    const struct {
        const char* what;
        int64_t held;  // milliseconds between the press and the first held frame
        bool withObject;
        bool opens;
    } cases[] = {
        {"a tap", 200, true, false},
        {"a hold over an object", 300, true, true},
        {"a hold over nothing", 300, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TycoonObjectManager::GetInstance()->ClearObjects();
        GS_TrackEditor editor(1);
        Prepare(editor);
        editor.SetCurrentTrackNumber(6);
        TrackItem* piece = AlongZ({0, 0, 0}, 4);
        if (c.withObject) {
            editor.SetSelectedObject(piece);
        }
        Press(editor, kKeySpace);
        Frame(editor, {}, {kKeySpace}, c.held);
        ASSERT_EQ(editor.GetPopup().IsOpen(), c.opens);
        if (!c.opens) {
            Frame(editor, {kKeySpace});
            EXPECT_EQ(editor.GetSelectedObject(), nullptr);
            EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 1);
            continue;
        }
        // The first label is the first element type's, which lists the
        // straight piece.
        UINode* label = editor.GetPopup().root->firstChild;
        ASSERT_NE(label, nullptr);
        editor.SetPointer(UINode::AbsolutePosition(label) + tessel::core::vector2di(4, 4));
        Frame(editor, {}, {kKeySpace});
        ASSERT_NE(editor.GetPopup().GetHighlighted(), nullptr);
        EXPECT_EQ(std::string(editor.GetPopup().GetHighlighted()->GetText()), "TRK_STRAIGHT");
        Frame(editor, {kKeySpace});
        EXPECT_FALSE(editor.GetPopup().IsOpen());
        ASSERT_EQ(editor.GetHistory().GetUndoCount(), 1u);
        TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
        if (c.withObject) {
            ASSERT_EQ(objects->getNumObjects(), 1);
            const TycoonObject* made = objects->getObjectFromIndex(0);
            EXPECT_EQ(made->GetTrackNumber(), 4) << "the replacement keeps the track number";
            EXPECT_EQ(editor.GetSelectedObject(), made);
        } else {
            ASSERT_EQ(objects->getNumObjects(), 2);
            const TycoonObject* made = editor.GetSelectedObject();
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetPosition(), vector3df(2, 0, 3));
            EXPECT_EQ(made->GetTrackNumber(), 6);
        }
    }
}

// The fixture's templates are all of the first element type, so the fourth
// category ("LD_Props") has none: it opens as an empty row, and releasing
// Space over it places nothing and keeps the selection.
TEST_F(TedEditorKeysTest, AnEmptyCategoryOpensEmptyAndPlacesNothing)
{
    GS_TrackEditor editor(1);
    Prepare(editor);
    TrackItem* piece = AlongZ({0, 0, 0}, 4);
    editor.SetSelectedObject(piece);
    Press(editor, kKeySpace);
    Frame(editor, {}, {kKeySpace}, 300);
    ASSERT_TRUE(editor.GetPopup().IsOpen());
    UINode* label = editor.GetPopup().root->firstChild;
    for (int i = 0; i < 3 && label != nullptr; ++i) {
        label = label->nextSibling;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->GetText()), "LD_Props");
    editor.SetPointer(UINode::AbsolutePosition(label) + tessel::core::vector2di(4, 4));
    Frame(editor, {}, {kKeySpace});
    Frame(editor, {}, {kKeySpace});
    EXPECT_EQ(editor.GetPopup().openCategory, label);
    EXPECT_EQ(label->firstChild, nullptr);
    EXPECT_EQ(editor.GetPopup().GetHighlighted(), nullptr);

    Frame(editor, {kKeySpace});
    EXPECT_FALSE(editor.GetPopup().IsOpen());
    EXPECT_EQ(editor.GetHistory().GetUndoCount(), 0u);
    ASSERT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 1);
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getObjectFromIndex(0), piece);
    EXPECT_EQ(editor.GetSelectedObject(), piece);
}

// A drag of the selected object with Shift held carries it to the camera's
// target; only a drag that ends more than one grid unit from where it began
// is one history step.
TEST_F(TedEditorKeysTest, OnlyADragLongerThanOneGridUnitIsRecorded)
{
    const struct {
        vector3df to;
        bool recorded;
    } cases[] = {{{2.5f, 0, 3}, false}, {{3, 0, 3}, false}, {{3, 0, 3.5f}, true}, {{6, 0, 1}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.X * 10 + c.to.Z);
        TycoonObjectManager::GetInstance()->ClearObjects();
        GS_TrackEditor editor(1);
        Prepare(editor);
        TrackItem* piece = AlongZ({2, 0, 3});
        editor.SetSelectedObject(piece);
        SetKey(kKeyLeftShift, kHeld);
        editor.HandleGesture(Gesture(TouchGesture::kDragBegan, 10, 10));
        editor.GetCamera().moveTo(TycoonObject::GridToWorld(c.to));
        editor.HandleGesture(Gesture(TouchGesture::kDragMoved, 10, 10));
        editor.HandleGesture(Gesture(TouchGesture::kDragEnded, 10, 10));
        SetKey(kKeyLeftShift, 0);
        EXPECT_EQ(piece->GetPosition(), c.to) << "the object follows either way";
        EXPECT_EQ(editor.GetHistory().GetUndoCount(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            editor.GetHistory().Undo();
            EXPECT_EQ(piece->GetPosition(), vector3df(2, 0, 3));
        }
    }
}

// A tap selects the hovered object, a double tap selects it too; a drag
// without a selection moves no object.
TEST_F(TedEditorKeysTest, TapsSelectTheHoveredObject)
{
    GS_TrackEditor editor(1);
    Prepare(editor);
    TrackItem* piece = AlongZ({0, 0, 0});
    editor.SetHoveredObject(piece);
    editor.HandleGesture(Gesture(TouchGesture::kTap));
    EXPECT_EQ(editor.GetSelectedObject(), piece);
    editor.SetSelectedObject(nullptr);
    editor.HandleGesture(Gesture(TouchGesture::kDoubleTap));
    EXPECT_EQ(editor.GetSelectedObject(), piece);
    editor.SetSelectedObject(nullptr);
    editor.HandleGesture(Gesture(TouchGesture::kDragBegan));
    editor.HandleGesture(Gesture(TouchGesture::kDragMoved, 50, 50));
    editor.HandleGesture(Gesture(TouchGesture::kDragEnded, 50, 50));
    EXPECT_FALSE(editor.IsDraggingObject());
    EXPECT_EQ(piece->GetPosition(), vector3df(0, 0, 0));
    EXPECT_EQ(editor.GetHistory().GetUndoCount(), 0u);
}

// D copies the current object to the camera's target with its rotation and
// track number; without one it places the last template again, and with no
// template placed yet it does nothing.
TEST_F(TedEditorKeysTest, DDuplicatesTheCurrentObjectOrTheLastTemplate)
{
    GS_TrackEditor editor(1);
    Prepare(editor);
    Frame(editor, {Letter('D')});
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 0);
    TrackItem* piece = AlongZ({0, 0, 0}, 5);
    editor.GetHistory().PushRotate(piece);
    editor.SetHoveredObject(piece);
    Frame(editor, {Letter('D')});
    TycoonObject* copy = editor.GetSelectedObject();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, piece);
    EXPECT_EQ(copy->GetPosition(), vector3df(2, 0, 3));
    EXPECT_EQ(copy->GetRotationIndex(), piece->GetRotationIndex());
    EXPECT_EQ(copy->GetTrackNumber(), 5);
    editor.ClearSelection();
    editor.SetCurrentTrackNumber(9);
    Frame(editor, {Letter('D')});
    ASSERT_NE(editor.GetSelectedObject(), nullptr);
    EXPECT_EQ(editor.GetSelectedObject()->GetTemplateName(), "TRK_STRAIGHT");
    EXPECT_EQ(editor.GetSelectedObject()->GetRotationIndex(), 0);
    EXPECT_EQ(editor.GetSelectedObject()->GetTrackNumber(), 9);
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 3);
}

TEST_F(TedEditorKeysTest, PeriodAndCommaTurnTheViewInEveryView)
{
    // The view's horizontal direction from the camera towards its target:
    // in the top view the picture's up vector, otherwise the way the
    // camera looks.
    const auto heading = [](TycoonCamera& camera) {
        vector3df ahead =
            camera.isTopDown() ? camera.getNode()->getUpVector() : camera.getTarget() - camera.getPosition();
        ahead.Y = 0.0f;
        return ahead.normalize();
    };
    const auto turned = [](vector3df v, float degrees) {
        v.rotateXZBy(degrees);
        return v;
    };
    const auto same = [](const vector3df& a, const vector3df& b) { return a.getDistanceFrom(b) < 1e-4f; };
    // A view with some depth to turn.
    towncameratestoptions::SetTownCameraOptions();
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top view" : "perspective view");
        GS_TrackEditor editor(1);
        Prepare(editor);
        TycoonCamera& camera = editor.GetCamera();
        camera.setTopDown(topDown);
        camera.setYaw(static_cast<float>(std::numbers::pi / 2.0));
        const vector3df target = camera.getTarget();
        const float height = camera.getPosition().Y;
        const vector3df start = heading(camera);

        Frame(editor, {kKeyPeriod});
        EXPECT_EQ(editor.GetRotationStep(), 2);
        // 100 ms take the yaw half of the way, a long frame all of it.
        editor.TurnCamera(100);
        EXPECT_TRUE(same(heading(camera), turned(start, 45.0f)));
        editor.TurnCamera(1000);
        EXPECT_FLOAT_EQ(camera.getYaw(), static_cast<float>(std::numbers::pi));
        EXPECT_TRUE(same(heading(camera), turned(start, 90.0f)));
        // Only the view turns.
        EXPECT_EQ(camera.getTarget(), target);
        EXPECT_FLOAT_EQ(camera.getPosition().Y, height);

        Frame(editor, {kKeyComma});
        Frame(editor, {kKeyComma});
        EXPECT_EQ(editor.GetRotationStep(), 0);
        editor.TurnCamera(1000);
        EXPECT_TRUE(same(heading(camera), turned(start, -90.0f)));
        // Comma gives way to a period released in the same frame.
        Frame(editor, {kKeyPeriod, kKeyComma});
        EXPECT_EQ(editor.GetRotationStep(), 1);
    }
}

}  // namespace tededitorkeystest
