/*
 * Drives the editor's undo and redo history against the real object manager and checks the map,
 * the selection and both stacks after each walk. A push applies its edit and records it, except
 * that a drag is recorded after the object has moved; Undo shifts the newest action to the redo
 * stack, and Redo shifts it back. Undoing or redoing a creation, deletion or replacement makes or
 * removes instances, so recorded actions must be pointed at whichever instance is live. Tests
 * therefore fetch the object again after such a step instead of keeping the old pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/TrackEditor/TedActions.h"
#include "Game/TrackEditor/TedMapEditor.h"
#include "TownDataFixture.h"

namespace tedhistorytest {

using tessel::core::vector3df;

// Objects are created by template name, so each name a test places or replaces with needs a row
// here.
constexpr const char* kTemplates =
    "name,type\n"
    "TRK_STRAIGHT,0\nTRK_CORNER,0\nTRK_START,0\nDECO_TREE,4\n";

// The history over the town object manager, on a track map, without a
// window: the map editor provides the edits.
class TedHistoryTest : public TownDataTest {
protected:
    // The templates have to be loaded before a test places anything by name.
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    ted::ActionHistory& History() { return m_editor.GetHistory(); }
    // Goes straight to the manager, so the object is on the map while the history stays empty and
    // undo counts start from zero.
    static TycoonObject* Placed(const std::string& name, const vector3df& position)
    {
        return Objects()->createObject(position, name, nullptr, 0);
    }
    // The map's objects, by template and position, in index order.
    static std::vector<std::string> Map()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            const TycoonObject* object = Objects()->getObjectFromIndex(i);
            const vector3df& at = object->GetPosition();
            // The casts drop fractions (3.7 reads as 3), so this text tells positions apart only
            // in whole units. Height and flags are left out; a test that depends on them has to
            // check them itself.
            out.push_back(object->GetTemplateName() + " " + std::to_string(static_cast<int>(at.X)) + "," +
                          std::to_string(static_cast<int>(at.Z)) + " r" + std::to_string(object->GetRotationIndex()) +
                          " t" + std::to_string(object->GetTrackNumber()));
        }
        return out;
    }
    // The cast is unchecked: the action must derive from ObjectAction. The returned pointer is
    // borrowed and lasts only as long as the map keeps that instance.
    static TycoonObject* ObjectOf(const std::unique_ptr<ted::Action>& action)
    {
        return static_cast<ted::ObjectAction*>(action.get())->object;
    }

    ted::MapEditor m_editor;
};

TEST_F(TedHistoryTest, TheActionsCarryTheirTypeTags)
{
    TycoonObject* piece = Placed("TRK_STRAIGHT", {0, 0, 0});
    History().PushDrag(piece, {2, 0, 0});
    History().PushRotate(piece);
    History().PushCreate("TRK_CORNER", {4, 0, 4}, 0, 0);
    History().PushReplace(piece, "TRK_CORNER");
    // The replacement has put another instance in the place of `piece`, so the deletion takes its
    // object from the editor's selection.
    History().PushDelete(m_editor.GetSelectedObject());
    const uint32_t tags[] = {0x64726167, 0x726F7461, 0x63726561, 0x7265706C, 0x64656C65};
    // Asserted, not just expected, because the loop indexes five entries.
    ASSERT_EQ(History().GetUndoCount(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(History().GetUndoStack()[i]->GetType(), tags[i]) << i;
        EXPECT_EQ(History().GetUndoStack()[i]->sequence, static_cast<int32_t>(i));
    }
    EXPECT_EQ(ted::DragAction::kType, 0x64726167u);
    EXPECT_EQ(History().FindLast(0x64726167), History().GetUndoStack()[0].get());
    EXPECT_EQ(History().FindLast(0x12345678), nullptr);
}

TEST_F(TedHistoryTest, UndoAndRedoOnEmptyStacksChangeNothing)
{
    Placed("TRK_STRAIGHT", {1, 0, 2});
    const std::vector<std::string> before = Map();
    History().Undo();
    History().Redo();
    EXPECT_EQ(Map(), before);
    History().PushRotate(Objects()->getObjectFromIndex(0));
    // The redo stack is empty here, so the rotation must not be applied a second time.
    History().Redo();
    EXPECT_EQ(History().GetUndoCount(), 1u);
    History().Undo();
    // The first Undo took the only action; this one finds nothing, which is why the redo count
    // stays at 1.
    History().Undo();
    EXPECT_EQ(Map(), before);
    EXPECT_EQ(History().GetRedoCount(), 1u);
}

TEST_F(TedHistoryTest, APushAfterUndosDropsTheRedoStack)
{
    TycoonObject* piece = Placed("TRK_STRAIGHT", {0, 0, 0});
    History().PushRotate(piece);
    History().PushRotate(piece);
    History().PushRotate(piece);
    History().Undo();
    // Three rotations took the index from 0 to 3; two undos bring it back to 1, leaving one action
    // to undo and two to redo.
    History().Undo();
    ASSERT_EQ(History().GetRedoCount(), 2u);
    // The start equals the current position, so nothing moves, yet the drag is still recorded and
    // still empties the redo stack. It lands on one remaining action, hence sequence 1.
    History().PushDrag(piece, {0, 0, 0});
    EXPECT_EQ(History().GetRedoCount(), 0u);
    EXPECT_EQ(History().GetUndoCount(), 2u);
    EXPECT_EQ(History().GetUndoStack()[1]->sequence, 1);
    // A surviving redo entry would turn the piece to 2.
    History().Redo();
    EXPECT_EQ(piece->GetRotationIndex(), 1) << "nothing left to redo";
}

// The redone move waits on the instance the undo removed; re-creation
// points it at the new one.
TEST_F(TedHistoryTest, ARedoneMoveFollowsTheRecreatedInstance)
{
    History().PushCreate("TRK_STRAIGHT", {3, 0, 3}, 1, 2);
    TycoonObject* first = m_editor.GetSelectedObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRotationIndex(), 1);
    EXPECT_EQ(first->GetTrackNumber(), 2);
    const vector3df start = first->GetPosition();
    // The move comes first: the drag is given only the start, {3, 0, 3}, and takes its end, {5, 0,
    // 3}, from where the object now stands.
    Objects()->moveObject(first, {5, 0, 3});
    History().PushDrag(first, start);
    History().Undo();
    // This removes the created instance, so `first` must not be used from here on.
    History().Undo();
    EXPECT_EQ(Objects()->getNumObjects(), 0);
    EXPECT_EQ(m_editor.GetSelectedObject(), nullptr);
    History().Redo();
    History().Redo();
    ASSERT_EQ(Objects()->getNumObjects(), 1);
    TycoonObject* live = Objects()->getObjectFromIndex(0);
    EXPECT_EQ(live->GetPosition(), vector3df(5, 0, 3));
    EXPECT_EQ(live->GetRotationIndex(), 1);
    EXPECT_EQ(live->GetTrackNumber(), 2);
    for (const std::unique_ptr<ted::Action>& action : History().GetUndoStack()) {
        EXPECT_EQ(ObjectOf(action), live);
    }
}

TEST_F(TedHistoryTest, ReplacementsKeepOlderActionsOnTheLiveInstance)
{
    TycoonObject* piece = Placed("TRK_STRAIGHT", {0, 0, 0});
    m_editor.SetSelectedObject(piece);
    History().PushRotate(piece);
    History().PushReplace(piece, "TRK_CORNER");
    // The rotation stays on the undo stack throughout while the replacement changes sides, so the
    // count alternates between 1 and 2.
    const struct {
        const char* step;
        bool undo;
        const char* name;
        size_t undoCount;
    } steps[] = {{"undo the replacement", true, "TRK_STRAIGHT", 1},
                 {"redo it", false, "TRK_CORNER", 2},
                 {"undo it again", true, "TRK_STRAIGHT", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.undo) {
            History().Undo();
        } else {
            History().Redo();
        }
        ASSERT_EQ(Objects()->getNumObjects(), 1);
        TycoonObject* live = Objects()->getObjectFromIndex(0);
        EXPECT_EQ(live->GetTemplateName(), s.name);
        EXPECT_EQ(live->GetRotationIndex(), 1);
        EXPECT_EQ(m_editor.GetSelectedObject(), live) << "the selection follows the instance";
        EXPECT_EQ(History().GetUndoCount(), s.undoCount);
        // Both stacks are checked because an undone replacement waits on the redo stack and must
        // follow the instance too.
        for (const auto* stack : {&History().GetUndoStack(), &History().GetRedoStack()}) {
            for (const std::unique_ptr<ted::Action>& action : *stack) {
                EXPECT_EQ(ObjectOf(action), live);
            }
        }
    }
    // The table ends on an undo, so the rotation is now the newest action.
    History().Undo();
    EXPECT_EQ(Objects()->getObjectFromIndex(0)->GetRotationIndex(), 0) << "the rotation undone on the live one";
}

TEST_F(TedHistoryTest, RotationWrapsFromThreeToZeroAndBack)
{
    TycoonObject* piece = Placed("TRK_CORNER", {0, 0, 0});
    Objects()->setObjectRotation(piece, 3);
    History().PushRotate(piece);
    // The last push was a rotation, which makes the cast valid. The action holds both ends of the
    // turn: one step from 3 gives 0, not 4, and undoing it returns to 3.
    const auto* rotate = static_cast<const ted::RotateAction*>(History().GetUndoStack().back().get());
    EXPECT_EQ(rotate->from, 3);
    EXPECT_EQ(rotate->to, 0);
    EXPECT_EQ(piece->GetRotationIndex(), 0);
    History().Undo();
    EXPECT_EQ(piece->GetRotationIndex(), 3);
    History().Redo();
    EXPECT_EQ(piece->GetRotationIndex(), 0);
}

// The name is that of the newest creation or replacement still in effect, so each undo uncovers
// the one before it, down to an empty name.
TEST_F(TedHistoryTest, LastTemplateNameComesFromTheUndoStackOnly)
{
    EXPECT_EQ(History().GetLastTemplateName(), "");
    History().PushCreate("TRK_STRAIGHT", {0, 0, 0}, 0, 0);
    EXPECT_EQ(History().GetLastTemplateName(), "TRK_STRAIGHT");
    History().PushReplace(m_editor.GetSelectedObject(), "TRK_CORNER");
    EXPECT_EQ(History().GetLastTemplateName(), "TRK_CORNER");
    History().PushCreate("DECO_TREE", {4, 0, 0}, 0, 0);
    EXPECT_EQ(History().GetLastTemplateName(), "DECO_TREE");
    History().Undo();
    EXPECT_EQ(History().GetLastTemplateName(), "TRK_CORNER") << "an undone creation no longer counts";
    History().Undo();
    EXPECT_EQ(History().GetLastTemplateName(), "TRK_STRAIGHT");
    History().Undo();
    EXPECT_EQ(History().GetLastTemplateName(), "");
}

// Sequences record the stack size, so after undos two live actions can
// carry the same one: the replacement wins the tie.
TEST_F(TedHistoryTest, LastTemplateNameFavoursTheReplacementOnATie)
{
    const struct {
        int32_t createSequence;
        int32_t replaceSequence;
        const char* name;
    } cases[] = {{0, 0, "TRK_CORNER"}, {0, 1, "TRK_CORNER"}, {1, 0, "TRK_STRAIGHT"}};
    for (const auto& c : cases) {
        History().Clear();
        History().PushCreate("TRK_STRAIGHT", {0, 0, 0}, 0, 0);
        History().PushReplace(m_editor.GetSelectedObject(), "TRK_CORNER");
        // The pushes number themselves 0 and 1; overwriting them sets up the tie. In the last case
        // the creation has the higher sequence and wins although it lies lower in the stack, so
        // stack order does not decide.
        History().GetUndoStack()[0]->sequence = c.createSequence;
        History().GetUndoStack()[1]->sequence = c.replaceSequence;
        EXPECT_EQ(History().GetLastTemplateName(), c.name) << c.createSequence << " " << c.replaceSequence;
    }
}

// An undone deletion of an anchor brings back what the track needs of it,
// not only the four fields a creation knows.
TEST_F(TedHistoryTest, AnUndoneDeletionRestoresFlagsVariantAndLevel)
{
    TycoonObject* start = Placed("TRK_START", {2, 0, 6});
    Objects()->setObjectRotation(start, 2);
    start->SetTrackNumber(7);
    start->SetFlags(TycoonObject::kFlagStart | TycoonObject::kFlagForward | TycoonObject::kFlagKeep);
    start->SetDecorationVariant(3);
    start->SetLevel(2);
    m_editor.SetSelectedObject(start);
    // The deletion has to copy the object's state before removing it, since `start` is gone
    // afterwards.
    History().PushDelete(start);
    EXPECT_EQ(Objects()->getNumObjects(), 0);
    EXPECT_EQ(m_editor.GetSelectedObject(), nullptr);
    History().Undo();
    ASSERT_EQ(Objects()->getNumObjects(), 1);
    TycoonObject* back = Objects()->getObjectFromIndex(0);
    EXPECT_EQ(back->GetPosition(), vector3df(2, 0, 6));
    EXPECT_EQ(back->GetRotationIndex(), 2);
    EXPECT_EQ(back->GetTrackNumber(), 7);
    EXPECT_EQ(back->GetFlags(), TycoonObject::kFlagStart | TycoonObject::kFlagForward | TycoonObject::kFlagKeep);
    EXPECT_EQ(back->GetDecorationVariant(), 3);
    EXPECT_EQ(back->GetLevel(), 2);
    // The manager's lookup of flagged objects must find the new instance as well.
    EXPECT_EQ(Objects()->getFirstFlaggedObject(), back);
    // Redo has to delete the re-created instance, not the one first recorded.
    History().Redo();
    EXPECT_EQ(Objects()->getNumObjects(), 0);
}

}  // namespace tedhistorytest
