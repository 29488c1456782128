#pragma once

#include <cstdint>

#include "aulo/engine/DataHandle.h"
#include "aulo/engine/EmitterHandle.h"

namespace aulo {

class AuloThread;
class CustomDSP;
class MinibusDataGeneratorInterface;
struct DataSourceParams;
struct Emitter3DParams;
struct EmitterParams;
struct GroupParams;
struct PriorityBankParams;

// The audio engine's single entry point, a process-wide singleton. Every
// operation forwards to the internals and answers its failure value (-1,
// false, an invalid handle, or nothing) without any effect when there are no
// internals or a handle has the invalid id.
//
// Factory numbers, fixed by Initialize: streams 0 memory buffer, 1 C file;
// decoders 0 raw, 1 WAV, 2 Vorbis, 3 Musepack SV8, 4 native (empty entries
// until they are built), 5 empty for good. A load through an empty entry fails.
class AuloEngine {
public:
    static constexpr int kStreamMemoryBuffer = 0;
    static constexpr int kStreamCFile = 1;
    static constexpr int kDecoderRaw = 0;
    static constexpr int kDecoderMSWav = 1;
    static constexpr int kDecoderStbVorbis = 2;
    static constexpr int kDecoderMPC8 = 3;
    static constexpr int kDecoderNative = 4;
    static constexpr int kDecoderNone = 5;
    // Routing changes from the game fade over this time.
    static constexpr float kRoutingFadeSeconds = 0.05f;

    static AuloEngine* GetAuloEngine();
    static void DestroyAuloEngine();
    // The facade when one exists (never creates it).
    static AuloEngine* GetInstance();

    // In manual-tick mode Initialize starts no thread: tests call the ticks
    // themselves. Set it before Initialize.
    static void SetManualTicks(bool manual);

    // Makes the file system, registers the factories and, unless ticks are
    // manual, makes the output driver and starts the two update threads; a
    // second call does nothing.
    void Initialize();
    bool IsInitialized() const { return mInitialized; }
    bool HasEmitterThread() const { return mEmitterThread != nullptr; }
    bool HasSourceThread() const { return mSourceThread != nullptr; }

    // The threads' callbacks (`engine` is the facade).
    static void UpdateEmitters(void* engine, void* unused);
    static void UpdateSources(void* engine, void* unused);

    int AddPriorityBank(const PriorityBankParams& params);
    bool SetPriorityBank(int bank, const PriorityBankParams& params);
    int GetPriorityBankId(const char* label);

    DataHandle LoadDataSource(const DataSourceParams& params);
    int GetDataSourceUserId(const DataHandle& data);
    bool IsDataSourceValid(const DataHandle& data);

    EmitterHandle CreateEmitter(const DataHandle& data, const EmitterParams& params);
    void SetGain(const EmitterHandle& emitter, float gain);
    void Play(const EmitterHandle& emitter);
    void PlayWithFade(const EmitterHandle& emitter, float fadeInSeconds);
    void Stop(const EmitterHandle& emitter, float fadeOutSeconds);
    bool IsPlaying(const EmitterHandle& emitter);
    // Moves an emitter's interactive music to the state of that name, heard
    // at once rather than after the output already queued. False when the
    // emitter plays no such music, or when the state it is headed for (its
    // newest request, else its current state) has no rule to that state. An
    // emitter not started yet keeps the name and starts in that state.
    bool RequestMusicState(const EmitterHandle& emitter, const char* state);

    int AddGroup(const GroupParams& params);
    bool SetGroup(int group, const GroupParams& params);
    int GetGroupId(const char* name);
    void SetGroupGain(const char* name, float gain, float fadeSeconds);
    void SetRoutingVolume(const char* sourceBus, const char* destinationBus, int mode, float dry, float wet);

    void SetPosition(const EmitterHandle& emitter, float x, float y, float z);
    void SetVelocity(const EmitterHandle& emitter, float x, float y, float z);
    void Set3DEmitterParameters(const EmitterHandle& emitter, const Emitter3DParams& params);
    void Set3DEmitterParameteri(const EmitterHandle& emitter, int type, int value);
    void SetListenerPosition(float x, float y, float z);
    void SetListenerVelocity(float x, float y, float z);
    void SetListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY, float upZ);
    void Set3DGeneralParameterf(int type, float value);
    void Set3DGeneralParameteri(int type, int value);

    bool SetBusDSP(const char* bus, CustomDSP* dsp);
    bool RemoveBusDSP(const char* bus);
    bool AttachDataGeneratorToBus(MinibusDataGeneratorInterface* generator, const char* bus);
    void DetachDataGenerator(MinibusDataGeneratorInterface* generator);

private:
    AuloEngine();
    ~AuloEngine();
    AuloEngine(const AuloEngine&) = delete;
    AuloEngine& operator=(const AuloEngine&) = delete;

    AuloThread* mEmitterThread = nullptr;
    AuloThread* mSourceThread = nullptr;
    double mPreviousEmitterTick = 0.0;
    bool mInitialized = false;
};

}  // namespace aulo
