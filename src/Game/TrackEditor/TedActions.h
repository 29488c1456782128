#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tessel/core/vector3d.h"

class TycoonObject;

namespace ted {

class ActionHistory;

// The five map edits the actions are made of, each answering the object it
// leaves in the map. The track editor state provides them over the town
// object manager; the history needs nothing else of it, so it can run
// without a window.
class EditorOperations {
public:
    virtual ~EditorOperations() = default;
    virtual TycoonObject* MoveObject(TycoonObject* object, const tessel::core::vector3df& gridPosition) = 0;
    // Quarter turns until the object's rotation index is `rotationIndex`.
    virtual TycoonObject* RotateObjectTo(TycoonObject* object, int32_t rotationIndex) = 0;
    // A new object at (x, 0, z), selected; null when the template makes none.
    virtual TycoonObject* CreateObject(const std::string& templateName,
                                       const tessel::core::vector3df& gridPosition) = 0;
    // A new instance of the other template in the old one's place (rotation,
    // track number and flags kept); null, and the old one left, when the
    // template makes none.
    virtual TycoonObject* ReplaceObject(TycoonObject* object, const std::string& templateName) = 0;
    // Null: nothing is left.
    virtual TycoonObject* RemoveObject(TycoonObject* object) = 0;
    // A history step made or removed an instance: whatever keeps pointers to
    // the map's objects (the error list) must be rebuilt.
    virtual void OnInstancesChanged() {}
};

// One undoable single-object edit. `sequence` is the size of the undo stack
// when the action was pushed.
struct Action {
    explicit Action(ActionHistory& owner) : history(owner) {}
    virtual ~Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    virtual uint32_t GetType() const = 0;
    // Performs the change; also the redo.
    virtual void Do() = 0;
    virtual void Undo() = 0;
    // Re-points the action from an instance that went to the one that took
    // its place.
    virtual void ReplaceObject(TycoonObject* newObject, TycoonObject* oldObject) = 0;

    int32_t sequence = 0;
    ActionHistory& history;
};

struct ObjectAction : Action {
    ObjectAction(ActionHistory& owner, TycoonObject* target) : Action(owner), object(target) {}
    void ReplaceObject(TycoonObject* newObject, TycoonObject* oldObject) override;

    // Empty for a creation never performed.
    TycoonObject* object = nullptr;
};

struct DragAction : ObjectAction {
    static constexpr uint32_t kType = 0x64726167;  // "drag"
    DragAction(ActionHistory& owner, TycoonObject* target, const tessel::core::vector3df& fromPosition,
               const tessel::core::vector3df& toPosition)
        : ObjectAction(owner, target), from(fromPosition), to(toPosition)
    {
    }
    uint32_t GetType() const override { return kType; }
    void Do() override;
    void Undo() override;

    tessel::core::vector3df from;
    tessel::core::vector3df to;
};

struct RotateAction : ObjectAction {
    static constexpr uint32_t kType = 0x726F7461;  // "rota"
    RotateAction(ActionHistory& owner, TycoonObject* target, int32_t fromIndex, int32_t toIndex)
        : ObjectAction(owner, target), from(fromIndex), to(toIndex)
    {
    }
    uint32_t GetType() const override { return kType; }
    void Do() override;
    void Undo() override;

    int32_t from = 0;
    int32_t to = 0;
};

// What a re-creation needs. Only a deletion fills the last three: the start
// piece, a direction-marked piece or a protected object must come back with
// its flags, or the track loses its anchor and the next save keeps the loss.
struct ObjectSnapshot {
    std::string templateName;
    int32_t trackNumber = 0;
    int32_t rotation = 0;
    tessel::core::vector3df position;
    bool restoresState = false;
    uint32_t flags = 0;
    int32_t decorationVariant = -1;
    int32_t level = 0;
};

struct CreateAction : ObjectAction {
    static constexpr uint32_t kType = 0x63726561;  // "crea"
    CreateAction(ActionHistory& owner, const std::string& name, const tessel::core::vector3df& gridPosition,
                 int32_t rotationIndex, int32_t track);
    uint32_t GetType() const override { return kType; }
    void Do() override;
    void Undo() override;

    std::string templateName;
    int32_t trackNumber = 0;
    int32_t rotation = 0;
    tessel::core::vector3df position;
};

struct DeleteAction : ObjectAction {
    static constexpr uint32_t kType = 0x64656C65;  // "dele"
    DeleteAction(ActionHistory& owner, TycoonObject* target);
    uint32_t GetType() const override { return kType; }
    void Do() override;
    void Undo() override;

    std::string templateName;
    int32_t trackNumber = 0;
    int32_t rotation = 0;
    tessel::core::vector3df position;
    uint32_t flags = 0;
    int32_t decorationVariant = -1;
    int32_t level = 0;
};

struct ReplaceAction : ObjectAction {
    static constexpr uint32_t kType = 0x7265706C;  // "repl"
    ReplaceAction(ActionHistory& owner, TycoonObject* target, const std::string& newName);
    uint32_t GetType() const override { return kType; }
    void Do() override;
    void Undo() override;

    std::string oldTemplateName;
    std::string newTemplateName;
};

// The undo and redo stacks (newest last, no limit); it owns every action on
// them. The editor starts it on Resume and clears it on Pause and after the
// map-wide commands, which change objects behind its back.
class ActionHistory {
public:
    ActionHistory() = default;
    ~ActionHistory() = default;
    ActionHistory(const ActionHistory&) = delete;
    ActionHistory& operator=(const ActionHistory&) = delete;

    void Init(EditorOperations* editor);
    void Clear();
    void ClearRedo();
    // Takes the action, drops the redo stack and performs it.
    void Push(std::unique_ptr<Action> action);
    void PushDrag(TycoonObject* object, const tessel::core::vector3df& startPosition);
    void PushRotate(TycoonObject* object);
    void PushCreate(const std::string& templateName, const tessel::core::vector3df& position, int32_t rotation,
                    int32_t trackNumber);
    void PushDelete(TycoonObject* object);
    void PushReplace(TycoonObject* object, const std::string& newTemplateName);
    // Nothing on an empty stack.
    void Undo();
    void Redo();
    // The newest action of that type on the undo stack, or null.
    Action* FindLast(uint32_t typeTag) const;
    // The template of the newest creation or replacement still done; the
    // replacement on a tie, since sequences repeat after undos.
    std::string GetLastTemplateName() const;
    void ReplaceObject(TycoonObject* newObject, TycoonObject* oldObject);

    EditorOperations* GetEditor() const { return m_editor; }
    size_t GetUndoCount() const { return m_undo.size(); }
    size_t GetRedoCount() const { return m_redo.size(); }
    const std::vector<std::unique_ptr<Action>>& GetUndoStack() const { return m_undo; }
    const std::vector<std::unique_ptr<Action>>& GetRedoStack() const { return m_redo; }

    // Re-creation (a creation's Do, a deletion's Undo) and instance change
    // (a replacement's Do and Undo), shared by the actions.
    void Recreate(ObjectAction& action, const ObjectSnapshot& snapshot);
    void ChangeInstance(ObjectAction& action, const std::string& templateName);

private:
    // After a step that makes or removes an instance.
    void InstancesChanged(const Action& action);

    EditorOperations* m_editor = nullptr;
    std::vector<std::unique_ptr<Action>> m_undo;
    std::vector<std::unique_ptr<Action>> m_redo;
};

}  // namespace ted
