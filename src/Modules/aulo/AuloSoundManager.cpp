#include "Modules/aulo/AuloSoundManager.h"

#include <cstdio>
#include <new>

#include "Game/Racing/AuloSoundPlugin.h"
#include "GameOptions/GameOptions.h"
#include "Modules/aulo/SoundArchiveName.h"
#include "ZKLegacy/Commons.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/io/FileSystemInterface.h"
#include "zkf/app/App.h"
#include "zkf/io/Fs.h"

namespace {

constexpr const char* kSourceFile = "src/Modules/aulo/AuloSoundManager.cpp";
constexpr const char* kReverbBank = "aulo_pack.fxb";
constexpr const char* kDescriptor = "ZEPH_SDD_Aulo.xml";
// The effect groups the sound-effects volume covers, in the order they are set.
constexpr const char* kSfxGroups[] = {"UI", "3D", "Amb", "Engines"};
// Type 0 of an emitter's 3D values: where it plays from.
constexpr int kPositioningMode = 0;

AuloSoundManager* sSoundManager = nullptr;

bool SoundEnabled()
{
    return GameOptions::GetBool("Sound_Enabled");
}

// The framework's data directory; empty without an application.
std::string DataDirectory()
{
    zkf::App* app = zkf::App::GetInstance();
    zkf::Fs* fs = app != nullptr ? app->GetFs() : nullptr;
    const char* directory = fs != nullptr ? fs->GetDataDir() : nullptr;
    return directory != nullptr ? directory : "";
}

// A file of the data directory; a bare name (the working directory) when
// there is none.
std::string InDataDirectory(const std::string& directory, const char* name)
{
    return directory.empty() ? std::string(name) : directory + "/" + name;
}

}  // namespace

AuloSoundManager* AuloSoundManager::GetInstance()
{
    if (sSoundManager == nullptr) {
        sSoundManager = new (std::nothrow) AuloSoundManager();
        // Without the engine's facade (its memory ran out) there is nothing
        // to play through: no manager either.
        if (sSoundManager != nullptr && sSoundManager->m_engine == nullptr) {
            DestroyInstance();
        }
    }
    return sSoundManager;
}

void AuloSoundManager::DestroyInstance()
{
    delete sSoundManager;
    sSoundManager = nullptr;
}

AuloSoundManager::AuloSoundManager()
{
    ZKLegacy::Api::debug_out("AuloSoundManager::AuloSoundManager");
    m_engine = aulo::AuloEngine::GetAuloEngine();
    if (m_engine == nullptr) {
        return;
    }
    m_engine->Initialize();
    const std::string dataDirectory = DataDirectory();
    const std::string reverbBank = InDataDirectory(dataDirectory, kReverbBank);

    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    if (fileSystem == nullptr) {
        return;
    }
    // The bank lies on disk beside the archive, read before the archive's
    // "sounds/" prefix applies to every file name, absolute ones included.
    m_reverb1.LoadBank(reverbBank.c_str());
    m_reverb2.LoadBank(reverbBank.c_str());

    // The archive's members match the pack's names in any case; files on disk
    // are taken exactly.
    const std::string archive = InDataDirectory(dataDirectory, kSoundArchiveName);
    if (fileSystem->AddArchive(archive.c_str(), true, false, true) > -1) {
        fileSystem->PushBasePath("sounds/");
        ZKLegacy::Api::debug_out("AULO added the obb to filesystem: %s\n", archive.c_str());
    } else {
        std::printf("AULO: AULO Couldn't open obb: %s \n", archive.c_str());
        std::fflush(stdout);
    }

    // A pack that does not load stays empty: every label then plays nothing.
    m_soundPack.LoadXML(kDescriptor);
    m_soundPack.RegisterGroups();
    m_soundPack.RegisterBanks();
    for (int32_t index = 0; index < m_soundPack.GetSoundCount(); ++index) {
        LoadSoundData(index);
    }

    m_reverb1.SelectPreset("Outside light", 0.0f);
    m_reverb2.SelectPreset("Outside", 0.0f);
    m_engine->SetBusDSP("AUX1", &m_reverb1);
    m_engine->SetBusDSP("AUX2", &m_reverb2);
    // Once the fades have run each auxiliary bus passes only its reverb to
    // the master mix.
    m_engine->SetRoutingVolume("AUX1", "MASTER", 2, 0.0f, 1.0f);
    m_engine->SetRoutingVolume("AUX2", "MASTER", 2, 0.0f, 1.0f);

    // Linear distance model, spatialisation on, and the distance band-pass:
    // bandwidth near, bandwidth far, exponent.
    m_engine->Set3DGeneralParameteri(2, 2);
    m_engine->Set3DGeneralParameteri(3, 1);
    m_engine->Set3DGeneralParameterf(19, 10.0f);
    m_engine->Set3DGeneralParameterf(18, 1.0f);
    m_engine->Set3DGeneralParameterf(20, 0.2f);
    m_musicLabel.clear();
}

