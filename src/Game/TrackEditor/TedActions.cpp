/*
 * Implements undo and redo for the track editor. Each action stores what it needs to run both ways
 * and works through the history's EditorOperations; the history keeps done actions on one stack
 * and undone ones on another. Pushing an action runs it and drops what could be redone, while undo
 * and redo move the newest action from one stack to the other. Creating, deleting and replacing
 * can put a new object in the place of an old one, so the history then points the stored actions
 * at the new instance. Init must supply an editor before anything can be pushed.
 */
#include "Game/TrackEditor/TedActions.h"

#include <utility>

#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"

namespace ted {

// Changes only an action that holds the old instance. Null on either side is ignored, so an action
// that has no object yet is never matched by accident.
void ObjectAction::ReplaceObject(TycoonObject* newObject, TycoonObject* oldObject)
{
    if (newObject != nullptr && oldObject != nullptr && object == oldObject) {
        object = newObject;
    }
}

// On the first run the object already stands at the target, since PushDrag reads it from the
// object; the move matters when the drag is redone.
void DragAction::Do()
{
    history.GetEditor()->MoveObject(object, to);
}

void DragAction::Undo()
{
    history.GetEditor()->MoveObject(object, from);
}

void RotateAction::Do()
{
    history.GetEditor()->RotateObjectTo(object, to);
}

void RotateAction::Undo()
{
    history.GetEditor()->RotateObjectTo(object, from);
}

// Starts without an object; Recreate fills it in when the action runs.
CreateAction::CreateAction(ActionHistory& owner, const std::string& name, const tessel::core::vector3df& gridPosition,
                           int32_t rotationIndex, int32_t track)
    : ObjectAction(owner, nullptr),
      templateName(name),
      trackNumber(track),
      rotation(rotationIndex),
      position(gridPosition)
{
}

void CreateAction::Do()
{
    ObjectSnapshot snapshot;
    snapshot.templateName = templateName;
    snapshot.trackNumber = trackNumber;
    snapshot.rotation = rotation;
    snapshot.position = position;
    history.Recreate(*this, snapshot);
}

// The pointer is kept after the removal. Recreate compares it with the other actions' pointers to
// find those that meant the same object.
void CreateAction::Undo()
{
    history.GetEditor()->RemoveObject(object);
}

// The object's state is copied now, because the object itself is no longer there when the deletion
// is undone.
DeleteAction::DeleteAction(ActionHistory& owner, TycoonObject* target) : ObjectAction(owner, target)
{
    if (target != nullptr) {
        templateName = target->GetTemplateName();
        trackNumber = target->GetTrackNumber();
        rotation = target->GetRotationIndex();
        position = target->GetPosition();
        flags = target->GetFlags();
        decorationVariant = target->GetDecorationVariant();
        level = target->GetLevel();
    }
}

void DeleteAction::Do()
{
    history.GetEditor()->RemoveObject(object);
}

void DeleteAction::Undo()
{
    ObjectSnapshot snapshot;
    snapshot.templateName = templateName;
    snapshot.trackNumber = trackNumber;
    snapshot.rotation = rotation;
    snapshot.position = position;
    // Makes Recreate restore the flags, decoration variant and level, which a newly created object
    // does without.
    snapshot.restoresState = true;
    snapshot.flags = flags;
    snapshot.decorationVariant = decorationVariant;
    snapshot.level = level;
    history.Recreate(*this, snapshot);
}

ReplaceAction::ReplaceAction(ActionHistory& owner, TycoonObject* target, const std::string& newName)
    : ObjectAction(owner, target), newTemplateName(newName)
{
    if (target != nullptr) {
        oldTemplateName = target->GetTemplateName();
    }
}

void ReplaceAction::Do()
{
    history.ChangeInstance(*this, newTemplateName);
}

// Does not bring back the earlier instance but has the editor make another one from the old
// template.
void ReplaceAction::Undo()
{
    history.ChangeInstance(*this, oldTemplateName);
}

// The old actions refer to objects of the earlier session with the editor, so both stacks are
// emptied. With a null editor Push, Undo and Redo do nothing.
void ActionHistory::Init(EditorOperations* editor)
{
    m_editor = editor;
    Clear();
}

void ActionHistory::Clear()
{
    m_undo.clear();
    m_redo.clear();
}

void ActionHistory::ClearRedo()
{
    m_redo.clear();
}

void ActionHistory::Push(std::unique_ptr<Action> action)
{
    if (!action || m_editor == nullptr) {
        return;
    }
    ClearRedo();
    // The number equals the action's index on the undo stack: with three actions there, the new
    // one gets 3. Undo and redo keep to stack order, so an action always returns to the same index
    // and its number stays right.
    action->sequence = static_cast<int32_t>(m_undo.size());
    // The action is on neither stack while it runs, so ReplaceObject cannot reach it; Recreate and
    // ChangeInstance set its object themselves.
    action->Do();
    m_undo.push_back(std::move(action));
    InstancesChanged(*m_undo.back());
}

// Called once the object has been moved: its present position becomes the target, and the caller
// supplies where it started.
void ActionHistory::PushDrag(TycoonObject* object, const tessel::core::vector3df& startPosition)
{
    if (object == nullptr) {
        return;
    }
    Push(std::make_unique<DragAction>(*this, object, startPosition, object->GetPosition()));
}

void ActionHistory::PushRotate(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    const int32_t from = object->GetRotationIndex();
    // A quarter-turn step that wraps: index 3 is followed by 0.
    Push(std::make_unique<RotateAction>(*this, object, from, (from + 1) % 4));
}

void ActionHistory::PushCreate(const std::string& templateName, const tessel::core::vector3df& position,
                               int32_t rotation, int32_t trackNumber)
{
    Push(std::make_unique<CreateAction>(*this, templateName, position, rotation, trackNumber));
}

void ActionHistory::PushDelete(TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    Push(std::make_unique<DeleteAction>(*this, object));
}

void ActionHistory::PushReplace(TycoonObject* object, const std::string& newTemplateName)
{
    if (object == nullptr) {
        return;
    }
    Push(std::make_unique<ReplaceAction>(*this, object, newTemplateName));
}

void ActionHistory::Undo()
{
    if (m_undo.empty() || m_editor == nullptr) {
        return;
    }
    std::unique_ptr<Action> action = std::move(m_undo.back());
    m_undo.pop_back();
    action->Undo();
    m_redo.push_back(std::move(action));
    InstancesChanged(*m_redo.back());
}

void ActionHistory::Redo()
{
    if (m_redo.empty() || m_editor == nullptr) {
        return;
    }
    std::unique_ptr<Action> action = std::move(m_redo.back());
    m_redo.pop_back();
    action->Do();
    m_undo.push_back(std::move(action));
    InstancesChanged(*m_undo.back());
}

// Searches from the newest action backwards and sees only the undo stack, so undone actions do not
// count.
Action* ActionHistory::FindLast(uint32_t typeTag) const
{
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
        if ((*it)->GetType() == typeTag) {
            return it->get();
        }
    }
    return nullptr;
}

