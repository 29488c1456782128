#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <vector>

#include "MixerFixtures.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/EmitterObj.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/TrackParams.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace emittertest {

// One call that reached a driver source or the driver: a 3D type or an
// environment type with its first three values.
struct Sent {
    int source;
    int type;
    float values[3];
};

// A mixer voice that notes every 3D value it is sent.
class RecordingSource : public aulo::DriverCallbackSourceInterface {
public:
    RecordingSource(int id, std::vector<Sent>* log) : DriverCallbackSourceInterface(id), mLog(log) {}
    void Set3DParameter(int type, const float* data) override
    {
        Sent sent{GetId(), type, {data[0], type >= 7 ? data[1] : 0.0f, type >= 7 ? data[2] : 0.0f}};
        mLog->push_back(sent);
        DriverCallbackSourceInterface::Set3DParameter(type, data);
    }

private:
    std::vector<Sent>* mLog;
};

// The mixer with no device, noting what the engine sends it.
class RecordingDriver : public mixertest::ManualDriver {
public:
    aulo::DriverSourceInterface* CreateDriverSource() override
    {
        return IsInitialized() ? new RecordingSource(mNextId++, &sourceLog) : nullptr;
    }
    void DestroyDriverSource(aulo::DriverSourceInterface* source) override
    {
        if (auto* voice = dynamic_cast<aulo::DriverCallbackSourceInterface*>(source)) {
            if (aulo::MiniBusManager* mixer = aulo::MiniBusManager::GetInstance()) {
                mixer->DetachDataGenerator(voice);
            }
        }
        delete source;
    }
    void SetDriverParameter(int type, const void* data) override
    {
        Sent sent{0, type, {}};
        std::memcpy(sent.values, data, type == 4 || type == 5 || type == 6 ? 12 : 4);
        environmentLog.push_back(sent);
        ManualDriver::SetDriverParameter(type, data);
    }

    std::vector<Sent> sourceLog;
    std::vector<Sent> environmentLog;

private:
    int mNextId = 1;
};

// An engine in manual-tick mode on the recording driver, with helpers to
// load sources from memory and to tick the emitters and the mixer together.
class EngineFixture {
public:
    static constexpr int kBlockFrames = 1024;
    static constexpr float kTick = 1024.0f / 44100.0f;

    EngineFixture()
    {
        aulo::AuloEngine::SetManualTicks(true);
        engine = aulo::AuloEngine::GetAuloEngine();
        engine->Initialize();
        internal = aulo::AuloEngineInternal::GetInstance();
        driver.Init(nullptr);
        internal->SetDriver(&driver);
    }
    ~EngineFixture()
    {
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        driver.Shutdown();
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    // Raw 16-bit PCM, kept here (the cursor lends it to the ring).
    aulo::DataHandle LoadRaw(const std::vector<int16_t>& samples, int channels, int rate = 44100)
    {
        mTracks.emplace_back();
        aulo::TrackParams& format = mTracks.back();
        format.channels = channels;
        format.sampleRate = rate;
        format.bitsPerSample = 16;
        format.frames = static_cast<int32_t>(samples.size()) / channels;
        mSamples.push_back(samples);
        return Load(mSamples.back().data(), static_cast<int32_t>(samples.size() * 2), aulo::AuloEngine::kDecoderRaw,
                    &format, 0);
    }

    // The same samples as a WAV file in memory (decoded buffer by buffer).
    aulo::DataHandle LoadWav(const std::vector<int16_t>& samples, int channels, int rate = 44100, int flags = 0)
    {
        mFiles.push_back(Wav(samples, channels, rate));
        return Load(mFiles.back().data(), static_cast<int32_t>(mFiles.back().size()), aulo::AuloEngine::kDecoderMSWav,
                    nullptr, flags);
    }

    aulo::DataHandle Load(const void* data, int32_t size, int decoder, void* argument, int flags)
    {
        mDescs.emplace_back();
        mDescs.back().data = data;
        mDescs.back().size = size;
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
        params.streamArgument = &mDescs.back();
        params.decoderType = decoder;
        params.decoderArgument = argument;
        params.loadingFlags = flags;
        return engine->LoadDataSource(params);
    }

    static std::vector<uint8_t> Wav(const std::vector<int16_t>& samples, int channels, int rate)
    {
        std::vector<uint8_t> out;
        auto put = [&out](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                out.push_back(static_cast<uint8_t>(value >> (8 * i)));
            }
        };
        const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        put(36 + dataBytes, 4);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(16, 4);
        put(1, 2);
        put(static_cast<uint32_t>(channels), 2);
        put(static_cast<uint32_t>(rate), 4);
        put(static_cast<uint32_t>(rate * channels * 2), 4);
        put(static_cast<uint32_t>(channels * 2), 2);
        put(16, 2);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        put(dataBytes, 4);
        for (int16_t sample : samples) {
            put(static_cast<uint16_t>(sample), 2);
        }
        return out;
    }

    // One emitter tick and one mixed block; answers the block.
    std::vector<int16_t> Tick(float dt = kTick)
    {
        internal->UpdateEmitters(dt);
        std::vector<int16_t> block(kBlockFrames * 2);
        driver.FillBuffer(block.data(), kBlockFrames);
        return block;
    }

    // Runs `inspect` on the emitter under the emitter lock; false when the
    // handle resolves to nothing.
    bool Inspect(const aulo::EmitterHandle& handle, const std::function<void(aulo::EmitterObj&)>& inspect)
    {
        internal->LockEmittersForReading();
        auto* emitter = static_cast<aulo::EmitterObj*>(internal->FindEmitterObj(handle));
        if (emitter) {
            inspect(*emitter);
        }
        internal->UnlockEmitters();
        return emitter != nullptr;
    }

    aulo::AuloEngine* engine = nullptr;
    aulo::AuloEngineInternal* internal = nullptr;
    RecordingDriver driver;

private:
    std::list<aulo::TrackParams> mTracks;
    std::list<std::vector<int16_t>> mSamples;
    std::list<std::vector<uint8_t>> mFiles;
    std::list<aulo::MemoryBufferDesc> mDescs;
};

// `frames` frames of `channels` samples holding `value`.
inline std::vector<int16_t> Level(int frames, int channels, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(frames) * channels, value);
}

}  // namespace emittertest