AuloSoundManager::~AuloSoundManager()
{
    ZKLegacy::Api::debug_out("AuloSoundManager::~AuloSoundManager");
    // The reverbs are members: the mixer lets go of them before they go. A
    // facade without internals (the engine already destroyed) does nothing
    // here, and the handles below then release nothing.
    if (aulo::AuloEngine* engine = aulo::AuloEngine::GetInstance()) {
        engine->RemoveBusDSP("AUX1");
        engine->RemoveBusDSP("AUX2");
    }
    aulo::AuloEngine::DestroyAuloEngine();
    m_engine = nullptr;
}

void AuloSoundManager::SetMusicVolume(float gain, float fadeSeconds)
{
    ZKLegacy::Api::debug_out("AuloSoundManager::SetMusicVolume %.2f %g", static_cast<double>(gain),
                             static_cast<double>(fadeSeconds));
    m_engine->SetGroupGain("MUSIC", gain, fadeSeconds);
}

void AuloSoundManager::SetSfxVolume(float gain, float fadeSeconds)
{
    ZKLegacy::Api::debug_out("AuloSoundManager::SetSfxVolume %.2f %g", static_cast<double>(gain),
                             static_cast<double>(fadeSeconds));
    for (const char* group : kSfxGroups) {
        m_engine->SetGroupGain(group, gain, fadeSeconds);
    }
}

aulo::EmitterHandle AuloSoundManager::CreateEmitter(const char* eventLabel)
{
    if (eventLabel == nullptr) {
        return aulo::EmitterHandle();
    }
    int32_t index = -1;
    // A negative pick is a trigger the cooldown or the probability suppressed.
    if (!m_soundPack.GetSoundIndexFromEvent(eventLabel, index) || index < 0) {
        return aulo::EmitterHandle();
    }
    const auto loaded = m_loadedSounds.find(index);
    if (loaded == m_loadedSounds.end()) {
        return aulo::EmitterHandle();
    }
    aulo::EmitterParams params;
    if (!m_soundPack.GetEmitterParams(m_engine->GetDataSourceUserId(loaded->second), params)) {
        return aulo::EmitterHandle();
    }
    return m_engine->CreateEmitter(loaded->second, params);
}

aulo::EmitterHandle AuloSoundManager::Play(const char* eventLabel)
{
    // Sounds play many times a second: the line reaches a trace sink only.
    ZKLegacy::Api::frame_trace("AuloSoundManager::Play %s", eventLabel != nullptr ? eventLabel : "");
    if (!SoundEnabled()) {
        return aulo::EmitterHandle();
    }
    aulo::EmitterHandle emitter = CreateEmitter(eventLabel);
    SetEmitterUnpositioned(emitter);
    m_engine->Play(emitter);
    return emitter;
}

aulo::EmitterHandle AuloSoundManager::Play3D(const char* eventLabel, float x, float y, float z)
{
    if (!SoundEnabled()) {
        return aulo::EmitterHandle();
    }
    aulo::EmitterHandle emitter = CreateEmitter(eventLabel);
    m_engine->SetPosition(emitter, x, y, z);
    m_engine->Play(emitter);
    return emitter;
}

aulo::EmitterHandle AuloSoundManager::PlayWith3DParams(const char* eventLabel, float x, float y, float z,
                                                       const aulo::Emitter3DParams& params, float gain)
{
    if (!SoundEnabled()) {
        return aulo::EmitterHandle();
    }
    aulo::EmitterHandle emitter = CreateEmitter(eventLabel);
    SetEmitter3DParams(emitter, params);
    m_engine->SetGain(emitter, gain);
    m_engine->SetPosition(emitter, x, y, z);
    m_engine->Play(emitter);
    return emitter;
}

void AuloSoundManager::Replay(aulo::EmitterHandle emitter)
{
    if (SoundEnabled()) {
        m_engine->Play(emitter);
    }
}

void AuloSoundManager::SetEmitterUnpositioned(const aulo::EmitterHandle& emitter)
{
    m_engine->Set3DEmitterParameteri(emitter, kPositioningMode, aulo::Emitter3DParams::kUnpositioned);
}

