// Which installed face draws a device font that neither the data folder nor
// the system's font folder holds under its own name.
#include <gtest/gtest.h>

#include <string>

#include "Game/Flash/MenuStringManager.h"
#include "Modules/SWF/MyHostInterface.h"
#include "swfcore/core/HostInterface.h"
#include "zktest/TempFolder.h"

namespace {

struct FaceCase {
    const char* face;
    bool bold;
    bool italic;
    const char* file;
};

// The faces the sample movies and common movies name, and the DejaVu file of
// fonts-dejavu-core or -extra (which scripts/install-deps.sh installs) that
// stands in for each.
constexpr FaceCase kFaces[] = {
    {"Sans", false, false, "DejaVuSans.ttf"},
    {"Sans", true, false, "DejaVuSans-Bold.ttf"},
    {"_sans", false, true, "DejaVuSans-Oblique.ttf"},
    {"Franklin Gothic Demi Italic", true, true, "DejaVuSans-BoldOblique.ttf"},
    {"Verdana", false, false, "DejaVuSans.ttf"},
    {"_serif", false, false, "DejaVuSerif.ttf"},
    {"Times New Roman", true, true, "DejaVuSerif-BoldItalic.ttf"},
    {"Courier New", true, false, "DejaVuSansMono-Bold.ttf"},
    {"_typewriter", false, false, "DejaVuSansMono.ttf"},
    {"", false, false, "DejaVuSans.ttf"},
};

TEST(HostFontTest, MenuFacesAreDrawnWithAnInstalledDejaVuFace)
{
    const std::string folder = MyHostInterface::GetSystemFontDirectory();
    MenuStringManager::GetInstance()->SetLanguage("EN");
    MyHostInterface host;
    for (const FaceCase& c : kFaces) {
        SCOPED_TRACE(std::string(c.face) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        swfcore::FontDescription font;
        font.name = c.face;
        font.bold = c.bold;
        font.italic = c.italic;
        swfcore::FontFileInfo found;
        ASSERT_TRUE(host.findFontFile(font, found));
        EXPECT_EQ(std::string(found.path.c_str()), folder + c.file);
    }
    MenuStringManager::DestroyInstance();
}

// A folder with only some faces: the asked style, else the family's plain
// face, else the plain sans face; nothing when that is missing too.
TEST(HostFontTest, AMissingStyleFallsBackToAFaceThatIsThere)
{
    zktest::TempFolder fonts("fonts");
    const std::string folder = fonts.Path() + "/";
    EXPECT_EQ(MyHostInterface::InstalledFace(folder, "Sans", true, false), "");
    fonts.Write("DejaVuSans.ttf", "font");
    EXPECT_EQ(MyHostInterface::InstalledFace(folder, "Sans", true, false), folder + "DejaVuSans.ttf");
    EXPECT_EQ(MyHostInterface::InstalledFace(folder, "Georgia", false, true), folder + "DejaVuSans.ttf");
    fonts.Write("DejaVuSerif.ttf", "font");
    EXPECT_EQ(MyHostInterface::InstalledFace(folder, "Georgia", false, true), folder + "DejaVuSerif.ttf");
    fonts.Write("DejaVuSerif-Italic.ttf", "font");
    EXPECT_EQ(MyHostInterface::InstalledFace(folder, "Georgia", false, true), folder + "DejaVuSerif-Italic.ttf");
}

}  // namespace
