#pragma once

// What the interface movies' tests share: a host for the player, the
// player's library around it, the description's movies written once per
// test process, and one movie loaded in the player with its first frame run.

#include <cstdint>
#include <string>
#include <vector>

#include "swfcore/core/HostInterface.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"

namespace movie_fixture {

// Keeps what the scripts trace and, apart, the player's own messages; files
// are read by the default opener, every font is one Debian face (the one the
// sample data holds under the movies' font name).
class Host : public swfcore::HostInterface {
public:
    bool findFontFile(const swfcore::FontDescription& font, swfcore::FontFileInfo& out) override;
    int print(int level, const char* text) override;

    std::string traces;
    std::string messages;
};

// The player's library around one host, set up before any player object.
class LibraryScope {
public:
    explicit LibraryScope(Host& host);
    ~LibraryScope();
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
};

// Every movie of the description with its layout index. They are written on
// first use into one temporary folder that lives as long as the test
// process, since no test changes them; each view checks they were written.
class Movies {
public:
    Movies();

    std::string path(const char* name) const;
    bool built = false;

private:
    const std::string& mFolder;
};

// One movie loaded in the player (`FX`, a RenderFX or a FlashFX) with its
// first frame run; the player and its library go with the object.
template <class FX = swfcore::RenderFX>
class LoadedMovie {
public:
    // A movie of the description, from the shared folder.
    explicit LoadedMovie(const char* name) { load(name); }
    ~LoadedMovie() { fx.unload(); }
    LoadedMovie(const LoadedMovie&) = delete;
    LoadedMovie& operator=(const LoadedMovie&) = delete;

    swfcore::CharacterHandle find(const char* path) { return fx.findCharacterHandle(path, root); }

    swfcore::ASValue invoke(swfcore::CharacterHandle clip, const char* name,
                            const std::vector<swfcore::ASValue>& arguments)
    {
        swfcore::ASValue result;
        clip.invokeMethod(result, name, arguments.data(), int32_t(arguments.size()));
        return result;
    }

    // `count` frames of the movie.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            fx.update(kFrameMilliseconds);
        }
    }

    // One cursor step at a stage point, then a frame.
    void cursor(float x, float y, bool pressed)
    {
        typename FX::CursorInput input;
        input.x = x;
        input.y = y;
        input.pressed = pressed;
        fx.updateCursor(input, 0);
        fx.update(kFrameMilliseconds);
    }

    // A press and release at a point of the clip, from its left edge (0..1)
    // and its vertical middle.
    void pressAndRelease(swfcore::CharacterHandle clip, float across)
    {
        swfcore::Rect bounds;
        clip.getWorldBounds(bounds);
        const float x = bounds.xMin + (bounds.xMax - bounds.xMin) * across, y = (bounds.yMin + bounds.yMax) / 2.0f;
        cursor(x, y, false);
        cursor(x, y, true);
        cursor(x, y, false);
    }

    Host host;
    LibraryScope library{host};
    FX fx;
    swfcore::CharacterHandle root;
    bool loaded = false;

protected:
    // Nothing loaded yet: for a fixture that sets the player up first.
    LoadedMovie() = default;

    // A movie of the description, from the shared folder.
    bool load(const char* name)
    {
        const Movies movies;
        return loadFile(movies.built ? movies.path(name) : std::string());
    }

    // Any movie file.
    bool loadFile(const std::string& path)
    {
        loaded = !path.empty() && fx.load(path.c_str());
        fx.update(0);
        root = fx.getRootHandle();
        return loaded;
    }

private:
    static constexpr int kFrameMilliseconds = 33;
};

}  // namespace movie_fixture