void AuloSoundManager::SetEmitter3DParams(const aulo::EmitterHandle& emitter, const aulo::Emitter3DParams& params)
{
    m_engine->Set3DEmitterParameters(emitter, params);
}

bool AuloSoundManager::LoadSoundData(int32_t index)
{
    aulo::DataSourceParams params;
    if (!m_soundPack.GetDataSourceParams(index, params)) {
        return false;
    }
    params.loadingFlags |= aulo::DataSourceParams::kLoadAsync;
    aulo::DataHandle data = m_engine->LoadDataSource(params);
    if (!m_engine->IsDataSourceValid(data)) {
        return false;
    }
    m_loadedSounds[index] = data;
    return true;
}

std::vector<AuloSoundManager::PluginData>::iterator AuloSoundManager::_FindPluginData(SoundPlugin* plugin)
{
    auto found = m_pluginArray.begin();
    while (found != m_pluginArray.end() && found->plugin != plugin) {
        ++found;
    }
    return found;
}

bool AuloSoundManager::RegisterSoundPlugin(SoundPlugin* plugin, const char* name)
{
    if (_FindPluginData(plugin) != m_pluginArray.end()) {
        ZKLegacy::Api::AssertFail(
            kSourceFile, __LINE__, "AuloSoundManager::RegisterSoundPlugin",
            "_FindPluginData(plugin) == m_pluginArray.end() && \"Do not register a plugin twice.\"");
    }
    auto* enginePlugin = dynamic_cast<AuloSoundPlugin*>(plugin);
    const bool correctlyRegistered =
        enginePlugin != nullptr && m_engine->AttachDataGeneratorToBus(enginePlugin->GetDataGenerator(), "AUX1");
    if (!correctlyRegistered) {
        ZKLegacy::Api::AssertFail(kSourceFile, __LINE__, "AuloSoundManager::RegisterSoundPlugin",
                                  "correctlyRegistered && \"Failed to register plugin.\"");
    }
    m_pluginArray.push_back(PluginData{plugin, name != nullptr ? name : ""});
    return true;
}

void AuloSoundManager::UnregisterSoundPlugin(SoundPlugin* plugin)
{
    const auto found = _FindPluginData(plugin);
    if (found == m_pluginArray.end()) {
        return;
    }
    if (auto* enginePlugin = dynamic_cast<AuloSoundPlugin*>(plugin)) {
        m_engine->DetachDataGenerator(enginePlugin->GetDataGenerator());
    }
    m_pluginArray.erase(found);
}

void AuloSoundManager::PlayMusic(const char* eventLabel)
{
    const std::string label = eventLabel != nullptr ? eventLabel : "";
    if (label == m_musicLabel && IsMusicPlaying()) {
        return;
    }
    StopMusic(0.0f);
    m_music = CreateEmitter(eventLabel);
    SetEmitterUnpositioned(m_music);
    // While sound is off the music is made but not started; its label stays
    // so that a later call, sound on, starts it.
    Replay(m_music);
    m_musicLabel = label;
}

void AuloSoundManager::StopMusic(float fadeSeconds)
{
    m_engine->Stop(m_music, fadeSeconds);
    m_music = aulo::EmitterHandle();
    m_musicLabel.clear();
}

bool AuloSoundManager::IsMusicPlaying()
{
    return m_engine->IsPlaying(m_music);
}

void AuloSoundManager::PlayAmbience(const char* eventLabel)
{
    StopAmbience(0.0f);
    m_ambience = CreateEmitter(eventLabel);
    SetEmitterUnpositioned(m_ambience);
    Replay(m_ambience);
}

void AuloSoundManager::StopAmbience(float fadeSeconds)
{
    m_engine->Stop(m_ambience, fadeSeconds);
    m_ambience = aulo::EmitterHandle();
}

void AuloSoundManager::PlayDelayed(const char* eventLabel, float delay)
{
    if (eventLabel != nullptr) {
        m_delayedSounds.push_back(DelayedSound{delay, eventLabel});
    }
}

void AuloSoundManager::UpdateDelayedSounds(int32_t elapsed)
{
    auto due = m_delayedSounds.end();
    for (auto sound = m_delayedSounds.begin(); sound != m_delayedSounds.end(); ++sound) {
        sound->delay -= static_cast<float>(elapsed);
        if (sound->delay <= 0.0f) {
            due = sound;
        }
    }
    if (due == m_delayedSounds.end()) {
        return;
    }
    const std::string label = due->eventLabel;
    m_delayedSounds.erase(due);
    Play(label.c_str());
}
