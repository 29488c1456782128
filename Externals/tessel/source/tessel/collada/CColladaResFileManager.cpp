#include "tessel/collada/CColladaResFileManager.h"

namespace tessel::collada {

namespace {

// Made and released by the device on the main thread. A second device's
// manager does not replace the first one's.
CColladaResFileManager* sThis = nullptr;

}  // namespace

CColladaResFileManager::CColladaResFileManager(IDevice* device) : m_Device(device)
{
    if (sThis == nullptr) {
        sThis = this;
    }
}

CColladaResFileManager::~CColladaResFileManager()
{
    if (sThis == this) {
        sThis = nullptr;
    }
}

CColladaResFileManager* CColladaResFileManager::getInstance()
{
    return sThis;
}

}  // namespace tessel::collada
