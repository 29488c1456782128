// One session of the editor on a track map, through its keys, its palette
// and its gestures: the map saved with S reloads as it was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "NoJoysticks.h"
#include "TownDataFixture.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"

namespace tedscriptededittest {

using tessel::core::vector2di;
using tessel::core::vector3df;

// Key state words of the framework's keyboard and its key numbers.
constexpr uint16_t kHeld = 0xC000;
constexpr uint16_t kReleased = 0x4001;
constexpr uint16_t kPressed = 0x8001;
constexpr int kKeySpace = 73;
constexpr int kKeyLeftCtrl = 93;
constexpr int kKeyLeftShift = 99;
// Letter keys are numbered in a row from A at 10, so 'E' is 14, 'R' is 10 + 17 = 27 and 'Z' is 35.
// Only capitals give a key number.
constexpr int Letter(char c)
{
    return 10 + (c - 'A');
}

// Both track pieces have type 0, the type of the palette's first category, which is the one
// PlaceFromPalette opens. The tree has type 4 and so stays out of that row.
constexpr const char* kTemplates = "name,type\nTRK_STRAIGHT,0\nTRK_CURVE,0\nDECO_TREE,4\n";

// A constant time lets the test compare the editor's last save time for equality.
int64_t FixedClock()
{
    return 1'700'000'000;
}

class TedScriptedEditTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        DataManager::SetWallClock(&FixedClock);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // Writes the state word straight into the first keyboard. Nothing here polls the input, so a
    // word stays until it is overwritten, and whoever sets a key must also set it back to 0.
    void SetKey(int key, uint16_t state) { m_input.GetKeyboard(0)->GetButton(key).mState = state; }
    // Runs one key update with `held` down and `released` just let go, then clears both so that a
    // release is seen by one update only. The released words are written last, so a key in both
    // lists counts as released.
    void Frame(std::vector<int> released, std::vector<int> held = {}, int64_t dt = 16)
    {
        for (int key : held) {
            SetKey(key, kHeld);
        }
        for (int key : released) {
            SetKey(key, kReleased);
        }
        m_editor->UpdateKeys(dt);
        for (int key : released) {
            SetKey(key, 0);
        }
        // The editor sees the keys only inside UpdateKeys, so clearing here does not break a hold:
        // a key passed as held to two frames in a row looks held throughout.
        for (int key : held) {
            SetKey(key, 0);
        }
    }
    // Space held until the palette opens, the pointer on the first
    // category's item `name`, and Space let go.
    void PlaceFromPalette(const std::string& name)
    {
        // The press gets a frame of its own, followed by one long frame of 400 with the key held,
        // which is enough for the palette to open.
        SetKey(kKeySpace, kPressed);
        m_editor->UpdateKeys(16);
        Frame({}, {kKeySpace}, 400);
        // A failed ASSERT leaves this helper but not the test that called it, so callers check the
        // selected object again afterwards.
        ASSERT_TRUE(m_editor->GetPopup().IsOpen());
        UINode* label = m_editor->GetPopup().root->firstChild;
        ASSERT_NE(label, nullptr);
        // Taken once, before the row opens, so that all the offsets below are measured from the
        // same point.
        const vector2di corner = UINode::AbsolutePosition(label);
        // The row opens under the pointer and scrolls the item whose
        // 16-pixel slot holds it under it: try the slots on either side in
        // turn until the wanted item lights up.
        for (int dx : {4, -20, 20, -36, 36, -52, 52}) {
            // The highlight follows the pointer only when a frame runs, so each try moves the
            // pointer, runs a frame with Space still held and then reads it.
            m_editor->SetPointer(corner + vector2di(dx, 4));
            Frame({}, {kKeySpace});
            const UINode* lit = m_editor->GetPopup().GetHighlighted();
            if (lit != nullptr && name == lit->GetText()) {
                break;
            }
        }
        ASSERT_NE(m_editor->GetPopup().GetHighlighted(), nullptr);
        ASSERT_EQ(name, m_editor->GetPopup().GetHighlighted()->GetText());
        // Letting Space go takes the highlighted item: with nothing selected it creates an object,
        // with a piece selected it replaces that piece.
        Frame({kKeySpace});
        // Back to the middle of the 800 by 600 screen, so the next palette opens from the same
        // place.
        m_editor->SetPointer({400, 300});
    }
    // The selected object carried to grid cell `to` by a Shift drag.
    void Drag(const vector3df& to)
    {
        // The gesture carries no coordinates. The object follows the camera's target, so the
        // camera has to move between the began and the moved event, and Shift has to stay down
        // until the drag has ended.
        TouchGesture gesture;
        SetKey(kKeyLeftShift, kHeld);
        gesture.type = TouchGesture::kDragBegan;
        m_editor->HandleGesture(gesture);
        m_editor->GetCamera().moveTo(TycoonObject::GridToWorld(to));
        gesture.type = TouchGesture::kDragMoved;
        m_editor->HandleGesture(gesture);
        gesture.type = TouchGesture::kDragEnded;
        m_editor->HandleGesture(gesture);
        SetKey(kKeyLeftShift, 0);
    }
    // One line of text for each object, such as "TRK_CURVE 5.000000 3.000000 r1 t1" and its flags.
    // Sorting makes the result independent of the manager's order, and no addresses go in, so
    // states can be compared across undo, redo and a reload. kFlagLoaded is masked out so that it
    // cannot make a reloaded object differ from the edited one.
    static std::vector<std::string> Describe()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            const TycoonObject* o = Objects()->getObjectFromIndex(i);
            out.push_back(o->GetTemplateName() + " " + std::to_string(o->GetPosition().X) + " " +
                          std::to_string(o->GetPosition().Z) + " r" + std::to_string(o->GetRotationIndex()) + " t" +
                          std::to_string(o->GetTrackNumber()) + " f" +
                          std::to_string(o->GetFlags() & ~TycoonObject::kFlagLoaded));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declared before the editor and so destroyed after it: the keyboard outlives the editor that
    // reads it.
    zkf::InputManager m_input{std::make_unique<gametest::NoJoysticks>()};
    std::unique_ptr<GS_TrackEditor> m_editor;
};

