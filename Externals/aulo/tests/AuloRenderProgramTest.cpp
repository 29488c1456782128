/*
 * Runs the render program on sounds that sox generates and judges the samples of the out.wav it
 * writes. Synth makes the inputs in the test's own folder, Render or Play runs the program on
 * them, and Samples reads the result back as interleaved 16-bit values. The tests then compare
 * with a mix made by sox, or measure what can be worked out beforehand, such as level, frequency
 * or the delay between the channels. Each run writes out.wav again, so a result has to be read
 * before the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// The samples of a sound file, converted to raw 16-bit by sox.
std::vector<int16_t> Samples(const zktest::TempFolder& folder, const std::string& name)
{
    const std::string raw = folder / (name + ".raw");
    // Raw output has no header, so encoding and width are spelled out here. A failed conversion
    // gives an empty vector, which is why the tests check the size before they index.
    if (zktest::RunProgram({"sox", folder / name, "-t", "raw", "-e", "signed", "-b", "16", raw}, folder.Path()) != 0) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

class AuloRenderProgramTest : public ::testing::Test {
protected:
    // Makes `name` with sox's synthesiser: 16-bit, `channels` channels at
    // `rate`.
    void Synth(const std::string& name, int rate, const std::vector<std::string>& what, int channels = 2)
    {
        // With -n sox takes no input file; the options after it describe the output. `what` starts
        // with the length in seconds, the waveform and, for tones, the frequency, and may go on
        // with effects such as vol.
        std::vector<std::string> arguments = {
            "sox", "-n",           "-r",   std::to_string(rate), "-c", std::to_string(channels), "-b",
            "16",  mFolder / name, "synth"};
        arguments.insert(arguments.end(), what.begin(), what.end());
        ASSERT_EQ(zktest::RunProgram(arguments, mFolder.Path()), 0) << name;
    }

    // `options` (--env and --3d settings) go before the output name.
    int Render(const std::vector<std::string>& inputs, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments = {AULO_RENDER_PROGRAM};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(mFolder / "out.wav");
        for (const std::string& input : inputs) {
            // Inputs mix file names and gains. Only a string containing .wav gets the folder in
            // front; a gain such as 0.5 is passed on as it is.
            arguments.push_back(input.find(".wav") != std::string::npos ? mFolder / input : input);
        }
        return zktest::RunProgram(arguments, mFolder.Path());
    }

    // The whole engine: each input FILE[:options] is played by an emitter.
    int Play(const std::vector<std::string>& inputs, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments = {AULO_RENDER_PROGRAM};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("--play");
        arguments.push_back(mFolder / "out.wav");
        for (const std::string& input : inputs) {
            // The options are part of the string, so a.wav:gain=0.5 becomes the folder's path
            // followed by that whole text.
            arguments.push_back(mFolder / input);
        }
        return zktest::RunProgram(arguments, mFolder.Path());
    }

    // googletest builds a new fixture object for each test, so files of the same name in different
    // tests don't meet.
    zktest::TempFolder mFolder{"aulo_render"};
};

TEST_F(AuloRenderProgramTest, TwoSourcesMixAsSoxMixesThem)
{
    Synth("a.wav", 44100, {"0.5", "sine", "440", "vol", "0.4"});
    Synth("b.wav", 44100, {"0.5", "sine", "660", "vol", "0.3"});
    ASSERT_EQ(Render({"a.wav", "0.5", "b.wav", "1"}), 0);
    // -D turns off dither, which would add noise to the reference. Giving -v for each input also
    // keeps sox from scaling the inputs down by their number, as it otherwise does with -m.
    ASSERT_EQ(zktest::RunProgram({"sox", "-D", "-m", "-v", "0.5", mFolder / "a.wav", "-v", "1", mFolder / "b.wav",
                                  mFolder / "reference.wav"},
                                 mFolder.Path()),
              0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    const std::vector<int16_t> reference = Samples(mFolder, "reference.wav");
    ASSERT_EQ(reference.size(), 22050u * 2);
    ASSERT_GE(mixed.size(), reference.size());
    // Past the first ramp and before the end fade.
    int worst = 0;
    // 132 frames are about 3 ms at 44100 Hz; the factor 2 turns frames into samples.
    for (size_t i = 132 * 2; i < reference.size() - 132 * 2; ++i) {
        worst = std::max(worst, std::abs(mixed[i] - reference[i]));
    }
    EXPECT_LE(worst, 1);
}

TEST_F(AuloRenderProgramTest, FullScaleSumsSaturateWithoutWrapping)
{
    Synth("square.wav", 44100, {"0.2", "square", "100"});
    ASSERT_EQ(Render({"square.wav", "1", "square.wav", "1"}), 0);
    const std::vector<int16_t> square = Samples(mFolder, "square.wav");
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    ASSERT_GE(mixed.size(), square.size());
    EXPECT_EQ(*std::max_element(mixed.begin(), mixed.end()), 32767);
    EXPECT_EQ(*std::min_element(mixed.begin(), mixed.end()), -32768);
    // A sum that wrapped around would come out with the opposite sign, which this loop would
    // notice. The end fade is left out.
    for (size_t i = 0; i < square.size() - 132 * 2; ++i) {
        ASSERT_EQ(mixed[i] < 0, square[i] < 0) << "no wrap at sample " << i;
    }
}

TEST_F(AuloRenderProgramTest, HalfRateSourcesKeepTheirFrequency)
{
    // At 22050 Hz the source has half the output rate. Played without conversion it would last
    // half a second and sound at 882 Hz.
    Synth("low.wav", 22050, {"1", "sine", "441", "vol", "0.5"});
    ASSERT_EQ(Render({"low.wav", "1"}), 0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    ASSERT_GE(mixed.size(), 44100u * 2);
    int crossings = 0;
    // Steps of 2 stay in the left channel, comparing each frame with the one before.
    for (size_t i = 2; i < 44100 * 2; i += 2) {
        crossings += (mixed[i - 2] < 0) != (mixed[i] < 0) ? 1 : 0;
    }
    // 441 cycles a second cross zero 882 times.
    EXPECT_NEAR(crossings, 882, 2);
}

TEST_F(AuloRenderProgramTest, BadInputIsRefused)
{
    std::ofstream(mFolder / "bad.wav") << "not a sound";
    EXPECT_NE(Render({"bad.wav", "1"}), 0);
    EXPECT_NE(Render({"missing.wav"}), 0);
    Synth("tone.wav", 44100, {"0.1", "sine", "1000"}, 1);
    // The tone itself is valid, so each refusal comes from the malformed setting, and the status
    // must be exactly 2.
    for (const char* setting : {"x=1", "3=", "3=1,", "7=1,2,3,4,5,6,7", "3=1;"}) {
        EXPECT_EQ(Render({"tone.wav", "1"}, {"--env", setting}), 2) << setting;
    }
}

// One channel (0 left, 1 right) of interleaved stereo, as doubles.
std::vector<double> Channel(const std::vector<int16_t>& samples, int channel)
{
    std::vector<double> out;
    for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += 2) {
        // Doubles keep the later products and sums from overflowing: 32768 squared is already
        // 2^30.
        out.push_back(samples[i]);
    }
    return out;
}

// Root mean square of the samples from `from` up to but not including `to`. The range must not be
// empty and must lie inside the vector.
double Rms(const std::vector<double>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        sum += samples[i] * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// A mono 1 kHz tone ten units to the right of the default listener (at the
// origin, facing -z): the constant-power pan puts it all on the right.
TEST_F(AuloRenderProgramTest, AMonoSourceToTheRightIsOnlyInTheRightChannel)
{
    Synth("tone.wav", 44100, {"0.5", "sine", "1000", "vol", "0.5"}, 1);
    ASSERT_EQ(Render({"tone.wav", "1"}, {"--3d", "7=10,0,0"}), 0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    ASSERT_GE(mixed.size(), 22050u * 2);
    const std::vector<double> left = Channel(mixed, 0);
    const std::vector<double> right = Channel(mixed, 1);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 0.0);
    EXPECT_EQ(*std::min_element(left.begin(), left.end()), 0.0);
    // A sine at half scale peaks near 16384 and has an RMS near 11585, so this limit needs almost
    // the whole tone on the right.
    EXPECT_GT(Rms(right, 1000, 20000), 10000.0);
}

// With the spatialisation switch on, the far ear hears the source
// 0.555 ms x 44100 = 24 samples late. Measured on noise: a tone's
// cross-correlation repeats every period and cannot tell 24 from 24 - 44.
TEST_F(AuloRenderProgramTest, TheSpatialisedPathDelaysTheFarEar)
{
    Synth("noise.wav", 44100, {"0.5", "whitenoise", "vol", "0.5"}, 1);
    ASSERT_EQ(Render({"noise.wav", "1"}, {"--env", "3=1", "--3d", "7=10,0,0"}), 0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    ASSERT_GE(mixed.size(), 22050u * 2);
    const std::vector<double> left = Channel(mixed, 0);
    const std::vector<double> right = Channel(mixed, 1);
    int best = 0;
    double bestSum = -1.0;
    // A positive lag pairs a right sample with a later left one. With i from 200 to 19999 the
    // index into left runs from 140 to 20059, inside the 22050 frames checked above.
    for (int lag = -60; lag <= 60; ++lag) {
        double sum = 0.0;
        for (size_t i = 200; i < 20000; ++i) {
            sum += right[i] * left[static_cast<size_t>(static_cast<int>(i) + lag)];
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    EXPECT_EQ(best, 24) << "the left channel lags the right";
    EXPECT_GT(Rms(left, 1000, 20000), 1000.0);
}

// The linear distance model with reference 1 and maximum 11: at distance 10
// the gain is 1 - 9 / 10 = 0.1, 20 dB below the gain at the reference.
TEST_F(AuloRenderProgramTest, TheLinearModelIsTwentyDecibelsDownAtDistanceTen)
{
    Synth("tone.wav", 44100, {"0.5", "sine", "1000", "vol", "0.5"}, 1);
    double levels[2] = {};
    // Both positions are straight ahead, so the split between the channels is the same and cancels
    // in the ratio; one channel is enough.
    const char* positions[2] = {"7=0,0,-1", "7=0,0,-10"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Render({"tone.wav", "1"}, {"--env", "2=2", "--3d", "2=1", "--3d", "1=11", "--3d", positions[i]}), 0);
        const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
        ASSERT_GE(mixed.size(), 22050u * 2);
        levels[i] = Rms(Channel(mixed, 0), 1000, 20000);
    }
    const double db = 20.0 * std::log10(levels[1] / levels[0]);
    RecordProperty("attenuation_db", std::to_string(db));
    EXPECT_NEAR(db, -20.0, 0.1);
}

// A source 100 units ahead coming at 34.33 units a second towards a still
// listener: (34.33 x 100) / (343.3 x 100 - 34.33 x 100) + 1 = 1.111.
TEST_F(AuloRenderProgramTest, AnApproachingSourceSoundsHigher)
{
    Synth("tone.wav", 44100, {"1", "sine", "1000", "vol", "0.5"}, 1);
    ASSERT_EQ(Render({"tone.wav", "1"}, {"--3d", "7=0,0,-100", "--3d", "8=0,0,34.33"}), 0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    // Raised by 1.111, one second of sound lasts about 44100 / 1.111 = 39694 frames, so a full
    // 44100 can't be expected.
    ASSERT_GE(mixed.size(), 36000u * 2);
    const std::vector<double> right = Channel(mixed, 1);
    // Rising zero crossings over 0.75 s, past the first ramp.
    const size_t from = 1000;
    // 33075 frames are 0.75 s, and ending at 34075 stays below the 36000 checked above.
    const size_t to = from + 33075;
    int rising = 0;
    for (size_t i = from + 1; i < to; ++i) {
        rising += right[i - 1] < 0.0 && right[i] >= 0.0 ? 1 : 0;
    }
    const double frequency = rising / 0.75;
    RecordProperty("frequency_hz", std::to_string(frequency));
    // One crossing more or less moves the result by 1 / 0.75 = 1.33 Hz, so a tolerance of 0.003,
    // or 3 Hz, forgives two.
    EXPECT_NEAR(frequency / 1000.0, 1.111, 0.003);
}

// Rising zero crossings of one channel per second, from `from` over
// `seconds`.
double Frequency(const std::vector<int16_t>& mixed, int channel, size_t from, double seconds)
{
    const std::vector<double> samples = Channel(mixed, channel);
    // The count is divided by the full `seconds`, so the sound must cover the whole span; a
    // shorter one would read too low.
    const size_t to = from + static_cast<size_t>(seconds * 44100);
    int rising = 0;
    for (size_t i = from + 1; i < to && i < samples.size(); ++i) {
        rising += samples[i - 1] < 0.0 && samples[i] >= 0.0 ? 1 : 0;
    }
    return rising / seconds;
}

// Through data sources, emitters, their ticks and the mixer, sample for
// sample what sox makes of the same files.
TEST_F(AuloRenderProgramTest, PlayedEmittersMixAsSoxMixesThem)
{
    Synth("a.wav", 44100, {"0.6", "sine", "440", "vol", "0.4"});
    Synth("b.wav", 44100, {"0.6", "sine", "660", "vol", "0.3"});
    ASSERT_EQ(Play({"a.wav:gain=0.5", "b.wav:gain=1"}), 0);
    ASSERT_EQ(zktest::RunProgram({"sox", "-D", "-m", "-v", "0.5", mFolder / "a.wav", "-v", "1", mFolder / "b.wav",
                                  mFolder / "reference.wav"},
                                 mFolder.Path()),
              0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    const std::vector<int16_t> reference = Samples(mFolder, "reference.wav");
    // At 0.6 s the sound spans two joins between 250 ms buffers, at frames 11025 and 22050, both
    // inside the compared range.
    ASSERT_EQ(reference.size(), 26460u * 2);
    ASSERT_GE(mixed.size(), reference.size());
    // Past the first ramp and before the end fade; the 250 ms buffers of
    // the emitters join without a seam.
    int worst = 0;
    for (size_t i = 132 * 2; i < reference.size() - 132 * 2; ++i) {
        worst = std::max(worst, std::abs(mixed[i] - reference[i]));
    }
    EXPECT_LE(worst, 1);
}

TEST_F(AuloRenderProgramTest, PlayedEmittersArePlacedAndPitched)
{
    Synth("mono.wav", 44100, {"0.5", "sine", "1000", "vol", "0.5"}, 1);
    ASSERT_EQ(Play({"mono.wav:pos=5,0,0"}), 0);
    std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    ASSERT_GE(mixed.size(), 22050u * 2);
    EXPECT_LT(Rms(Channel(mixed, 0), 1000, 20000), 1.0) << "nothing on the left";
    EXPECT_GT(Rms(Channel(mixed, 1), 1000, 20000), 10000.0);

    Synth("tone.wav", 44100, {"1", "sine", "882", "vol", "0.5"});
    double frequencies[2] = {};
    const char* inputs[2] = {"tone.wav", "tone.wav:pitch=0.5"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Play({inputs[i]}), 0);
        mixed = Samples(mFolder, "out.wav");
        // Half the pitch takes twice as long: 88200 frames for one second of input.
        ASSERT_GE(mixed.size(), (i == 0 ? 44100u : 88200u) * 2) << inputs[i];
        frequencies[i] = Frequency(mixed, 0, 1000, 0.75);
    }
    EXPECT_NEAR(frequencies[0], 882.0, 3.0);
    EXPECT_NEAR(frequencies[1], 441.0, 3.0) << "half the pitch, half the frequency";
}

TEST_F(AuloRenderProgramTest, BadPlayInputsAreRefused)
{
    Synth("tone.wav", 44100, {"0.1", "sine", "1000"}, 1);
    for (const char* input : {"tone.wav:gain", "tone.wav:pos=1,2", "tone.wav:loud=1", "missing.wav"}) {
        EXPECT_NE(Play({input}), 0) << input;
    }
}

}  // namespace
