#include "tessel/debugger/CVideoDriverTweakable.h"

#include <cstring>

#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::debugger {

namespace {

// Made and deleted by the device on the main thread.
CVideoDriverTweakable* sInstance = nullptr;

bool textureWatcherOf(const video::IVideoDriver* driver)
{
    const video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    return textures != nullptr && textures->isFileWatching();
}

}  // namespace

CVideoDriverTweakable::CVideoDriverTweakable(video::IVideoDriver* driver)
    : m_Driver(driver), m_Values(driver != nullptr ? driver->getOptions() : 0)
{
    sInstance = this;
    addVariable("ForceCommitTexture", EVT_BOOL, &ForceCommitTexture);
    addVariable("EnableTextureFileWatcher", EVT_BOOL, &EnableTextureFileWatcher);
    addVariable("ForceCommitShader", EVT_BOOL, &ForceCommitShader);
    addVariable("DynamicBatching", EVT_BOOL, &DynamicBatching);
    m_variables.back().description = "Enable dynamic batching";
    // The tool has always shown this name with its spelling.
    addVariable("Shader Subsitute Type", EVT_INT, &ShaderSubstituteType);
    m_variables.back().valueList =
        "0=Same or none;1=Same or trivial;2=Same or derived;3=Force none;4=Force trivial;5=Force derived";
    m_variables.back().description = "Sets globally the shader substitute type";
    addVariable("Particle System batching", EVT_BOOL, &ParticleSystemBatching);
    // The tool first sees the driver as it is; the mirrors' defaults stand
    // only without a driver.
    refresh();
}

CVideoDriverTweakable::~CVideoDriverTweakable()
{
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CVideoDriverTweakable* CVideoDriverTweakable::getInstance()
{
    return sInstance;
}

void CVideoDriverTweakable::addVariable(const char* name, E_VARIABLE_TYPE type, void* value)
{
    if (findVariable(name) != nullptr) {
        return;
    }
    m_variables.push_back(SVariable{name, type, value, nullptr, nullptr});
}

const CVideoDriverTweakable::SVariable* CVideoDriverTweakable::findVariable(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const SVariable& variable : m_variables) {
        if (std::strcmp(variable.name, name) == 0) {
            return &variable;
        }
    }
    return nullptr;
}

bool CVideoDriverTweakable::differsFromDriver() const
{
    if (m_Driver == nullptr) {
        return false;
    }
    return m_Driver->getOption(video::EDO_FORCE_COMMIT_TEXTURES) != ForceCommitTexture ||
           m_Driver->getOption(video::EDO_FORCE_COMMIT_SHADERS) != ForceCommitShader ||
           m_Driver->getOption(video::EDO_DYNAMIC_BATCHING) != DynamicBatching ||
           textureWatcherOf(m_Driver) != EnableTextureFileWatcher;
}

void CVideoDriverTweakable::refresh()
{
    if (m_Driver == nullptr) {
        return;
    }
    ForceCommitTexture = m_Driver->getOption(video::EDO_FORCE_COMMIT_TEXTURES);
    EnableTextureFileWatcher = textureWatcherOf(m_Driver);
    ForceCommitShader = m_Driver->getOption(video::EDO_FORCE_COMMIT_SHADERS);
    DynamicBatching = m_Driver->getOption(video::EDO_DYNAMIC_BATCHING);
    m_Values = m_Driver->getOptions();
}

void CVideoDriverTweakable::notifyChanged()
{
    refresh();
    ++m_Notifications;
}

void CVideoDriverTweakable::onVariableChanged(const char* name)
{
    if (m_Driver == nullptr || name == nullptr) {
        return;
    }
    if (std::strcmp(name, "ForceCommitTexture") == 0) {
        m_Driver->setOption(video::EDO_FORCE_COMMIT_TEXTURES, ForceCommitTexture);
    } else if (std::strcmp(name, "EnableTextureFileWatcher") == 0) {
        if (video::CTextureManager* textures = m_Driver->getTextureManager()) {
            textures->setFileWatching(EnableTextureFileWatcher);
        }
    } else if (std::strcmp(name, "ForceCommitShader") == 0) {
        m_Driver->setOption(video::EDO_FORCE_COMMIT_SHADERS, ForceCommitShader);
    } else if (std::strcmp(name, "DynamicBatching") == 0) {
        m_Driver->setOption(video::EDO_DYNAMIC_BATCHING, DynamicBatching);
    } else if (std::strcmp(name, "Particle System batching") == 0) {
        collada::ps::CParticleSystemManager::getInstance().setBatching(ParticleSystemBatching);
    }
}

void createDriverTweakable(video::IVideoDriver* driver)
{
    if (sInstance != nullptr) {
        return;
    }
    // Reached through its instance pointer; destroyDriverTweakable deletes it.
    new CVideoDriverTweakable(driver);
}

void destroyDriverTweakable()
{
    delete sInstance;
}

void syncDriverTweakable(video::IVideoDriver* driver)
{
    CVideoDriverTweakable* tweakable = sInstance;
    if (tweakable == nullptr || tweakable->getVideoDriver() != driver) {
        return;
    }
    if (tweakable->differsFromDriver()) {
        tweakable->notifyChanged();
    }
    video::setGlobalShaderSubstituteType(tweakable->ShaderSubstituteType);
}

}  // namespace tessel::debugger
