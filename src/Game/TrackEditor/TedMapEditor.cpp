/*
 * Performs the single-object edits by passing them to the town object manager and keeps the
 * selection in step with the result. The hover is dropped whenever an instance is made, replaced
 * or removed, so it cannot point to one that is gone. The history calls back into these methods
 * through the pointer set in the constructor.
 */
#include "Game/TrackEditor/TedMapEditor.h"

#include "Game/Game.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"

namespace ted {

namespace mapeditor {

tessel::scene::CSceneManager* SceneManager()
{
    Game* game = Game::GetInstance();
    return game != nullptr ? game->GetSceneManager() : nullptr;
}

}  // namespace mapeditor

MapEditor::MapEditor()
{
    // The history keeps a pointer to this editor, which holds because the editor cannot be copied
    // or moved.
    m_history.Init(this);
}

MapEditor::~MapEditor() = default;

TycoonObject* MapEditor::MoveObject(TycoonObject* object, const tessel::core::vector3df& gridPosition)
{
    TycoonObjectManager::GetInstance()->moveObject(object, gridPosition);
    return object;
}

TycoonObject* MapEditor::RotateObjectTo(TycoonObject* object, int32_t rotationIndex)
{
    if (object == nullptr) {
        return nullptr;
    }
    // Brings any index into 0 to 3, negatives included: -1 gives 3, 5 gives 1.
    const int32_t target = ((rotationIndex % 4) + 4) % 4;
    // Four turns come back to the start: an object whose index does not
    // follow its turns cannot hold the loop.
    for (int32_t turns = 0; turns < 4 && object->GetRotationIndex() != target; ++turns) {
        TycoonObjectManager::GetInstance()->rotateObject(object);
    }
    return object;
}

TycoonObject* MapEditor::CreateObject(const std::string& templateName, const tessel::core::vector3df& gridPosition)
{
    const tessel::core::vector3df ground(gridPosition.X, 0.0f, gridPosition.Z);
    TycoonObject* made =
        TycoonObjectManager::GetInstance()->createObject(ground, templateName, mapeditor::SceneManager(), 0);
    // A failed creation leaves the previous selection alone.
    if (made != nullptr) {
        m_selectedObject = made;
    }
    m_hoveredObject = nullptr;
    return made;
}

TycoonObject* MapEditor::ReplaceObject(TycoonObject* object, const std::string& templateName)
{
    if (object == nullptr) {
        return nullptr;
    }
    TycoonObject* made = TycoonObjectManager::GetInstance()->replaceObject(object, templateName);
    // The selection follows only if it was on the replaced object; on failure the old object stays
    // selected.
    if (made != nullptr && m_selectedObject == object) {
        m_selectedObject = made;
    }
    m_hoveredObject = nullptr;
    return made;
}

TycoonObject* MapEditor::RemoveObject(TycoonObject* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    // Let go before the deletion, so the selection never points to a deleted object.
    if (m_selectedObject == object) {
        m_selectedObject = nullptr;
    }
    m_hoveredObject = nullptr;
    TycoonObjectManager::GetInstance()->deleteObject(object);
    return nullptr;
}

}  // namespace ted
