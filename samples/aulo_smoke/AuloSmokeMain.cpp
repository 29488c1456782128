// aulo_smoke --pack DIR [--play LABEL@SECONDS ...] [--seconds S] [--sound-off]
// Starts the game's sound manager on the data directory DIR (the sound
// archive and the reverb bank as the sample-data tool writes them), plays
// each event LABEL once SECONDS of audio have gone out, and stops after S
// seconds of audio (2 by default). The times count the output driver's mixed
// buffers, not the wall clock: on a loaded machine or a slow device (SDL's
// disk driver writes at its own pace) a cue still never lands before its
// time in the output (it lands about a tenth of a second after it, behind
// the buffers already queued). Without an output device the times fall back
// to the wall clock.
// The output goes wherever SDL's audio driver sends it; with
// SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE names the capture (16-bit stereo at
// 44100 Hz) and SDL_DISKAUDIODELAY=23 paces it at about real time.
// --sound-off runs with the option "Sound_Enabled" off.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "GameOptions/GameOptionsRegistry.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DriverMMSystem.h"

namespace {

struct Cue {
    std::string label;
    double seconds;
};

int Usage()
{
    std::fprintf(stderr, "usage: aulo_smoke --pack DIR [--play LABEL@SECONDS ...] [--seconds S] [--sound-off]\n");
    return 2;
}

// "LABEL@SECONDS"; false for anything else.
bool ParseCue(const std::string& text, Cue* cue)
{
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) {
        return false;
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str() + at + 1, &end);
    if (end == text.c_str() + at + 1 || *end != '\0' || !(seconds >= 0.0)) {
        return false;
    }
    cue->label = text.substr(0, at);
    cue->seconds = seconds;
    return true;
}

using Clock = std::chrono::steady_clock;

// The time since the output opened, in seconds of audio the output thread
// has mixed (each refill is a whole buffer the device has already taken
// back, so at least that much has gone out); the wall clock since `opened`
// when there is no running output.
class OutputClock {
public:
    explicit OutputClock(Clock::time_point opened) : mOpened(opened)
    {
        aulo::AuloEngineInternal* engine = aulo::AuloEngineInternal::GetInstance();
        auto* driver = engine ? dynamic_cast<aulo::DriverMMSystem*>(engine->GetDriver()) : nullptr;
        const int rate = aulo::DriverCallbackInterface::GetMixRate();
        if (driver && driver->IsRunning() && rate > 0) {
            mDriver = driver;
            mSecondsPerRefill = static_cast<double>(driver->GetBufferSize() / kBytesPerFrame) / rate;
        }
    }

    // Sleeps in small steps until `seconds` of output have gone out. When the
    // output stops advancing for a long while it says so and goes on, so a
    // stuck device cannot hang the run.
    void WaitUntil(double seconds)
    {
        if (!mDriver) {
            std::this_thread::sleep_until(
                mOpened + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
            return;
        }
        uint64_t last = mDriver->GetRefills();
        Clock::time_point moved = Clock::now();
        while (static_cast<double>(mDriver->GetRefills()) * mSecondsPerRefill < seconds) {
            std::this_thread::sleep_for(kStep);
            const uint64_t now = mDriver->GetRefills();
            if (now != last) {
                last = now;
                moved = Clock::now();
            } else if (Clock::now() - moved > kStall) {
                std::fprintf(stderr, "aulo_smoke: the output stalled at %.3f s\n",
                             static_cast<double>(now) * mSecondsPerRefill);
                mDriver = nullptr;
                return;
            }
        }
    }

private:
    static constexpr int kBytesPerFrame = 4;  // 16-bit stereo
    static constexpr std::chrono::milliseconds kStep{2};
    static constexpr std::chrono::seconds kStall{10};

    Clock::time_point mOpened;
    aulo::DriverMMSystem* mDriver = nullptr;
    double mSecondsPerRefill = 0.0;
};

}  // namespace

int main(int argc, char** argv)
{
    std::string pack;
    std::vector<Cue> cues;
    double length = 2.0;
    bool soundOn = true;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--pack" && i + 1 < argc) {
            pack = argv[++i];
        } else if (word == "--play" && i + 1 < argc) {
            Cue cue;
            if (!ParseCue(argv[++i], &cue)) {
                return Usage();
            }
            cues.push_back(cue);
        } else if (word == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            length = std::strtod(argv[++i], &end);
            // A bounded run: at most ten minutes.
            if (*end != '\0' || !(length > 0.0 && length <= 600.0)) {
                return Usage();
            }
        } else if (word == "--sound-off") {
            soundOn = false;
        } else {
            return Usage();
        }
    }
    if (pack.empty()) {
        return Usage();
    }
    // With no application the manager finds its files in the working folder,
    // as the game does in its data directory.
    std::error_code error;
    std::filesystem::current_path(pack, error);
    if (error) {
        std::fprintf(stderr, "aulo_smoke: cannot enter %s: %s\n", pack.c_str(), error.message().c_str());
        return 1;
    }
    GameOptionsRegistry::GetInstance().AddBool("Sound_Enabled", soundOn);
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.seconds < b.seconds; });

    // The output opens as the manager starts.
    const Clock::time_point opened = Clock::now();
    AuloSoundManager* manager = AuloSoundManager::GetInstance();
    if (manager == nullptr) {
        std::fprintf(stderr, "aulo_smoke: no sound manager\n");
        return 1;
    }
    OutputClock output(opened);
    for (const Cue& cue : cues) {
        if (cue.seconds >= length) {
            break;
        }
        output.WaitUntil(cue.seconds);
        const bool started = manager->Play(cue.label.c_str()).IsValid();
        std::printf("aulo_smoke: %s at %.3f s: %s\n", cue.label.c_str(), cue.seconds, started ? "playing" : "nothing");
    }
    output.WaitUntil(length);
    AuloSoundManager::DestroyInstance();
    return 0;
}