std::string ActionHistory::GetLastTemplateName() const
{
    // The casts are sound because FindLast matched the type tag; a null result stays null.
    const auto* created = static_cast<const CreateAction*>(FindLast(CreateAction::kType));
    const auto* replaced = static_cast<const ReplaceAction*>(FindLast(ReplaceAction::kType));
    if (created == nullptr && replaced == nullptr) {
        return {};
    }
    if (created == nullptr) {
        return replaced->newTemplateName;
    }
    if (replaced == nullptr) {
        return created->templateName;
    }
    // The later action wins: with a creation numbered 2 and a replacement numbered 4, the
    // replacement's name is returned.
    return replaced->sequence >= created->sequence ? replaced->newTemplateName : created->templateName;
}

// Both stacks are covered, since an undone action may be redone and would otherwise still hold the
// old instance.
void ActionHistory::ReplaceObject(TycoonObject* newObject, TycoonObject* oldObject)
{
    for (const std::unique_ptr<Action>& action : m_undo) {
        action->ReplaceObject(newObject, oldObject);
    }
    for (const std::unique_ptr<Action>& action : m_redo) {
        action->ReplaceObject(newObject, oldObject);
    }
}

// Makes a fresh object from the snapshot and moves all stored actions over to it. State is
// restored before the turn, and the turn before the final track orientation.
void ActionHistory::Recreate(ObjectAction& action, const ObjectSnapshot& snapshot)
{
    TycoonObject* made = m_editor->CreateObject(snapshot.templateName, snapshot.position);
    // The earlier instance went with an undo or the deletion: every action
    // still waiting on it now works on the new one.
    ReplaceObject(made, action.object);
    action.object = made;
    if (made == nullptr) {
        return;
    }
    made->SetTrackNumber(snapshot.trackNumber);
    if (snapshot.restoresState) {
        made->SetFlags(snapshot.flags);
        made->SetDecorationVariant(snapshot.decorationVariant);
        made->SetLevel(snapshot.level);
        // Only track pieces show a variant here, and 0 means there is none to show.
        if (TrackItem* piece = made->AsTrackItem(); piece != nullptr && snapshot.decorationVariant > 0) {
            piece->ShowDecoration(snapshot.decorationVariant);
        }
    }
    // Through the editor, so that the links follow the turn; the turn also
    // orients the track again from its anchors, the restored flags among
    // them.
    m_editor->RotateObjectTo(made, snapshot.rotation);
    if (made->AsTrackItem() != nullptr) {
        TycoonObjectManager::GetInstance()->orientAllTracks();
    }
}

// If the editor makes no replacement, the action and all others keep the present object.
void ActionHistory::ChangeInstance(ObjectAction& action, const std::string& templateName)
{
    TycoonObject* made = m_editor->ReplaceObject(action.object, templateName);
    if (made == nullptr) {
        return;
    }
    // Must come before the assignment below, which overwrites the old pointer that the search
    // compares against.
    ReplaceObject(made, action.object);
    action.object = made;
}

// Moves and turns keep the same instance, so the editor is told only about the other three kinds.
void ActionHistory::InstancesChanged(const Action& action)
{
    const uint32_t type = action.GetType();
    if (type == CreateAction::kType || type == DeleteAction::kType || type == ReplaceAction::kType) {
        m_editor->OnInstancesChanged();
    }
}

}  // namespace ted
