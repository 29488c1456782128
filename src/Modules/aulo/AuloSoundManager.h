#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "aulo/engine/AuloSoundPackXML.h"
#include "aulo/engine/DataHandle.h"
#include "aulo/engine/EmitterHandle.h"
#include "aulo/engine/ReverbHQ.h"

namespace aulo {
class AuloEngine;
struct Emitter3DParams;
}  // namespace aulo

class SoundPlugin;

// The game's single entry to the audio engine: every interface sound, 3D
// effect, piece of music and ambience is played by its event label of the
// sound pack, and the race registers each car's engine sound here. Made by
// the loading steps, deleted by the game's shutdown; main thread only. The
// option "Sound_Enabled" gates every sound it starts.
class AuloSoundManager {
public:
    // The manager, made on first use; null when it, or the engine's facade,
    // could not be allocated.
    static AuloSoundManager* GetInstance();
    static void DestroyInstance();

    // Starts the engine, mounts the sound archive, loads the pack and every
    // sound, and installs the two reverb buses.
    AuloSoundManager();
    virtual ~AuloSoundManager();
    AuloSoundManager(const AuloSoundManager&) = delete;
    AuloSoundManager& operator=(const AuloSoundManager&) = delete;

    // Gains from 0 to 1, faded over `fadeSeconds`.
    void SetMusicVolume(float gain, float fadeSeconds);
    void SetSfxVolume(float gain, float fadeSeconds);

    // Made but not started; invalid when the label names nothing playable.
    aulo::EmitterHandle CreateEmitter(const char* eventLabel);
    // Each answers an invalid handle, and makes nothing, while sound is off.
    aulo::EmitterHandle Play(const char* eventLabel);
    aulo::EmitterHandle Play3D(const char* eventLabel, float x, float y, float z);
    aulo::EmitterHandle PlayWith3DParams(const char* eventLabel, float x, float y, float z,
                                         const aulo::Emitter3DParams& params, float gain);
    void Replay(aulo::EmitterHandle emitter);
    void SetEmitterUnpositioned(const aulo::EmitterHandle& emitter);
    void SetEmitter3DParams(const aulo::EmitterHandle& emitter, const aulo::Emitter3DParams& params);

    // Loads the pack's sound `index` on the source thread; false (and no
    // entry) when the engine refuses it.
    bool LoadSoundData(int32_t index);

    // Always true; registering a plug-in twice, or a generator the mixer
    // refuses, is reported and the record is kept all the same.
    bool RegisterSoundPlugin(SoundPlugin* plugin, const char* name);
    void UnregisterSoundPlugin(SoundPlugin* plugin);

    // The same label while it plays keeps the music going.
    void PlayMusic(const char* eventLabel);
    void StopMusic(float fadeSeconds);
    bool IsMusicPlaying();
    // Restarts even when the same ambience plays.
    void PlayAmbience(const char* eventLabel);
    void StopAmbience(float fadeSeconds);

    // Queues a label to play once `delay` (in the unit of UpdateDelayedSounds'
    // elapsed time) has passed.
    void PlayDelayed(const char* eventLabel, float delay);
    // Counts down the queued sounds; starts at most one that is due.
    void UpdateDelayedSounds(int32_t elapsed);

    // What the manager holds, for the game's debug views and tests.
    int32_t GetLoadedSoundCount() const { return static_cast<int32_t>(m_loadedSounds.size()); }
    size_t GetPluginCount() const { return m_pluginArray.size(); }
    size_t GetDelayedSoundCount() const { return m_delayedSounds.size(); }
    const std::string& GetMusicLabel() const { return m_musicLabel; }
    const aulo::EmitterHandle& GetMusic() const { return m_music; }
    const aulo::EmitterHandle& GetAmbience() const { return m_ambience; }
    aulo::AuloSoundPackXML& GetSoundPack() { return m_soundPack; }
    aulo::ReverbHQ& GetReverb(int index) { return index == 1 ? m_reverb1 : m_reverb2; }

private:
    struct PluginData {
        SoundPlugin* plugin;
        std::string name;
    };
    struct DelayedSound {
        float delay;
        std::string eventLabel;
    };

    std::vector<PluginData>::iterator _FindPluginData(SoundPlugin* plugin);

    aulo::ReverbHQ m_reverb1;
    aulo::ReverbHQ m_reverb2;
    aulo::AuloSoundPackXML m_soundPack;
    std::map<int32_t, aulo::DataHandle> m_loadedSounds;
    std::vector<PluginData> m_pluginArray;
    aulo::EmitterHandle m_ambience;
    aulo::EmitterHandle m_music;
    std::string m_musicLabel;
    std::vector<DelayedSound> m_delayedSounds;

public:
    // The facade; game code calls it directly for the listener and for the
    // emitters it holds.
    aulo::AuloEngine* m_engine = nullptr;
};
