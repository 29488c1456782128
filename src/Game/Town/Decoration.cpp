#include "Game/Town/Decoration.h"

#include <utility>

#include "Game/Town/TownRecordStream.h"

Decoration::Decoration(const tessel::core::vector3df& gridPosition, std::string templateName,
                       tessel::scene::CSceneManager* sceneManager)
    : TycoonObject(std::move(templateName), gridPosition, 0)
{
    LoadModel(sceneManager);
    ComputeBounds();
    ResetPlacement();
}

void Decoration::Serialize(sociallib::CMemoryStream& stream) const
{
    TycoonObject::Serialize(stream);
    townrecord::WriteI64(stream, m_pickUpTimer == 0 ? 1 : m_pickUpTimer);
}

void Decoration::Deserialize(sociallib::CMemoryStream& stream)
{
    m_pickUpTimer = townrecord::ReadI64(stream);
}
