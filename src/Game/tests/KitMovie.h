#pragma once

// One of the game's own interface movies, written from the movie description
// into the test's temporary folder by the movie writer and played by the
// Flash player in process, without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GameTestDevice.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/IDevice.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace kitmovie {

// Keeps the player's messages; every font is a Debian face, and without a
// window there is no glyph maker for device fonts, which is no fault of the
// movie.
class Host : public swfcore::HostInterface {
public:
    bool findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out) override
    {
        out.path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
        return true;
    }
    int print(int level, const char* text) override
    {
        if (level != swfcore::kLogTrace && std::strstr(text, "missing glyph") == nullptr) {
            messages += text;
        }
        return int(std::strlen(text));
    }
    std::string messages;
};

// Starts the player for the movie's lifetime; a player someone else started
// is used as it is.
class LibraryScope {
public:
    explicit LibraryScope(Host& host)
    {
        if (swfcore::get_library_context() == nullptr) {
            swfcore::init_library(&host);
            m_owns = true;
        }
    }
    ~LibraryScope()
    {
        if (m_owns) {
            swfcore::shutdown_library();
        }
    }
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;

private:
    bool m_owns = false;
};

class KitMovie {
public:
    explicit KitMovie(const char* movie)
    {
        const int written =
            zktest::RunProgram({UI_MOVIES_PROGRAM, UI_MOVIES_DESCRIPTION, m_folder.Path()}, m_folder.Path());
        EXPECT_EQ(written, 0);
        loaded = written == 0 && fx.load((m_folder / movie).c_str());
        EXPECT_TRUE(loaded) << movie;
        fx.update(0);
        root = fx.getRootHandle();
    }
    ~KitMovie() { fx.unload(); }
    KitMovie(const KitMovie&) = delete;
    KitMovie& operator=(const KitMovie&) = delete;

    swfcore::CharacterHandle Find(const char* path) { return fx.findCharacterHandle(path, root); }
    // Frames of the movie's rate (30 per second).
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            fx.update(33);
        }
    }

    Host host;
    LibraryScope library{host};
    swfcore::RenderFX fx;
    swfcore::CharacterHandle root;
    bool loaded = false;

private:
    zktest::TempFolder m_folder{"kit_movie"};
};

// Writes the movie description `json` as `stem`.json in the test's folder
// and builds `stem`.swf from it there; the builder's exit code.
inline int BuildMovie(const zktest::TempFolder& folder, const std::string& stem, const char* json)
{
    std::ofstream(folder / (stem + ".json")) << json;
    return zktest::RunProgram({SWF_BUILD_PROGRAM, stem + ".json", stem + ".swf"}, folder.Path());
}

// The framework's globals and the game's device without a window, working
// in the test's folder from Open to Close: the engine's file system, and so
// the UI host, reads the movies from the working folder.
struct HeadlessDevice {
    void Open(const std::filesystem::path& folder)
    {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        device = GameTestDevice::Make(nullptr);
    }
    // What uses the device goes first.
    void Close()
    {
        device = nullptr;
        globals.reset();
        if (!previous.empty()) {
            std::filesystem::current_path(previous);
        }
    }

    std::filesystem::path previous;
    char name[16] = "zkgame";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    boost::intrusive_ptr<tessel::IDevice> device;
};

}  // namespace kitmovie
