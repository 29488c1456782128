#include "Game/Town/TycoonObjectManager.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"

namespace {

TycoonObjectManager* sObjectManager = nullptr;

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

int32_t TycoonObjectManager::getNumObjects(std::string_view templateName)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getNumObjects %.*s", static_cast<int>(templateName.size()),
                             templateName.data());
    return 0;
}

int32_t TycoonObjectManager::getNumObjects(int32_t elementType)
{
    ZKLegacy::Api::debug_out("TycoonObjectManager::getNumObjects %" PRId32, elementType);
    return 0;
}
