#include "tessel/collada/CColladaAnimationStreamingManager.h"

namespace tessel::collada {

namespace {

// Made and deleted by the device on the main thread.
CColladaAnimationStreamingManager* sInstance = nullptr;

}  // namespace

CColladaAnimationStreamingManager::CColladaAnimationStreamingManager()
{
    sInstance = this;
}

CColladaAnimationStreamingManager::~CColladaAnimationStreamingManager()
{
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CColladaAnimationStreamingManager* CColladaAnimationStreamingManager::getInstance()
{
    return sInstance;
}

}  // namespace tessel::collada
