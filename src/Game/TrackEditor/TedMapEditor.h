#pragma once

#include <cstdint>
#include <string>

#include "Game/TrackEditor/TedActions.h"
#include "tessel/core/vector3d.h"

class TycoonObject;

namespace ted {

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
    ActionHistory m_history;
    TycoonObject* m_selectedObject = nullptr;
    TycoonObject* m_hoveredObject = nullptr;
};

}  // namespace ted
