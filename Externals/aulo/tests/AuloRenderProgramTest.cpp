#include <gtest/gtest.h>

#include <algorithm>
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
    // Makes `name` with sox's synthesiser: 16-bit stereo at `rate`.
    void Synth(const std::string& name, int rate, const std::vector<std::string>& what)
    {
        std::vector<std::string> arguments = {"sox", "-n", "-r", std::to_string(rate), "-c",
                                              "2",   "-b", "16", mFolder / name,       "synth"};
        arguments.insert(arguments.end(), what.begin(), what.end());
        ASSERT_EQ(zktest::RunProgram(arguments, mFolder.Path()), 0) << name;
    }

    int Render(const std::vector<std::string>& inputs)
    {
        std::vector<std::string> arguments = {AULO_RENDER_PROGRAM, mFolder / "out.wav"};
        for (const std::string& input : inputs) {
            arguments.push_back(input.find(".wav") != std::string::npos ? mFolder / input : input);
        }
        return zktest::RunProgram(arguments, mFolder.Path());
    }

    zktest::TempFolder mFolder{"aulo_render"};
};

TEST_F(AuloRenderProgramTest, TwoSourcesMixAsSoxMixesThem)
{
    Synth("a.wav", 44100, {"0.5", "sine", "440", "vol", "0.4"});
    Synth("b.wav", 44100, {"0.5", "sine", "660", "vol", "0.3"});
    ASSERT_EQ(Render({"a.wav", "0.5", "b.wav", "1"}), 0);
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
    for (size_t i = 0; i < square.size() - 132 * 2; ++i) {
        ASSERT_EQ(mixed[i] < 0, square[i] < 0) << "no wrap at sample " << i;
    }
}

TEST_F(AuloRenderProgramTest, HalfRateSourcesKeepTheirFrequency)
{
    Synth("low.wav", 22050, {"1", "sine", "441", "vol", "0.5"});
    ASSERT_EQ(Render({"low.wav", "1"}), 0);
    const std::vector<int16_t> mixed = Samples(mFolder, "out.wav");
    ASSERT_GE(mixed.size(), 44100u * 2);
    int crossings = 0;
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
}

}  // namespace
