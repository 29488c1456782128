#include "Game/Town/TycoonObjectManager.h"

#include <cinttypes>
#include <memory>
#include <string>

#include "Game/GameData/DataManager.h"
#include "Game/Town/TrackItem.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"

namespace {

TycoonObjectManager* sObjectManager = nullptr;

// An object stands on the ground cell that starts at its position and is
// half a tile (of 300 units) wide, as track pieces are placed.
constexpr float kHalfTileUnits = 150.0f;

}  // namespace

TycoonObjectManager* TycoonObjectManager::GetInstance()
{
    if (sObjectManager == nullptr) {
        sObjectManager = new TycoonObjectManager();
    }
    return sObjectManager;
}

void TycoonObjectManager::DestroyInstance()
{
    delete sObjectManager;
    sObjectManager = nullptr;
}

void TycoonObjectManager::serializeTracks(sociallib::CMemoryStream& stream)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::serializeTracks");
    const uint8_t header[6] = {kObjectsVersion & 0xFF, kObjectsVersion >> 8, 0, 0, 0, 0};
    stream.Write(header, sizeof header);
}

int32_t TycoonObjectManager::readTracksHeader(sociallib::CMemoryStream& stream)
{
    uint8_t header[6];
    if (stream.Read(header, sizeof header) != sizeof header) {
        ZKLegacy::Api::debug_out("TycoonObjectManager::readTracksHeader: the map file ends before its objects");
        return 0;
    }
    const auto count =
        static_cast<int32_t>(static_cast<uint32_t>(header[2]) | static_cast<uint32_t>(header[3]) << 8 |
                             static_cast<uint32_t>(header[4]) << 16 | static_cast<uint32_t>(header[5]) << 24);
    ZKLegacy::Api::debug_out("TycoonObjectManager::readTracksHeader %" PRId32, count);
    return count < 0 ? 0 : count;
}

void TycoonObjectManager::deserializeObject(sociallib::CMemoryStream& /*stream*/)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::deserializeObject");
}

void TycoonObjectManager::CompleteLoadedMap()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::CompleteLoadedMap");
}

void TycoonObjectManager::createGrid(const std::string& backgroundModelName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::createGrid %s", backgroundModelName.c_str());
}

void TycoonObjectManager::placeChallengeCarObjects()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::placeChallengeCarObjects");
}

void TycoonObjectManager::placeAllPickUpSpots()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::placeAllPickUpSpots");
}

void TycoonObjectManager::connectAllEntrances()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::connectAllEntrances");
}

void TycoonObjectManager::deleteTrafficVehicles()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::deleteTrafficVehicles");
}

int32_t TycoonObjectManager::getNumObjects(std::string_view templateName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getNumObjects %.*s", static_cast<int>(templateName.size()),
                             templateName.data());
    int32_t count = 0;
    for (const std::unique_ptr<TycoonObject>& object : m_objects) {
        count += object->GetTemplateName() == templateName ? 1 : 0;
    }
    return count;
}

int32_t TycoonObjectManager::getNumObjects(int32_t elementType)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getNumObjects %" PRId32, elementType);
    int32_t count = 0;
    for (const std::unique_ptr<TycoonObject>& object : m_objects) {
        count += DataManager::GetInstance()->GetElementType(object->GetTemplateName()) == elementType ? 1 : 0;
    }
    return count;
}

TycoonObject* TycoonObjectManager::AddObject(std::unique_ptr<TycoonObject> object)
{
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
}

void TycoonObjectManager::setAllObjectsOutline(bool on)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::setAllObjectsOutline %d", on ? 1 : 0);
}

void TycoonObjectManager::setAllConstructionVisible(bool visible)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::setAllConstructionVisible %d", visible ? 1 : 0);
}

void TycoonObjectManager::RefreshAllObjects()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::RefreshAllObjects");
}

void TycoonObjectManager::ClearObjects()
{
    m_objects.clear();
    m_trackChains.clear();  // they held the objects
}

TycoonObject* TycoonObjectManager::ReplaceObjectAt(const tessel::core::vector3df& worldPoint,
                                                   std::string_view templateName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::ReplaceObjectAt %g %g %g %.*s", static_cast<double>(worldPoint.X),
                             static_cast<double>(worldPoint.Y), static_cast<double>(worldPoint.Z),
                             static_cast<int>(templateName.size()), templateName.data());
    const auto onCell = [&worldPoint](const TycoonObject& object) {
        const tessel::core::vector3df offset = object.GetPosition() - worldPoint;
        return offset.X >= 0.0f && offset.X < kHalfTileUnits && offset.Z >= 0.0f && offset.Z < kHalfTileUnits;
    };
    for (std::unique_ptr<TycoonObject>& slot : m_objects) {
        if (!onCell(*slot)) {
            continue;
        }
        const TycoonObject& old = *slot;
        auto* oldPiece = dynamic_cast<TrackItem*>(slot.get());
        std::unique_ptr<TycoonObject> replacement;
        TrackItem* newPiece = nullptr;
        if (oldPiece != nullptr) {
            auto piece = std::make_unique<TrackItem>(std::string(templateName), old.GetLevel(), old.GetId());
            piece->SetReversed(oldPiece->IsReversed());
            newPiece = piece.get();
            replacement = std::move(piece);
        } else {
            replacement = std::make_unique<TycoonObject>(std::string(templateName), old.GetLevel(), old.GetId());
        }
        replacement->SetPosition(old.GetPosition());
        replacement->SetRotation(old.GetRotation());
        replacement->SetFlags(old.GetFlags());
        for (DataManager::TrackList& list : m_trackChains) {
            for (DataManager::TrackElement& element : list) {
                if (oldPiece != nullptr && element.item == oldPiece) {
                    element.item = newPiece;
                }
            }
        }
        slot = std::move(replacement);
        return slot.get();
    }
    ZKLegacy::Api::debug_out("TycoonObjectManager::ReplaceObjectAt: no object stands there");
    return nullptr;
}

TycoonObject* TycoonObjectManager::getBuilding(std::string_view templateName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getBuilding %.*s", static_cast<int>(templateName.size()),
                             templateName.data());
    for (const std::unique_ptr<TycoonObject>& object : m_objects) {
        if (object->GetTemplateName() == templateName) {
            return object.get();
        }
    }
    return nullptr;
}

TycoonObject* TycoonObjectManager::getFirstFlaggedObject()
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getFirstFlaggedObject");
    for (const DataManager::TrackList& list : m_trackChains) {
        for (const DataManager::TrackElement& element : list) {
            if (element.item != nullptr && element.item->IsStartFinishPiece()) {
                return element.item;
            }
        }
    }
    return m_trackChains.empty() || m_trackChains.front().empty() ? nullptr : m_trackChains.front().front().item;
}

void TycoonObjectManager::CollectTrackChains(TycoonObject* start, std::vector<DataManager::TrackList>& lists)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::CollectTrackChains");
    if (start == nullptr) {
        return;
    }
    lists.insert(lists.end(), m_trackChains.begin(), m_trackChains.end());
}
