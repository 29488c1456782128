/*
 * Runs the engine with its own emitter, source and output threads and checks a played file,
 * handles used from two game threads, and repeated teardown. WriteTone makes a WAV file, LoadFile
 * turns it into a data handle, and emitters created from that handle play it. Manual ticks must be
 * off before Initialize so that the engine starts its threads. As those threads work on their own,
 * results are awaited with a time limit and not expected right after a call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "EmitterFixtures.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DriverMMSystem.h"
#include "aulo/engine/PriorityBank.h"
#include "aulo/engine/PriorityBankManager.h"
#include "aulo/engine/PriorityBankParams.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zktest/WaitUntil.h"

namespace {

using zktest::WaitUntil;

class EmitterThreadTest : public ::testing::Test {
protected:
    // The flag is static and other tests turn it on, so it is set here and not assumed.
    void SetUp() override { aulo::AuloEngine::SetManualTicks(false); }
    // Two tests destroy the engine themselves, so this call must also work when there is none
    // left; it is needed when an assertion ends a test early.
    void TearDown() override { aulo::AuloEngine::DestroyAuloEngine(); }

    // A 16-bit WAV file of `frames` frames of a full-scale sine.
    std::string WriteTone(const char* name, int frames, int channels, double hertz)
    {
        // Samples are interleaved, and each channel of a frame gets the same value.
        std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
        for (int i = 0; i < frames; ++i) {
            const auto value = static_cast<int16_t>(std::lround(32767.0 * std::sin(2.0 * M_PI * hertz * i / 44100.0)));
            for (int c = 0; c < channels; ++c) {
                samples[static_cast<size_t>(i) * channels + c] = value;
            }
        }
        const std::vector<uint8_t> bytes = emittertest::EngineFixture::Wav(samples, channels, 44100);
        const std::string path = mFolder / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anyone opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    aulo::DataHandle LoadFile(aulo::AuloEngine& engine, const std::string& path)
    {
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamCFile;
        params.streamArgument = const_cast<char*>(path.c_str());
        params.decoderType = aulo::AuloEngine::kDecoderMSWav;
        return engine.LoadDataSource(params);
    }

    zktest::TempFolder mFolder{"aulo_emitters"};
};

// A file played by an emitter reaches the device through the engine's own
// threads, in about real time: one second of a 441 Hz tone at half gain.
TEST_F(EmitterThreadTest, AnEmitterPlaysAFileIntoTheDiskDevice)
{
    const std::string capture = mFolder / "capture.raw";
    zktest::ScopedEnv audio("SDL_AUDIODRIVER", "disk");
    zktest::ScopedEnv file("SDL_DISKAUDIOFILE", capture.c_str());
    zktest::ScopedEnv delay("SDL_DISKAUDIODELAY", "23");
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    engine->Initialize();
    ASSERT_TRUE(engine->HasEmitterThread());
    // The cast is unchecked and relies on the engine having made a DriverMMSystem; GetRefills is
    // needed from it below.
    auto* driver = static_cast<aulo::DriverMMSystem*>(aulo::AuloEngineInternal::GetInstance()->GetDriver());
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(driver->IsInitialized());

    aulo::EmitterParams params;
    params.gain = 0.5f;
    // The data handle is a temporary, so no handle of the test keeps the source while the emitter
    // plays.
    aulo::EmitterHandle emitter =
        engine->CreateEmitter(LoadFile(*engine, WriteTone("tone.wav", 44100, 2, 441.0)), params);
    ASSERT_TRUE(emitter.IsValid());
    engine->Play(emitter);
    EXPECT_TRUE(WaitUntil([&] { return !engine->IsPlaying(emitter); }, 20.0));
    // The last blocks are still in the device's ring until it has cycled.
    const uint64_t mixed = driver->GetRefills();
    EXPECT_TRUE(WaitUntil([&] { return driver->GetRefills() > mixed + 4; }, 10.0));
    // The handle is let go before the engine, and the engine before the capture is read, so that
    // the device has closed the file.
    emitter = aulo::EmitterHandle();
    aulo::AuloEngine::DestroyAuloEngine();

    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t samples = bytes.size() / 2;
    // One second of stereo is 88200 samples.
    ASSERT_GT(samples, 44100u * 2) << "about a second or more was written";
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes.data());
    int peak = 0;
    int crossings = 0;
    // Looks at one channel, each sample against the one a frame before it.
    for (size_t i = 2; i < samples; i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        crossings += (pcm[i - 2] < 0) != (pcm[i] < 0) ? 1 : 0;
    }
    EXPECT_NEAR(peak, 16383, 2) << "half of full scale";
    EXPECT_NEAR(crossings, 882, 2) << "the whole second, once";
}

// Two game threads start, stop and drop emitters of one small stealing bank
// while the emitter, source and output threads run. Once every handle is
// gone, every emitter is deleted and no bank still lists one.
TEST_F(EmitterThreadTest, GameThreadsPlayStopAndReleaseWhileTheEngineRuns)
{
    zktest::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    engine->Initialize();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    // 2205 frames last 50 ms, so emitters also end by themselves while the game threads start and
    // stop others.
    const aulo::DataHandle data = LoadFile(*engine, WriteTone("short.wav", 2205, 1, 1000.0));
    aulo::PriorityBankParams params;
    params.label = "crowded";
    // Each game thread holds up to 6 emitters, so a limit of 3 keeps both banks stealing. The
    // inner bank is made from the same params and keeps this limit.
    params.maxPlaybacks = 3;
    params.behaviour = aulo::PriorityBank::kStealOldest;
    const int parent = engine->AddPriorityBank(params);
    params.label = "inner";
    params.parent = parent;
    params.behaviour = aulo::PriorityBank::kStealLowestPriorityOrOldest;
    const int inner = engine->AddPriorityBank(params);
    ASSERT_GT(inner, 0);

    std::atomic<int> created{0};
    // A handle object serves one thread at a time: each game thread has its
    // own copy, made here.
    const aulo::DataHandle copies[2] = {data, data};
    auto game = [&](int seed) {
        const aulo::DataHandle& source = copies[seed - 1];
        std::vector<aulo::EmitterHandle> held;
        for (int i = 0; i < 300; ++i) {
            aulo::EmitterParams emitterParams;
            // One emitter in three goes straight to the parent. The seed shifts the turns: i = 2
            // for the first thread, i = 1 for the second.
            emitterParams.priorityBankId = (i + seed) % 3 == 0 ? parent : inner;
            emitterParams.priority = (i * 7 + seed) % 5;
            emitterParams.position[0] = static_cast<float>(i % 11);
            aulo::EmitterHandle emitter = engine->CreateEmitter(source, emitterParams);
            created += emitter.IsValid() ? 1 : 0;
            engine->Play(emitter);
            // The new emitter is not in the list yet, so this fades out the one from an earlier
            // turn, which may have ended or been stolen already.
            if (i % 4 == 1 && !held.empty()) {
                engine->Stop(held.back(), 0.01f);
            }
            if (i % 5 == 2) {
                engine->SetPosition(emitter, 1.0f, 2.0f, 3.0f);
                engine->PlayWithFade(emitter, 0.02f);
            }
            held.push_back(emitter);
            // Drops the oldest handle without stopping its emitter, so a release can meet one that
            // is still playing.
            if (held.size() > 6) {
                held.erase(held.begin());
            }
            if (i % 25 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
    std::thread first(game, 1);
    std::thread second(game, 2);
    // The held handles are local to the threads, so after both joins none of them is left.
    first.join();
    second.join();
    // Creating an emitter succeeds even when the bank is full: 2 threads times 300 turns.
    EXPECT_EQ(created.load(), 600);
    // The engine's threads do the deleting, so the count reaches 0 some time after the last handle
    // has gone.
    EXPECT_TRUE(WaitUntil([&] { return internal->CountEmitters() == 0; }, 20.0)) << internal->CountEmitters();
    aulo::PriorityBankManager* banks = internal->GetPriorityBankManager();
    for (int bank = 0; bank < banks->GetBankCount(); ++bank) {
        EXPECT_EQ(banks->GetBank(bank)->GetCount(), 0) << bank;
    }
}

// Teardown with emitters playing stops the threads, deletes the emitters
// with their driver sources and closes the device, every time.
TEST_F(EmitterThreadTest, TheEngineComesAndGoesWithEmittersPlaying)
{
    zktest::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    const std::string tone = WriteTone("tone.wav", 4410, 2, 500.0);
    for (int round = 0; round < 50; ++round) {
        aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
        engine->Initialize();
        const aulo::DataHandle data = LoadFile(*engine, tone);
        for (int i = 0; i < 4; ++i) {
            aulo::EmitterParams params;
            // Emitters 0 and 2 loop and are still playing at teardown; 1 and 3 would end after
            // their 100 ms.
            params.loop = i % 2 == 0;
            const aulo::EmitterHandle emitter = engine->CreateEmitter(data, params);
            ASSERT_TRUE(emitter.IsValid()) << round;
            engine->Play(emitter);
        }
        // Every tenth round gives the threads 20 ms to get going; the others tear down at once,
        // perhaps before an emitter was first updated.
        if (round % 10 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The data handle is still in scope here and is released after the engine has gone, so a
        // handle must be able to outlive it.
        aulo::AuloEngine::DestroyAuloEngine();
        EXPECT_EQ(aulo::AuloEngineInternal::GetInstance(), nullptr);
    }
}

}  // namespace
