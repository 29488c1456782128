#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Modules/aulo/SoundArchiveName.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(AULO_SMOKE_PROGRAM) && defined(AULO_TOOLS_DIR)

namespace {

// The sample sound package played through the game's sound manager, the
// whole engine and SDL's disk driver; sox measures the capture.
class AuloSmokeProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            zktest::RunProgram({"python3", AULO_TOOLS_DIR "/sound_package.py", mFolder / "data", kSoundArchiveName},
                               mFolder.Path()),
            0);
    }

    // Runs the program with `arguments`; the capture's path.
    std::string Capture(const std::string& arguments)
    {
        const std::string capture = mFolder / "capture.raw";
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + capture +
                               "' SDL_DISKAUDIODELAY=23 '" AULO_SMOKE_PROGRAM "' --pack '" + (mFolder / "data") + "' " +
                               arguments + " 2>&1");
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return capture;
    }

    // sox's maximum amplitude (0..1) of `seconds` of the capture from `from`
    // on (the rest of it for 0); -1 when sox says nothing.
    static double MaximumAmplitude(const std::string& capture, double from, double seconds)
    {
        std::string trim = " trim " + std::to_string(from);
        if (seconds > 0.0) {
            trim += " " + std::to_string(seconds);
        }
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("sox -t raw -r 44100 -e signed -b 16 -c 2 '" + capture + "' -n" + trim + " stat 2>&1");
        const std::string key = "Maximum amplitude:";
        const size_t at = outcome.output.find(key);
        return at == std::string::npos ? -1.0 : std::atof(outcome.output.c_str() + at + key.size());
    }

    zktest::TempFolder mFolder{"aulo-smoke"};
};

TEST_F(AuloSmokeProgramTest, TheCoinSoundStartsHalfASecondIn)
{
    const std::string capture = Capture("--play ev_sfx_collect_coin@0.5 --seconds 1.5");
    EXPECT_EQ(MaximumAmplitude(capture, 0.0, 0.45), 0.0) << "silence before the cue";
    EXPECT_GT(MaximumAmplitude(capture, 0.5, 0.3), 0.1) << "the tone after it";
}

TEST_F(AuloSmokeProgramTest, WithSoundOffTheWholeCaptureIsSilent)
{
    const std::string capture = Capture("--play ev_sfx_collect_coin@0.5 --seconds 1.5 --sound-off");
    EXPECT_EQ(MaximumAmplitude(capture, 0.0, 0.0), 0.0);
    EXPECT_EQ(MaximumAmplitude(capture, 1.0, 0.0), 0.0) << "more than a second was written";
}

}  // namespace

#endif
