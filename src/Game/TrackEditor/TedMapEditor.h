#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/TrackEditor/TedActions.h"
#include "tessel/core/vector3d.h"

class TycoonObject;

namespace ted {

// An object that breaks a placement rule, and the rule's message.
struct ErrorEntry {
    TycoonObject* object = nullptr;
    std::string message;
};

// What the track editor does to the loaded map, without its window: the
// five edits the history is made of, over the town object manager, with the
// selection they keep consistent. The editor state adds input, camera and
// drawing on top.
class MapEditor : public EditorOperations {
public:
    MapEditor();
    ~MapEditor() override;
    MapEditor(const MapEditor&) = delete;
    MapEditor& operator=(const MapEditor&) = delete;

    // The object manager's move, which unlinks and relinks track pieces.
    TycoonObject* MoveObject(TycoonObject* object, const tessel::core::vector3df& gridPosition) override;
    // The object manager's quarter turn until the index is reached.
    TycoonObject* RotateObjectTo(TycoonObject* object, int32_t rotationIndex) override;
    TycoonObject* CreateObject(const std::string& templateName, const tessel::core::vector3df& gridPosition) override;
    TycoonObject* ReplaceObject(TycoonObject* object, const std::string& templateName) override;
    TycoonObject* RemoveObject(TycoonObject* object) override;

    // Rebuilt by every history step that makes or removes an instance, so
    // the error list never names an object that is gone.
    void OnInstancesChanged() override { Validate(); }

    // The placement rules, first failure only: true when the object breaks
    // none.
    bool CheckObject(TycoonObject* object, std::string& message);
    // The error list from scratch: each object's rule, and once per track
    // number whether its chain can be collected.
    void Validate();
    const std::vector<ErrorEntry>& GetErrors() const { return m_errors; }

    // Fix-ups outside the history, each repeated until a pass changes
    // nothing, but never more passes than objects plus one (an assertion
    // reports a map that did not settle).
    // Split pieces whose two same-number neighbours they do not join.
    void FixSplitPieces();
    // Dirt roads where the expansion is built, paved ones where it is not.
    void FixDirtRoads();
    // Whatever can stand on a slot and is not kept goes back to its empty
    // slot; every model is shown again.
    void RestoreSlotTemplates();

    // Map commands; each clears the selection and the history, whose
    // objects they replace or remove, and validates.
    void ResetProgress();
    void UnlockAllExpansions();
    void ClearMap();
    // The current map's save and the layout save "mlsf.csv"; false when the
    // layout was not written.
    bool Save();
    int64_t GetLastSaveTime() const { return m_lastSaveTime; }

    // The props at 300 units times "TY_town_prop_scale" while props are
    // scaled, else at 300.
    void ApplyPropScale();
    bool GetScaleProps() const { return m_scaleProps; }
    void SetScaleProps(bool scale) { m_scaleProps = scale; }

    ActionHistory& GetHistory() { return m_history; }
    TycoonObject* GetSelectedObject() const { return m_selectedObject; }
    void SetSelectedObject(TycoonObject* object) { m_selectedObject = object; }
    TycoonObject* GetHoveredObject() const { return m_hoveredObject; }
    void SetHoveredObject(TycoonObject* object) { m_hoveredObject = object; }
    // The object a keyboard command acts on: the selection, else the hover.
    TycoonObject* GetCurrentObject() const { return m_selectedObject != nullptr ? m_selectedObject : m_hoveredObject; }
    void ClearSelection()
    {
        m_selectedObject = nullptr;
        m_hoveredObject = nullptr;
    }

protected:
    template <typename Pass>
    void RepeatPasses(const char* function, Pass pass);
    // A fix-up replaced `old` by `made` behind the editor's back.
    void ForgetReplaced(TycoonObject* old, TycoonObject* made);

    ActionHistory m_history;
    TycoonObject* m_selectedObject = nullptr;
    TycoonObject* m_hoveredObject = nullptr;
    std::vector<ErrorEntry> m_errors;
    bool m_scaleProps = true;
    int64_t m_lastSaveTime = 0;
    // Reused by the rule checks, which run for every object.
    std::vector<TycoonObject*> m_neighbourScratch;
};

}  // namespace ted
