/*
 * Loads preset banks made by the Python fixture script, intact and damaged ones, and checks which
 * presets come out and what the reverb does with them. The cases go from the bank alone (counts,
 * lookups by name, clamped parameters) up to the whole reverb, where a selected preset is applied.
 * Coefficients follow a preset when a block is processed, so the tests call Process before they
 * read them. The banks are shared by the whole program, while the file system is taken down after
 * each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ReverbFixtures.h"
#include "aulo/engine/ReverbHQ.h"
#include "aulo/engine/ReverbHQC.h"
#include "aulo/engine/ReverbHQPresetBank.h"
#include "aulo/io/FileSystemInterface.h"
#include "zktest/ConsoleCapture.h"

namespace {

using aulotest::BankFixtures;

class ReverbBankTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so a machine without python3 gets
    // this one message instead of a string of failed loads.
    void SetUp() override { ASSERT_TRUE(BankFixtures().Has("aulo_pack.fxb")) << "python3 made no banks"; }
    void TearDown() override { aulo::DestroyFileSystem(); }

    static std::string Bank(const char* name) { return BankFixtures() / name; }
};

TEST_F(ReverbBankTest, BanksLoadWholeOrNotAtAll)
{
    struct Case {
        const char* file;
        bool loads;
        uint32_t count;
    };
    const Case cases[] = {
        {"aulo_pack.fxb", true, 3},
        {"version-0.fxb", true, 3},
        {"empty.fxb", true, 0},
        {"long-name.fxb", true, 1},
        // The count is capped by what the file holds.
        {"huge-count.fxb", true, 3},
        {"cut-program.fxb", true, 1},
        {"no-programs.fxb", true, 0},
        {"out-of-range.fxb", true, 1},
        // A damaged program empties the whole bank.
        {"second-plugin.fxb", false, 0},
        {"second-version.fxb", false, 0},
        {"second-count.fxb", false, 0},
        {"bad-tag.fxb", false, 0},
        {"short-header.fxb", false, 0},
        {"bad-magic.fxb", false, 0},
        {"version-3.fxb", false, 0},
        {"missing.fxb", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        aulo::ReverbHQPresetBank bank;
        // Each case starts from a bank that already holds three presets, so a count of 0 after a
        // failed load shows that the old presets were dropped too, not merely that none were
        // added.
        ASSERT_TRUE(bank.loadBank(Bank("aulo_pack.fxb").c_str()));
        zktest::ConsoleCapture console;
        EXPECT_EQ(bank.loadBank(Bank(c.file).c_str()), c.loads);
        EXPECT_EQ(bank.GetCount(), c.count);
        EXPECT_EQ(bank.GetPresets() != nullptr, c.count > 0);
    }
}

TEST_F(ReverbBankTest, PresetsAreFoundWithoutRegardToCase)
{
    aulo::ReverbHQPresetBank bank;
    ASSERT_TRUE(bank.loadBank(Bank("aulo_pack.fxb").c_str()));
    aulo::ReverbHQPreset preset;
    ASSERT_TRUE(bank.FindPreset("OUTSIDE", &preset));
    EXPECT_STREQ(preset.name, "Outside");
    EXPECT_NEAR(preset.decayTime, 1.6f, 1e-5f);
    EXPECT_NEAR(preset.reflectionsDelay, 0.02f, 1e-6f);
    EXPECT_NEAR(preset.lateDelay, 0.03f, 1e-6f);
    EXPECT_NEAR(preset.hfReference, 5000.0f, 0.01f);
    EXPECT_NEAR(preset.wetGain, 0.35f, 1e-6f);
    ASSERT_TRUE(bank.FindPreset("outside LIGHT", &preset));
    EXPECT_STREQ(preset.name, "Outside light");
    EXPECT_NEAR(preset.decayTime, 0.8f, 1e-5f);

    // The preset written with no fields equals the default one, name aside.
    ASSERT_TRUE(bank.FindPreset("default", &preset));
    const aulo::ReverbHQPreset defaults;
    const auto read = preset.FadedValues();
    const auto expected = defaults.FadedValues();
    // The tolerance is relative, so a field whose default is 0 has to match exactly.
    for (size_t i = 0; i < std::size(read); ++i) {
        EXPECT_NEAR(read[i], expected[i], expected[i] * 1e-5f) << "field " << i;
    }
    EXPECT_EQ(preset.decayHFLimit, 1);

    // An unknown name gives the default preset.
    preset.density = 0.25f;
    // Spoils the preset first, so the checks below show that a failed search overwrites it rather
    // than leaving it alone.
    std::strcpy(preset.name, "x");
    EXPECT_FALSE(bank.FindPreset("Inside", &preset));
    EXPECT_EQ(preset.density, 1.0f);
    EXPECT_STREQ(preset.name, "");
    EXPECT_FALSE(bank.FindPreset(nullptr, &preset));
}

TEST_F(ReverbBankTest, AFullLengthNameKeepsItsTerminator)
{
    aulo::ReverbHQPresetBank bank;
    ASSERT_TRUE(bank.loadBank(Bank("long-name.fxb").c_str()));
    const char* name = bank.GetPresets()[0].name;
    // 28 characters put the last one at index 27 and the terminator at index 28.
    EXPECT_EQ(std::strlen(name), 28u);
    EXPECT_EQ(name[27], 'Z');
    aulo::ReverbHQPreset preset;
    EXPECT_TRUE(bank.FindPreset("aaaaaaaaaaaaaaaaaaaaaaaaaaaz", &preset));
    EXPECT_NEAR(preset.decayTime, 3.0f, 1e-5f);
}

TEST_F(ReverbBankTest, ParametersOutsideTheirRangeAreClamped)
{
    aulo::ReverbHQPresetBank bank;
    ASSERT_TRUE(bank.loadBank(Bank("out-of-range.fxb").c_str()));
    const aulo::ReverbHQPreset& p = bank.GetPresets()[0];
    // -2 and NaN become 0, huge values 1.
    EXPECT_EQ(p.density, 0.0f);
    EXPECT_EQ(p.diffusion, 1.0f);
    EXPECT_EQ(p.gainHF, 0.0f);
    // The 1 that a huge value is clamped to is the stored parameter, not the field: here it reads
    // as 24000, and as 0.1 for the two delays.
    EXPECT_EQ(p.hfReference, 24000.0f);
    EXPECT_EQ(p.decayTime, 0.0f);
    EXPECT_EQ(p.decayHFRatio, 0.0f);
    EXPECT_EQ(p.decayHFLimit, 1);
    EXPECT_EQ(p.gain, 1.0f);
    EXPECT_EQ(p.reflectionsGain, 0.0f);
    EXPECT_EQ(p.reflectionsDelay, 0.1f);
    EXPECT_EQ(p.lateDelay, 0.1f);
    EXPECT_EQ(p.wetGain, 0.0f);

    // The coefficients of such a preset stay defined (the sanitizer run
    // watches the conversions), and a loud block stays finite.
    aulo::ReverbHQC core;
    ASSERT_TRUE(core.Init(44100.0f, 2, 0));
    core.ApplyPreset(p, 0.0f);
    int32_t block[2 * 256];
    for (int i = 0; i < 256; ++i) {
        block[2 * i] = block[2 * i + 1] = (i & 1) ? INT32_MAX : INT32_MIN;
    }
    // Input and output are the same buffer, so this also runs the core in place.
    core.Process(block, block, 256);
    EXPECT_GE(core.GetCoefficients().densityGainQ14, 0);
}

TEST_F(ReverbBankTest, SelectingAPresetAppliesItOrTheDefault)
{
    aulo::ReverbHQ reverb;
    ASSERT_TRUE(reverb.Init(44100.0f, 2, 0));
    ASSERT_TRUE(reverb.LoadBank(Bank("aulo_pack.fxb").c_str()));
    const int32_t silence[2] = {};
    int32_t out[2];

    EXPECT_TRUE(reverb.SelectPreset("outside", 0.0f));
    // One frame is enough to bring the new coefficients in; 0.02 x 44100 gives 882.
    reverb.Process(silence, out, 1);
    EXPECT_EQ(reverb.GetCore()->GetCoefficients().reflectionsDelay, 882);  // 0.02 s

    // False means that the name was not found, yet the default preset is applied: 0.007 x 44100 =
    // 308.7, cut to 308.
    EXPECT_FALSE(reverb.SelectPreset("Cathedral", 0.0f));
    reverb.Process(silence, out, 1);
    EXPECT_EQ(reverb.GetCore()->GetCoefficients().reflectionsDelay, 308);  // the default 0.007 s

    // A bank that fails leaves the bank empty; the reverb keeps its preset.
    zktest::ConsoleCapture console;
    EXPECT_FALSE(reverb.LoadBank(Bank("second-plugin.fxb").c_str()));
    EXPECT_EQ(reverb.GetCore()->GetBank().GetCount(), 0u);
    EXPECT_FALSE(reverb.SelectPreset("outside", 0.0f));
}

}  // namespace
