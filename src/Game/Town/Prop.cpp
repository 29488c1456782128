/*
 * Sets up a motionless, raised town object whose map record carries one extra number that it
 * ignores when loading.
 */
#include "Game/Town/Prop.h"

#include <utility>

#include "Game/Town/TownRecordStream.h"
#include "tessel/scene/ISceneNode.h"

Prop::Prop(const tessel::core::vector3df& gridPosition, std::string templateName,
           tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0)
{
    LoadModel(sceneManager);
    // A prop stands still whatever motion its file carries.
    if (m_SceneNode) {
        m_SceneNode->removeAnimators();
    }
    ComputeBounds();
    AddFlags(kFlagLoaded);
    SetNodeOffset(tessel::core::vector3df(0.0f, kNodeLift, 0.0f));
    ResetPlacement();
}

void Prop::Serialize(sociallib::CMemoryStream& stream) const
{
    TycoonObject::Serialize(stream);
    // Fills the place where a Decoration record keeps its star timer.
    townrecord::WriteI64(stream, 1);
}

void Prop::Deserialize(sociallib::CMemoryStream& stream)
{
    // The value is dropped, but reading it moves the stream on to whatever follows.
    townrecord::ReadI64(stream);
}
