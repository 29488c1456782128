// What the Flash host's benchmarks share: the run's folder with the
// interface movies written from tools/ui/movies.json, the standard streams
// put away while the set-up prints, and the frame on a GL window begun,
// checked and ended the same way on every side.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <boost/intrusive_ptr.hpp>

#include "Game/tests/GameTestDevice.h"
#include "UiMovies.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "tessel/IDevice.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"

#include "EngineThreadStateScope.h"

namespace zkbench {

// Both standard streams pointed at /dev/null while it lives; what was
// written before is flushed first, so that the benchmark's own report is
// untouched.
class QuietStreams {
public:
    QuietStreams()
    {
        flushAll();
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0) {
            return;
        }
        mOut = dup(STDOUT_FILENO);
        mErr = dup(STDERR_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStreams()
    {
        flushAll();
        if (mOut >= 0) {
            dup2(mOut, STDOUT_FILENO);
            close(mOut);
        }
        if (mErr >= 0) {
            dup2(mErr, STDERR_FILENO);
            close(mErr);
        }
    }
    QuietStreams(const QuietStreams&) = delete;
    QuietStreams& operator=(const QuietStreams&) = delete;

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    int mOut = -1;
    int mErr = -1;
};

// The run's folder with the interface movies, gone after it; with
// `withFaceAndEffects`, also the movies' font and the player's effect file,
// which drawing them needs. `program` names the folder and the lines that
// say what could not be written.
struct FlashMovieFolder {
    FlashMovieFolder(const std::string& program, bool withFaceAndEffects)
        : path(std::filesystem::temp_directory_path() / (program + "_" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
        std::string error;
        if (!uimovies::build_all(UI_MOVIES_DESCRIPTION, path.string(), error)) {
            std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
            return;
        }
        if (withFaceAndEffects && !writeFaceAndEffects(program)) {
            return;
        }
        written = true;
    }
    ~FlashMovieFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    FlashMovieFolder(const FlashMovieFolder&) = delete;
    FlashMovieFolder& operator=(const FlashMovieFolder&) = delete;
    std::filesystem::path path;
    bool written = false;

private:
    bool writeFaceAndEffects(const std::string& program)
    {
        static constexpr const char* kFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
        static constexpr const char* kFontName = "Franklin Gothic Demi Italic.ttf";
        // The movies' text face, as the sample data has it: Debian's DejaVu
        // under the game font's name.
        std::error_code copied;
        std::filesystem::copy_file(kFontSource, path / kFontName, copied);
        if (copied) {
            std::fprintf(stderr, "%s: cannot copy %s\n", program.c_str(), kFontSource);
            return false;
        }
        const std::vector<uint8_t> effects =
            bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)));
        std::ofstream(path / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(effects.data()), std::streamsize(effects.size()));
        return true;
    }
};

// The framework's globals and the game's device without a window, for one
// benchmark run; made in the working folder the device's file system is to
// read from. Close takes the device and the globals down, and the engine's
// per-thread state the device left on the thread goes with the object, so
// that the other files of the program run as they would in a process of
// their own.
class HeadlessBenchDevice {
public:
    // `program` stands for the process's name; it must outlive the device.
    explicit HeadlessBenchDevice(char* program) : mArgv{program, nullptr}
    {
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(1, mArgv);
        mDevice = GameTestDevice::Make(nullptr);
    }
    ~HeadlessBenchDevice() { Close(); }
    HeadlessBenchDevice(const HeadlessBenchDevice&) = delete;
    HeadlessBenchDevice& operator=(const HeadlessBenchDevice&) = delete;

    // What uses the device goes first.
    void Close()
    {
        mDevice = nullptr;
        mGlobals.reset();
    }
    const boost::intrusive_ptr<tessel::IDevice>& device() const { return mDevice; }

private:
    char* mArgv[2];
    // Made before the device and gone after it: it sees the thread as it was.
    EngineThreadStateScope mThreadState;
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    boost::intrusive_ptr<tessel::IDevice> mDevice;
};

// Begins a frame cleared to black.
inline void beginFlashFrame(tessel::video::IVideoDriver* driver)
{
    driver->beginScene();
    driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
    driver->clearBuffers(3);
}

// Ends the frame's GL work: the pending batch drawn, the commands sent and
// one pixel read back.
inline void finishFlashFrame(tessel::video::IVideoDriver* driver)
{
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    tessel::u8 pixel[4] = {};
    driver->readPixelsChecked(tessel::core::recti(0, 0, 1, 1), tessel::video::EPF_R8G8B8A8, 0, pixel, 0, 0, false);
    benchmark::DoNotOptimize(pixel);
    driver->endScene();
}

// Ends a frame begun with beginFlashFrame and says whether what was drawn
// left anything but the clear colour in the `width` x `height` window: a
// player that draws nothing would make a benchmark measure an empty frame.
inline bool endFlashFrameDrewSomething(tessel::video::IVideoDriver* driver, int width, int height)
{
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    std::vector<tessel::u8> pixels(size_t(width) * height * 4);
    const bool read = driver->readPixelsChecked(tessel::core::recti(0, 0, width, height), tessel::video::EPF_R8G8B8A8,
                                                0, pixels.data(), 0, 0, false);
    driver->endScene();
    size_t drawn = 0;
    for (size_t i = 0; read && i < pixels.size(); i += 4) {
        drawn += pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0 ? 1 : 0;
    }
    return drawn > 0;
}

}  // namespace zkbench
