/*
 * Publishes a group of driver settings to a tweak tool under fixed names and keeps member mirrors
 * of them in step with the video driver. An edit travels outwards: onTweakableChanged takes the
 * name and pushes the matching mirror to the driver, the texture manager, the particle manager or
 * the global shader setting. Driver state travels inwards through refresh, which notifyChanged and
 * ToXml call first. syncDriverTweakable joins the two by comparing driver and mirrors and
 * announcing a difference. The functions here share one instance through sInstance, which
 * createDriverTweakable makes and destroyDriverTweakable deletes.
 */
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

// A missing driver or texture manager reads as watching off, so refresh and differsFromDriver
// agree on that case.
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
    SetClassName(kGroupName);
    BeginGroup(kGroupName);
    // The names are keys: onTweakableChanged compares against the same strings, so a name changed
    // in one place alone makes its edits fall through without effect.
    AddVariable("ForceCommitTexture", &ForceCommitTexture);
    AddVariable("EnableTextureFileWatcher", &EnableTextureFileWatcher);
    AddVariable("ForceCommitShader", &ForceCommitShader);
    AddVariable("DynamicBatching", &DynamicBatching);
    SetVariableInfo("DynamicBatching", "", "Enable dynamic batching");
    // The tool has always shown this name with its spelling.
    AddVariable("Shader Subsitute Type", &ShaderSubstituteType);
    SetVariableInfo("Shader Subsitute Type",
                    "0=Same or none;1=Same or trivial;2=Same or derived;3=Force none;4=Force trivial;5=Force derived",
                    "Sets globally the shader substitute type");
    AddVariable("Particle System batching", &ParticleSystemBatching);
    EndGroup();
    // The tool first sees the driver as it is; the mirrors' defaults stand
    // only without a driver.
    refresh();
}

CVideoDriverTweakable::~CVideoDriverTweakable()
{
    // The constructor overwrites sInstance, so an older object that dies after a newer one was
    // made must leave the pointer alone.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CVideoDriverTweakable* CVideoDriverTweakable::getInstance()
{
    return sInstance;
}

const CVideoDriverTweakable::Group* CVideoDriverTweakable::group() const
{
    return GetRoot().FindChild(kGroupName);
}

const std::vector<std::string>& CVideoDriverTweakable::getVariableNames() const
{
    // The group is not tested for null: this relies on the constructor having opened it under
    // kGroupName.
    return group()->order;
}

// The result points into the group's own map entry and is null for a null or unknown name.
const CVideoDriverTweakable::Variable* CVideoDriverTweakable::findVariable(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    auto found = group()->variables.find(name);
    return found == group()->variables.end() ? nullptr : &found->second;
}

// Compares the four mirrors that refresh reads back. Particle batching and the shader substitute
// type have no driver value to compare with here.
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

// Overwrites the mirrors, so a mirror changed by hand is lost unless onTweakableChanged has pushed
// it first.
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
    // Refreshing before NotifyChanged means that whoever reads the mirrors in response sees the
    // driver's present values.
    refresh();
    ++m_Notifications;
    NotifyChanged();
}

void CVideoDriverTweakable::ToXml(std::string& out)
{
    refresh();
    CTweakable::ToXml(out);
}

// The mirror must already hold the new value, since just the name is passed. An unknown name
// changes nothing.
void CVideoDriverTweakable::onTweakableChanged(const char* name)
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
    } else if (std::strcmp(name, "Shader Subsitute Type") == 0) {
        video::setGlobalShaderSubstituteType(ShaderSubstituteType);
    }
}

void createDriverTweakable(video::IVideoDriver* driver)
{
    // A second call keeps the first instance and its driver, even when another driver is passed.
    if (sInstance != nullptr) {
        return;
    }
    // Reached through its instance pointer; destroyDriverTweakable deletes it.
    new CVideoDriverTweakable(driver);
}

void destroyDriverTweakable()
{
    // The destructor clears sInstance, so a repeated call deletes null, which does nothing, and a
    // new instance can be created.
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
    // Applied on each call for the matching driver, whether or not a difference was found.
    video::setGlobalShaderSubstituteType(tweakable->ShaderSubstituteType);
}

}  // namespace tessel::debugger
