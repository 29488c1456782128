/*
 * Runs the harness program on short text scripts and checks the sound it writes. SetUp writes a
 * small car package into a temporary folder, and Run then writes a script there, starts the
 * program and returns the left channel of its WAV. The tests either measure pitch in those samples
 * with PeakFrequency or compare the samples directly to find when something begins or ends. Sample
 * positions and seconds are converted with one fixed rate throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VehiclePluginFixtures.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// Run skips the WAV header without reading it, so output at another rate would shift every time
// and frequency computed here.
constexpr double kVsRate = 44100.0;

// The strongest frequency between `low` and `high` Hz in `count` samples
// from `start`, under a Hann window zero-padded to 65536 points and refined
// by a parabola through the peak bin and its neighbours.
double PeakFrequency(const std::vector<int16_t>& samples, size_t start, size_t count, double low, double high)
{
    // Must be a power of two for the transform below. Bins are 44100 / 65536, about 0.67 Hz,
    // apart, and entries past `count` stay zero.
    constexpr size_t kPoints = 65536;
    std::vector<std::complex<double>> x(kPoints);
    for (size_t i = 0; i < count && start + i < samples.size(); ++i) {
        // Divides by count - 1, so `count` has to be at least 2.
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count - 1));
        x[i] = double(samples[start + i]) * window;
    }
    // In-place radix-2 transform.
    for (size_t i = 1, j = 0; i < kPoints; ++i) {
        // j follows i with its 16 bits reversed, adding one from the top bit downwards: i = 1, 2,
        // 3 gives j = 32768, 16384, 49152.
        size_t bit = kPoints >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Swaps each pair once; without the test the second visit would undo the first.
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    for (size_t length = 2; length <= kPoints; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * M_PI / double(length));
        for (size_t i = 0; i < kPoints; i += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = x[i + k];
                const std::complex<double> v = x[i + k + length / 2] * w;
                x[i + k] = u + v;
                x[i + k + length / 2] = u - v;
                w *= turn;
            }
        }
    }
    const double binHz = kVsRate / double(kPoints);
    // `low` must lie at least one bin above zero, because the refinement reads x[best - 1].
    size_t best = size_t(low / binHz);
    for (size_t k = best; k <= size_t(high / binHz); ++k) {
        if (std::abs(x[k]) > std::abs(x[best])) {
            best = k;
        }
    }
    // The small addend keeps the logarithm finite when a bin is zero.
    const double a = std::log(std::abs(x[best - 1]) + 1e-9);
    const double b = std::log(std::abs(x[best]) + 1e-9);
    const double c = std::log(std::abs(x[best + 1]) + 1e-9);
    // Vertex of the parabola, in bins from `best`: a = 1, b = 2, c = 1.5 gives 0.5 * -0.5 / -1.5,
    // about 0.17 towards c. A flat top would divide by zero, so it counts as centred.
    const double offset = (a - 2 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    return (double(best) + offset) * binHz;
}

class AuloVsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        aulotest::CarPackage package;
        package.layer = "saw";
        package.pitchFollows = true;
        package.layerCount = 3;
        mPackage = package.Write(mFolder);
    }

    // Runs the harness on the script; the left channel of what it wrote.
    std::vector<int16_t> Run(const std::string& script)
    {
        mFolder.Write("script.txt", script);
        const std::string out = mFolder / "out.wav";
        // EXPECT, since ASSERT needs a function returning void. After a failed run the code goes
        // on and returns whatever could be read, possibly nothing.
        EXPECT_EQ(zktest::RunProgram({AULO_VS_PROGRAM, "--package", mPackage, "--config", "Configuration0",
                                      "--rpm-script", "script.txt", "--out", out},
                                     mFolder.Path()),
                  0);
        std::ifstream in(out, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> left;
        // Samples start after a 44-byte header. Each stereo frame takes 4 bytes, of which the
        // first two are the left sample; an incomplete last frame is dropped.
        for (size_t at = 44; at + 4 <= bytes.size(); at += 4) {
            // Going through uint8_t stops a low byte of 0x80 or more from spreading its sign over
            // the high byte.
            left.push_back(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8));
        }
        return left;
    }

    zktest::TempFolder mFolder{"aulo-vs-program"};
    std::string mPackage;
};

TEST_F(AuloVsProgramTest, TheFundamentalFollowsTheRpmAndTheGearChangeStartsOnTime)
{
    // Second gear out of idle plays no gear change; third gear at 2 s does.
    const std::string ramp = "duration 5.3\nstart 0\nramp 0 5 1000 7000 0.03 2\n";
    const std::vector<int16_t> steady = Run(ramp);
    // 3412 is what the first ramp has reached by then, 1000 + 6000 * 2.01 / 5, and the slope stays
    // 1200 rpm per second, so the two scripts differ in gear alone.
    const std::vector<int16_t> shifted = Run(ramp + "ramp 2.01 5 3412 7000 0.03 3\n");
    ASSERT_GE(steady.size(), size_t(5.0 * kVsRate));
    // Every 50 ms, over the 100 ms around that time (long enough that the
    // window's own spread does not pull a 55 Hz peak).
    constexpr size_t kWindow = 4410;
    // Starting at 0.1 s keeps `start` positive: 4410 - 2205. Below 0.05 s the unsigned subtraction
    // would wrap.
    for (double t = 0.1; t < 4.9; t += 0.05) {
        const double rpm = 1000.0 + 6000.0 * t / 5.0;
        const double expected = rpm / 1000.0 * 55.0;
        const size_t start = size_t(t * kVsRate) - kWindow / 2;
        // At 2.5 s the rpm is 4000 and 220 Hz is expected. The search then runs from 132 to 330
        // Hz, which leaves out the octaves on either side.
        const double measured = PeakFrequency(steady, start, kWindow, expected * 0.6, expected * 1.5);
        EXPECT_NEAR(measured, expected, expected * 0.02) << "at " << t << " s";
    }
    size_t first = 0;
    // Identical outputs run to the end of the shorter one, beyond 2.06 s, and so fail the upper
    // bound.
    while (first < steady.size() && first < shifted.size() && steady[first] == shifted[first]) {
        ++first;
    }
    EXPECT_GE(first / kVsRate, 2.0);
    EXPECT_LT(first / kVsRate, 2.06) << "the gear-change sound starts with the shift";
}

TEST_F(AuloVsProgramTest, StopFadesOutWithinABlockThenSilence)
{
    const std::vector<int16_t> left = Run("duration 3\nstart 0\nramp 0 3 2000 2000 0.03 1\nstop 2.0\n");
    size_t last = left.size();
    while (last > 0 && left[last - 1] == 0) {
        --last;
    }
    // Also guarantees that `last` is not zero, which last - 1 below depends on.
    ASSERT_GT(last, size_t(1.9 * kVsRate));
    // Rounds down to a multiple of 1024. A last sound at index 89199 lies in the block from 89088,
    // the first to start after 2.0 s (88200), and gives a fade of 112 samples.
    const size_t blockStart = (last - 1) / 1024 * 1024;
    EXPECT_GE(blockStart / kVsRate, 2.0);
    EXPECT_LE(last - blockStart, 132u);
}

TEST_F(AuloVsProgramTest, AnApproachingCarIsPitchedUp)
{
    std::string script = "duration 2\nstart 0\n";
    for (int i = 0; i * 0.03 <= 2.0; ++i) {
        const double t = i * 0.03;
        // The position advances by 34.33 per second, the same figure as the speed at the end of
        // the line, and is still negative when the script ends.
        script += "inputs " + std::to_string(t) + " 2000 1 0 0 " + std::to_string(-100.0 + 34.33 * t) + " 0 0 34.33\n";
    }
    const std::vector<int16_t> left = Run(script);
    const double measured = PeakFrequency(left, size_t(1.0 * kVsRate), 8192, 80.0, 180.0);
    // 2000 rpm sounds at 110 Hz at rest. Approaching at a tenth of the speed of sound raises it by
    // 1 / (1 - 0.1) = 1.111, to about 122 Hz; the 2% tolerance is far too narrow to accept 110.
    EXPECT_NEAR(measured, 110.0 * 1.111, 110.0 * 1.111 * 0.02);
}

}  // namespace
