#include "MovieFixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "UiMovies.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "zktest/TempFolder.h"

namespace movie_fixture {

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";

// The description's movies as written once for the whole process; the
// folder goes with them at exit.
struct Written {
    Written() : folder("ui-movies")
    {
        built = uimovies::build_all_with_layouts(UI_MOVIES_DESCRIPTION, folder.Path(), error);
    }

    zktest::TempFolder folder;
    bool built = false;
    std::string error;
};

const Written& WrittenMovies()
{
    static const Written written;
    return written;
}

}  // namespace

bool Host::findFontFile(const swfcore::FontDescription&, swfcore::FontFileInfo& out)
{
    out.path = kFontFile;
    return true;
}

int Host::print(int level, const char* text)
{
    // Without a window the player has no glyph maker for device fonts, so
    // laying out any text reports its glyphs missing.
    if (level != swfcore::kLogTrace && std::strstr(text, "missing glyph") != nullptr) {
        return int(std::strlen(text));
    }
    (level == swfcore::kLogTrace ? traces : messages) += text;
    return int(std::strlen(text));
}

LibraryScope::LibraryScope(Host& host)
{
    swfcore::init_library(&host);
}

LibraryScope::~LibraryScope()
{
    swfcore::shutdown_library();
}

Movies::Movies() : mFolder(WrittenMovies().folder.Path())
{
    const Written& written = WrittenMovies();
    built = written.built;
    EXPECT_TRUE(built) << written.error;
}

std::string Movies::path(const char* name) const
{
    return mFolder + "/" + name;
}

}  // namespace movie_fixture
