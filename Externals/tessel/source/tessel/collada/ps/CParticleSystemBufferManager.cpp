#include "tessel/collada/ps/CParticleSystemBufferManager.h"

namespace tessel::collada::ps {

namespace {

CParticleSystemBufferManager sEngineBufferManager;
CParticleSystemBufferManager* sInstalledBufferManager = nullptr;

}  // namespace

CParticleSystemBufferManager& CParticleSystemBufferManager::getInstance()
{
    return sInstalledBufferManager != nullptr ? *sInstalledBufferManager : sEngineBufferManager;
}

CParticleSystemBufferManager* CParticleSystemBufferManager::setInstance(CParticleSystemBufferManager* manager)
{
    CParticleSystemBufferManager* previous = sInstalledBufferManager;
    sInstalledBufferManager = manager == &sEngineBufferManager ? nullptr : manager;
    return previous;
}

}  // namespace tessel::collada::ps
