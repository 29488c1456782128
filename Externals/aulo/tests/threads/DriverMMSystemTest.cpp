/*
 * Runs the output driver on SDL's dummy and disk devices and checks its start, its shutdown and
 * the samples it delivers. SDL environment variables choose the device, so they are set before
 * CreateDriver is called. The driver refills its buffers on a thread of its own, and the tests
 * follow that thread through GetRefills with a time limit. A capture is read only after its driver
 * has been deleted.
 */
#include "aulo/engine/DriverMMSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "MixerFixtures.h"
#include "aulo/core/Memory.h"
#include "zktest/ConsoleCapture.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zktest/WaitUntil.h"

namespace {

using zktest::WaitUntil;

class DriverMMSystemTest : public ::testing::Test {
protected:
    // The bus manager is one instance for the process, so it is dropped after each test, once the
    // test has deleted its drivers.
    void TearDown() override { aulo::MiniBusManager::DestroyInstance(); }
};

TEST_F(DriverMMSystemTest, TheDeviceDecidesWhetherTheDriverRuns)
{
    struct Row {
        const char* audioDriver;
        bool runs;
        int buffers;
        int bufferSize;
    };
    // A missing device still yields a driver object with its 4 buffers counted, but the buffer
    // size stays 0.
    const Row rows[] = {{"dummy", true, 4, 4096}, {"no-such-driver", false, 4, 0}};
    for (const Row& row : rows) {
        zktest::ScopedEnv audio("SDL_AUDIODRIVER", row.audioDriver);
        zktest::ConsoleCapture console;
        aulo::DriverMMSystem* driver = aulo::CreateDriver();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->IsInitialized(), row.runs) << row.audioDriver;
        EXPECT_EQ(driver->GetBufferCount(), row.buffers) << row.audioDriver;
        EXPECT_EQ(driver->GetBufferSize(), row.bufferSize) << row.audioDriver;
        aulo::DriverSourceInterface* source = driver->CreateDriverSource();
        EXPECT_EQ(source != nullptr, row.runs) << row.audioDriver;
        // In the row without a device source is null, so this also requires that a null source is
        // accepted.
        driver->DestroyDriverSource(source);
        if (row.runs) {
            // More than 8 refills over 4 buffers means that the buffers are reused, not just
            // filled once at the start.
            EXPECT_TRUE(WaitUntil([&] { return driver->GetRefills() > 8; }, 10.0)) << "the output thread refills";
        } else {
            EXPECT_TRUE(console.Has("No available audio device")) << console.text;
            // Eight samples are 4 stereo frames. The mark 7 shows that FillBuffer leaves the
            // memory untouched, not even clearing it, when there is no device.
            std::vector<int16_t> out(8, 7);
            driver->FillBuffer(out.data(), 4);
            EXPECT_EQ(out, std::vector<int16_t>(8, 7));
        }
        aulo::Delete(driver);
    }
}

TEST_F(DriverMMSystemTest, ShuttingDownTwiceClosesTheDeviceOnce)
{
    zktest::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    aulo::DriverMMSystem* driver = aulo::CreateDriver();
    ASSERT_TRUE(driver->IsInitialized());
    driver->Shutdown();
    EXPECT_FALSE(driver->IsInitialized());
    EXPECT_FALSE(driver->IsRunning());
    driver->Shutdown();
    // The one device of the process is free again.
    aulo::DriverMMSystem* next = aulo::CreateDriver();
    EXPECT_TRUE(next->IsInitialized());
    aulo::Delete(next);
    aulo::Delete(driver);
}

TEST_F(DriverMMSystemTest, TheDiskDeviceCapturesTheMixedTone)
{
    zktest::TempFolder folder("aulo_disk");
    const std::string capture = folder / "capture.raw";
    zktest::ScopedEnv audio("SDL_AUDIODRIVER", "disk");
    zktest::ScopedEnv file("SDL_DISKAUDIOFILE", capture.c_str());
    // A 4096-byte buffer holds 1024 stereo 16-bit frames, about 23 ms at 44100 Hz, so the capture
    // is written in about real time.
    zktest::ScopedEnv delay("SDL_DISKAUDIODELAY", "23");
    aulo::DriverMMSystem* driver = aulo::CreateDriver();
    ASSERT_TRUE(driver->IsInitialized());

    // One second of a 441 Hz tone at full scale, played at half gain.
    constexpr int kFrames = 44100;
    std::vector<int16_t> tone(kFrames * 2);
    for (int i = 0; i < kFrames; ++i) {
        const auto sample = static_cast<int16_t>(std::lround(32767.0 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0)));
        tone[static_cast<size_t>(i) * 2] = sample;
        tone[static_cast<size_t>(i) * 2 + 1] = sample;
    }
    auto* source = mixertest::MakeSource(*driver, 2, 44100, 16, 3);
    ASSERT_NE(source, nullptr);
    source->SetGain(0.5f);
    // The size is in bytes: two channels of two bytes make 4 per frame.
    source->QueueBuffer(tone.data(), kFrames * 4);
    EXPECT_TRUE(WaitUntil([&] { return source->GetState() == aulo::DriverSourceInterface::kStopped; }, 20.0));
    // The last blocks are still in the device's ring until it has cycled.
    const uint64_t mixed = driver->GetRefills();
    EXPECT_TRUE(WaitUntil([&] { return driver->GetRefills() > mixed + 4; }, 10.0));
    driver->DestroyDriverSource(source);
    aulo::Delete(driver);

    std::ifstream in(capture, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t samples = bytes.size() / 2;
    ASSERT_GT(samples, static_cast<size_t>(kFrames)) << "about a second or more was written";
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes.data());
    int peak = 0;
    int crossings = 0;
    // Steps over one channel only, comparing each sample with the same channel's sample one frame
    // earlier.
    for (size_t i = 2; i < samples; i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        crossings += (pcm[i - 2] < 0) != (pcm[i] < 0) ? 1 : 0;
    }
    // One period is exactly 100 samples, so the sine's top falls on a sample and the peak is 32767
    // / 2, not a value beside it.
    EXPECT_NEAR(peak, 16383, 2) << "half of full scale";
    // 441 cycles cross zero 882 times (the fades add none).
    EXPECT_NEAR(crossings, 882, 2);
}

}  // namespace