TEST_F(TedScriptedEditTest, CreateDragRotateUndoRedoReplaceValidateSaveAndReload)
{
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    maps->LoadMapStart("map_track_5");
    ASSERT_TRUE(maps->IsTrackMapLoaded());
    // The tree is created before the editor exists, so it is not in the undo history and must
    // survive undoing everything.
    TycoonObject* tree = Objects()->createObject({9, 0, 9}, "DECO_TREE", nullptr, 0);
    ASSERT_NE(tree, nullptr);

    m_editor = std::make_unique<GS_TrackEditor>(1);
    m_editor->GetPopup().Init(nullptr, {800, 600});
    m_editor->GetCamera().moveTo(TycoonObject::GridToWorld({2, 0, 3}));
    m_editor->SetPointer({400, 300});
    m_editor->SetCurrentTrackNumber(1);

    // Create from the palette at the camera's target.
    PlaceFromPalette("TRK_STRAIGHT");
    TycoonObject* made = m_editor->GetSelectedObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPosition(), vector3df(2, 0, 3));
    // Drag it and turn it.
    Drag({5, 0, 3});
    EXPECT_EQ(made->GetPosition(), vector3df(5, 0, 3));
    Frame({Letter('R')});
    EXPECT_EQ(made->GetRotationIndex(), 1);
    // Creating, dragging and turning are one step each; the three events of the drag count as a
    // single step.
    ASSERT_EQ(m_editor->GetHistory().GetUndoCount(), 3u);
    const std::vector<std::string> edited = Describe();

    // Undoing the creation removes the object, so `made` must not be used from here on. Redo
    // builds a new instance, which is why the states are compared as text.
    for (int i = 0; i < 3; ++i) {
        Frame({Letter('Z')}, {kKeyLeftCtrl});
    }
    EXPECT_EQ(Objects()->getNumObjects(), 1) << "only the tree is left";
    for (int i = 0; i < 3; ++i) {
        Frame({Letter('Y')}, {kKeyLeftCtrl});
    }
    EXPECT_EQ(Describe(), edited) << "redone on the new instance";

    // Replace the selected piece through the palette.
    m_editor->ClearSelection();
    // The piece is looked up by its template name because the earlier pointer belongs to the
    // instance that was undone.
    for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
        if (Objects()->getObjectFromIndex(i)->GetTemplateName() == "TRK_STRAIGHT") {
            m_editor->SetSelectedObject(Objects()->getObjectFromIndex(i));
        }
    }
    ASSERT_NE(m_editor->GetSelectedObject(), nullptr);
    // With a piece selected the palette swaps its template; the cell, the rotation and the track
    // number carry over from the straight.
    PlaceFromPalette("TRK_CURVE");
    const TycoonObject* curve = m_editor->GetSelectedObject();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetTemplateName(), "TRK_CURVE");
    EXPECT_EQ(curve->GetPosition(), vector3df(5, 0, 3));
    EXPECT_EQ(curve->GetRotationIndex(), 1);
    EXPECT_EQ(curve->GetTrackNumber(), 1);

    // Validate (E), then save (S); the map reloads to the same objects.
    Frame({Letter('E')});
    // Errors are allowed here, as a lone curve need not form a valid track, but each one has to
    // point at an object.
    for (const ted::ErrorEntry& error : m_editor->GetErrors()) {
        EXPECT_NE(error.object, nullptr) << error.message;
    }
    const std::vector<std::string> before = Describe();
    // Files from an earlier save are removed first, so that finding them afterwards proves that S
    // wrote them.
    RemoveSave("map_track_5.dat");
    RemoveSave(DataManager::kMapLayoutFileName);
    Frame({Letter('S')});
    EXPECT_TRUE(HasSave("map_track_5.dat"));
    EXPECT_TRUE(HasSave("mlsf.csv"));
    EXPECT_EQ(m_editor->GetLastSaveTime(), FixedClock());
    // The editor still has the curve selected and steps in its history, so it goes before the
    // objects it refers to are unloaded.
    m_editor.reset();
    maps->UnloadCurrentMap();
    ASSERT_EQ(Objects()->getNumObjects(), 0);
    maps->LoadMapStart("map_track_5");
    // The limit of 100 steps turns a load that never finishes into a failed comparison instead of
    // a hang.
    for (int steps = 0; !maps->LoadMapStep() && steps < 100; ++steps) {}
    EXPECT_EQ(Describe(), before);
}

}  // namespace tedscriptededittest
