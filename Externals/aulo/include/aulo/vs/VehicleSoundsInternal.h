#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/engine/MinibusDataGenerator3DPlugin.h"
#include "aulo/vs/VSAudioSegment.h"

namespace aulo::vs {

class VSEvent;
class VSLayer;
class VSStream;

// The engine-sound plug-in of one vehicle: what its package's selected
// configuration holds (segments, layers, envelopes, events and the
// configuration's settings).
class VehicleSoundsInternal : public MinibusDataGenerator3DPlugin {
public:
    static constexpr int32_t kMaxPath = 255;
    static constexpr int32_t kMaxConfigurationName = 31;

    VehicleSoundsInternal();
    ~VehicleSoundsInternal() override;

    // Renders nothing until the plug-in plays its layers and events.
    void GetData(int32_t* buffer, int frames, int sampleRate) override;

    // Keeps the configuration name the reader selects; false when it is
    // longer than 31 characters.
    bool SetConfigurationName(const char* name);
    // The mixer's block duration in seconds, which turns the wobble rate
    // into a phase step per block.
    void SetMixerPeriodSeconds(double seconds) { mMixerPeriodSeconds = seconds; }

    // Opens the package and builds the selected configuration; the buffer
    // hints go to every sound. False (and no package kept) for a package
    // that is refused.
    bool ParseSoundPackage(const char* path, int32_t bufferCount = 0, int32_t bufferBytes = 0);

    VSStream* GetStream() const { return mStream; }
    const RecordList<VSAudioSegment>& GetSegments() const { return mSegments; }
    const RecordList<VSLayer*>& GetLayers() const { return mLayers; }
    const RecordList<VSEvent*>& GetEvents() const { return mEvents; }
    int32_t GetSelectedId() const { return mSelectedId; }
    int32_t GetMinRpm() const { return mMinRpm; }
    int32_t GetMaxRpm() const { return mMaxRpm; }
    float GetLoadDecay() const { return mLoadDecay; }
    // RPM change per second that counts as full load.
    float GetLoadResponse() const { return mLoadResponse; }
    bool HasTurbo() const { return mHasTurbo; }
    bool HasStartup() const { return mHasStartup; }
    float GetWobbleRate() const { return mWobbleRate; }
    float GetWobbleDepth() const { return mWobbleDepth; }
    double GetWobblePhaseStep() const { return mWobblePhaseStep; }
    float GetVolume() const { return mVolume; }

private:
    class PackageReader;

    void Clear();

    char mConfigurationName[kMaxConfigurationName + 1] = {};
    VSStream* mStream = nullptr;
    RecordList<VSAudioSegment> mSegments;
    int32_t mSelectedId = -1;
    int32_t mMinRpm = 0;
    int32_t mMaxRpm = 0;
    int32_t mIdleGear = 0;
    int32_t mFirstGear = 1;
    float mLoadDecay = 0.0f;
    float mLoadResponse = 1400.0f;
    bool mHasTurbo = false;
    bool mHasStartup = false;
    float mWobbleRate = 0.0f;
    float mWobbleDepth = 0.0f;
    double mWobblePhaseStep = 0.0;
    float mVolume = 1.0f;
    double mMixerPeriodSeconds = 1024.0 / 44100.0;
    // The start-up event stands first.
    RecordList<VSLayer*> mLayers;
    RecordList<VSEvent*> mEvents;
};

}  // namespace aulo::vs
