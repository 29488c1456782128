#pragma once

// One of the game's own interface movies, written from the movie description
// into the test's temporary folder by the movie writer and played by the
// Flash player in process, without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "GameTestDevice.h"
#include "MovieScreenPoint.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/IDevice.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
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

// The kit's movies written into `folder`; true when the writer succeeded.
inline bool WriteMovies(const std::string& folder)
{
    const zktest::CommandOutcome outcome = zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" +
                                                              UI_MOVIES_DESCRIPTION + "' '" + folder + "' 2>&1");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    return outcome.exitCode == 0;
}

// The game's UI host on a windowless device, playing kit movies written into
// the working folder (the data directory the host reads names from), each
// loaded by name and its first frame run, as the game's loading does. The
// host goes with it, right after the status bar that binds its clips, as at
// the game's end.
class HostedMovies {
public:
    HostedMovies(const std::string& folder, std::initializer_list<const char*> movies) : m_movies(movies)
    {
        if (zkf::EventManager::GetInstance() == nullptr) {
            m_events = std::make_unique<zkf::EventManager>();
        }
        written = WriteMovies(folder);
        Load();
    }
    ~HostedMovies()
    {
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        m_device = nullptr;
    }
    HostedMovies(const HostedMovies&) = delete;
    HostedMovies& operator=(const HostedMovies&) = delete;

    // The host started again and the movies loaded afresh, as a new race
    // finds them.
    void Reload()
    {
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        Load();
    }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    // The clip of a loaded movie (invalid when either is missing).
    static swfcore::CharacterHandle Clip(const char* movie, const char* path)
    {
        return Flash()->GetCharacterHandle(movie, path);
    }
    // The frame a clip stands on, -1 without the clip.
    static int Frame(const char* movie, const char* path)
    {
        swfcore::CharacterHandle clip = Clip(movie, path);
        return clip.isValid() ? clip.getCurrentFrame() : -1;
    }
    // A member of a clip as text ("text", "htmlText", "label"...).
    static std::string Member(const char* movie, const char* path, const char* member)
    {
        swfcore::ASValue value;
        Clip(movie, path).getMember(value, swfcore::String(member));
        swfcore::String scratch;
        return value.toString(scratch).c_str();
    }
    // Sets a member of the movie's root, where its script reads its answers.
    static void SetRootMember(const char* movie, const char* member, const swfcore::ASValue& value)
    {
        CFlashFX* fx = Flash()->GetMovie(movie);
        ASSERT_NE(fx, nullptr) << movie;
        fx->getRootHandle().setMember(swfcore::String(member), value);
    }

    // A press and release at the centre of a clip of `movie` through the
    // movie's cursor, a frame of the host each step. From a corner of the
    // stage first: the cursor may still rest on the clip a tap before left.
    static void TapClip(const char* movie, const char* clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Clip(movie, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (int step = 0; step < 4; ++step) {
            const bool away = step == 0;
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = away ? 1.0f : (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = away ? 1.0f : (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = step == 2;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(movie), cursor.x, cursor.y);
            Flash()->GetMovie(movie)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }

    bool written = false;
    // The windowless device the host plays on: one device (and one GPU
    // debugger) per process.
    const boost::intrusive_ptr<tessel::IDevice>& Device() const { return m_device; }

private:
    void Load()
    {
        if (!m_device) {
            m_device = GameTestDevice::Make(nullptr);
        }
        Flash()->Init(m_device, nullptr);
        for (const char* movie : m_movies) {
            EXPECT_NE(Flash()->LoadMovie(movie, 1, 0), nullptr) << movie;
        }
        Flash()->Update(0);
    }

    std::vector<const char*> m_movies;
    std::unique_ptr<zkf::EventManager> m_events;
    boost::intrusive_ptr<tessel::IDevice> m_device;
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
