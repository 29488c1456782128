#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#ifdef ZK_DEMO_PROGRAM

namespace {

// A binary PPM image as the demo writes it: RGB rows, top row first.
struct SCapture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;

    bool read(const std::string& bytes)
    {
        std::istringstream in(bytes);
        std::string magic;
        uint32_t maximum = 0;
        if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
            return false;
        }
        in.get();
        pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return pixels.size() == static_cast<size_t>(width) * height * 3;
    }
    // The pixel under normalised device coordinates (x, y).
    const uint8_t* at(float x, float y) const
    {
        const auto column = static_cast<uint32_t>((x + 1.0f) * 0.5f * static_cast<float>(width));
        const auto row = static_cast<uint32_t>((1.0f - y) * 0.5f * static_cast<float>(height));
        return reinterpret_cast<const uint8_t*>(pixels.data()) + (static_cast<size_t>(row) * width + column) * 3;
    }
};

// The demo's frame after a few frames on Mesa: the clear colour around a
// shaded cube on the left and a checkerboard quad on the right, texel for
// texel. The expected colours are the demo's own constants, written out.
TEST(DemoDrawTest, ThreeFramesShowTheShadedCubeAndTheTexturedQuad)
{
    zktest::TempFolder folder("demo_draw");
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("env -u DEVICE " ZK_DEMO_PROGRAM " -frames 3 -capture " + (folder / "frame.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 3 frames"), std::string::npos) << outcome.output;
    SCapture capture;
    ASSERT_TRUE(capture.read(folder.Read("frame.ppm"))) << outcome.output;

    // Corners keep the clear colour (0.2, 0.4, 0.8).
    for (const float corner : {-0.98f, 0.98f}) {
        const uint8_t* p = capture.at(corner, corner);
        EXPECT_EQ(p[0], 51);
        EXPECT_EQ(p[1], 102);
        EXPECT_EQ(p[2], 204);
    }
    // The quad spans x 0.2 to 0.8 and y -0.3 to 0.3 with 8 x 8 texels,
    // texel row 0 at the top; dark texels where x + y is even.
    int wrong = 0;
    for (int ty = 0; ty < 8; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            const bool light = ((tx + ty) & 1) != 0;
            const uint8_t expected[3] = {static_cast<uint8_t>(light ? 250 : 20), static_cast<uint8_t>(light ? 240 : 30),
                                         static_cast<uint8_t>(light ? 20 : 200)};
            const uint8_t* p = capture.at(0.2f + 0.6f * (static_cast<float>(tx) + 0.5f) / 8.0f,
                                          0.3f - 0.6f * (static_cast<float>(ty) + 0.5f) / 8.0f);
            wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The cube's centre is lit orange (0.9, 0.6, 0.3) scaled by its shading:
    // the channels keep their order and stay within the material's colour.
    const uint8_t* cube = capture.at(-0.5f, 0.0f);
    EXPECT_GT(cube[0], cube[1]);
    EXPECT_GT(cube[1], cube[2]);
    EXPECT_LE(cube[0], 230);
    EXPECT_GE(cube[0], 46);
}

#ifdef ZK_DEMO_ELEMENTS

// The pixel at (x, y) of the window, top row 0.
const uint8_t* pixelAt(const SCapture& capture, uint32_t x, uint32_t y)
{
    return reinterpret_cast<const uint8_t*>(capture.pixels.data()) + (static_cast<size_t>(y) * capture.width + x) * 3;
}

// Pixels of the rectangle (x1, y1)-(x2, y2) darker than `limit` in every
// channel.
int darkPixels(const SCapture& capture, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, int limit)
{
    int count = 0;
    for (uint32_t y = y1; y < y2; ++y) {
        for (uint32_t x = x1; x < x2; ++x) {
            const uint8_t* p = pixelAt(capture, x, y);
            count += p[0] < limit && p[1] < limit && p[2] < limit ? 1 : 0;
        }
    }
    return count;
}

// The checked-in elements file over the demo's scene: its window at
// (20, 20)-(320, 220) with its title bar from (22, 22), the static text's
// black glyphs in (30, 50)-(310, 110) and the check mark at (119, 132), the
// centre of the checked box's square (110, 123)-(128, 141).
TEST(DemoDrawTest, TheElementsFileShowsItsWindowTextAndCheckMark)
{
    // The 2D drawer's effects, written by our own package writer.
    zktest::TempFolder folder("demo_gui");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    const zktest::CommandOutcome outcome = zktest::RunCommand(
        "env -u DEVICE " ZK_DEMO_PROGRAM " -gui " ZK_DEMO_ELEMENTS " -effects " + (folder / "DefaultEffects.bdae") +
        " -frames 3 -capture " + (folder / "frame.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 3 frames"), std::string::npos) << outcome.output;
    SCapture capture;
    ASSERT_TRUE(capture.read(folder.Read("frame.ppm"))) << outcome.output;
    ASSERT_GE(capture.width, 320u);
    ASSERT_GE(capture.height, 220u);

    // The title bar's reddish title colour over the window's light body:
    // far less blue than the body just below the bar.
    const uint8_t* title = pixelAt(capture, 24, 24);
    const uint8_t* body = pixelAt(capture, 24, 45);
    EXPECT_LT(title[2] + 40, body[2]) << int(title[0]) << "," << int(title[1]) << "," << int(title[2]);
    // The text's glyphs, and nothing as dark just above the text.
    EXPECT_GT(darkPixels(capture, 30, 50, 310, 110, 40), 60) << outcome.output;
    EXPECT_EQ(darkPixels(capture, 30, 42, 310, 49, 40), 0);
    // The check mark in the box's whitish square.
    EXPECT_GT(darkPixels(capture, 111, 124, 127, 140, 60), 5);
}

#ifdef ZK_DEMO_MENUS

// The checked-in menus file over the demo's scene: the menu bar spans the
// window's top rows with the skin's grey tool-bar face, where the scene
// alone shows its blue clear colour.
TEST(DemoDrawTest, TheMenusFileShowsTheMenuBarAcrossTheTop)
{
    zktest::TempFolder folder("demo_menus");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    const zktest::CommandOutcome outcome = zktest::RunCommand(
        "env -u DEVICE " ZK_DEMO_PROGRAM " -gui " ZK_DEMO_MENUS " -effects " + (folder / "DefaultEffects.bdae") +
        " -frames 3 -capture " + (folder / "frame.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 3 frames"), std::string::npos) << outcome.output;
    SCapture capture;
    ASSERT_TRUE(capture.read(folder.Read("frame.ppm"))) << outcome.output;
    ASSERT_GE(capture.width, 200u);
    ASSERT_GE(capture.height, 100u);

    // Right of the captions, the bar's translucent face lies over the
    // scene's blue clear colour (51, 102, 204) along the whole top: redder,
    // one colour down each column of the bar's top rows, and
    // darkening from left to right as the face shades into the shadow.
    ASSERT_GE(capture.width, 400u);
    for (const uint32_t x : {capture.width / 3, capture.width / 2, capture.width - 3}) {
        const uint8_t* top = pixelAt(capture, x, 1);
        EXPECT_GT(top[0], 51 + 20) << "column " << x;
        for (uint32_t y = 2; y < 6; ++y) {
            const uint8_t* p = pixelAt(capture, x, y);
            EXPECT_TRUE(p[0] == top[0] && p[1] == top[1] && p[2] == top[2]) << "column " << x << " row " << y;
        }
    }
    EXPECT_GE(pixelAt(capture, capture.width / 3, 1)[0], pixelAt(capture, capture.width - 3, 1)[0]);
}

#endif

#ifdef ZK_DEMO_GALLERY

// The checked-in gallery over the demo's scene: the file-open dialog at
// (290, 330)-(640, 480) covers the lower right corner, where the scene alone
// shows its blue clear colour (51, 102, 204), with the skin's grey face.
TEST(DemoDrawTest, TheGalleryFileShowsTheFileDialogInTheLowerRightCorner)
{
    zktest::TempFolder folder("demo_gallery");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    const zktest::CommandOutcome outcome = zktest::RunCommand(
        "env -u DEVICE " ZK_DEMO_PROGRAM " -gui " ZK_DEMO_GALLERY " -effects " + (folder / "DefaultEffects.bdae") +
        " -frames 3 -capture " + (folder / "frame.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    SCapture capture;
    ASSERT_TRUE(capture.read(folder.Read("frame.ppm"))) << outcome.output;
    ASSERT_EQ(capture.width, 640u) << outcome.output;
    ASSERT_EQ(capture.height, 480u) << outcome.output;
    const uint8_t* body = pixelAt(capture, 600, 470);
    EXPECT_GT(body[0], 51 + 20) << int(body[0]) << "," << int(body[1]) << "," << int(body[2]);
    // Left of the colour dialog and above the file dialog, the scene shows.
    const uint8_t* scene = pixelAt(capture, 350, 320);
    EXPECT_TRUE(scene[0] == 51 && scene[1] == 102 && scene[2] == 204)
        << int(scene[0]) << "," << int(scene[1]) << "," << int(scene[2]);
}

#endif

// Pixels of the rectangle (x1, y1)-(x2, y2) that differ between two frames
// by more than 40 in some channel.
int changedPixels(const SCapture& a, const SCapture& b, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2)
{
    int count = 0;
    for (uint32_t y = y1; y < y2; ++y) {
        for (uint32_t x = x1; x < x2; ++x) {
            const uint8_t* p = pixelAt(a, x, y);
            const uint8_t* q = pixelAt(b, x, y);
            bool changed = false;
            for (int c = 0; c < 3; ++c) {
                changed |= (p[c] > q[c] ? p[c] - q[c] : q[c] - p[c]) > 40;
            }
            count += changed ? 1 : 0;
        }
    }
    return count;
}

// The elements file's "lists" window at (330, 20) holds a combo box at
// (480, 50)-(620, 70) with its arrow button centred at (610, 60). A start-up
// macro clicks the arrow: the last frame shows the open list below the box,
// where the same run without the macro shows the window's plain body.
TEST(DemoDrawTest, AMacroClickOnTheComboBoxArrowOpensItsListBelowIt)
{
    zktest::TempFolder folder("demo_gui_combo");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    const std::string run = "env -u DEVICE XDG_DATA_HOME=" + (folder / "home") +
                            " " ZK_DEMO_PROGRAM " -gui " ZK_DEMO_ELEMENTS " -effects " +
                            (folder / "DefaultEffects.bdae");

    // A first run without the macro gives the window's size, which the
    // macro's normalised positions are taken against, and the frame before.
    zktest::CommandOutcome outcome =
        zktest::RunCommand(run + " -frames 6 -capture " + (folder / "closed.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    int width = 0;
    int height = 0;
    const size_t line = outcome.output.find("DemoApp: window ");
    ASSERT_NE(line, std::string::npos) << outcome.output;
    ASSERT_EQ(std::sscanf(outcome.output.c_str() + line, "DemoApp: window %d x %d", &width, &height), 2);
    ASSERT_GE(width, 640) << outcome.output;
    ASSERT_GE(height, 260) << outcome.output;

    char point[64];
    std::snprintf(point, sizeof(point), "%.6f %.6f", (610.0 + 0.5) / width, (60.0 + 0.5) / height);
    folder.Write("home/zkf_demo/combo.macro",
                 std::string("NEW_FRAME 99 2\n") + "IET_MOUSE_MOVED 202 none 0 0 -1 " + point + " 0\n" +
                     "NEW_FRAME 99 1\n" + "IET_MOUSE_BTN_DOWN 200 none 0 0 0 " + point + " 0\n" + "NEW_FRAME 99 1\n" +
                     "IET_MOUSE_BTN_UP 201 none 0 0 0 " + point + " 0\n" + "NEW_FRAME 99 1\n");
    outcome =
        zktest::RunCommand(run + " -frames 6 -capture " + (folder / "open.ppm") + " -startHomeMacro combo.macro 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 6 frames"), std::string::npos) << outcome.output;

    SCapture closed;
    SCapture open;
    ASSERT_TRUE(closed.read(folder.Read("closed.ppm")));
    ASSERT_TRUE(open.read(folder.Read("open.ppm"))) << outcome.output;
    ASSERT_EQ(open.width, closed.width);
    ASSERT_EQ(open.height, closed.height);
    // The list's rows under the box, (480, 70) to the table's top at 180:
    // its pane over the window's body and its entries' dark texts.
    EXPECT_GT(changedPixels(open, closed, 482, 72, 618, 140), 2000);
    EXPECT_GT(darkPixels(open, 482, 72, 618, 150, 60), 20);
    EXPECT_EQ(darkPixels(closed, 482, 72, 618, 150, 60), 0);
    // Nothing changes left of the list, or above the box.
    EXPECT_EQ(changedPixels(open, closed, 335, 72, 478, 140), 0);
    EXPECT_EQ(changedPixels(open, closed, 480, 22, 620, 48), 0);
}

// The elements file's "Text entry" window at (20, 240) holds a one-line
// edit box at (30, 270)-(310, 294). A start-up macro from the demo's data
// folder clicks into it and types "abc": the last frame shows three glyphs
// at the box's left, where the run without the macro shows the empty box.
// A button record takes the mouse cursor's position, which only a move
// record sets, so the macro moves the pointer onto the box first.
TEST(DemoDrawTest, AMacroClickOnTheEditBoxAndThreeKeysTypeIntoIt)
{
    zktest::TempFolder folder("demo_gui_edit");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    // The demo's data folder is its program's: here, the folder of a link
    // to it.
    std::error_code linked;
    std::filesystem::create_symlink(ZK_DEMO_PROGRAM, folder / "zkf_demo", linked);
    ASSERT_FALSE(linked) << linked.message();
    const std::string run = "env -u DEVICE XDG_DATA_HOME=" + (folder / "home") + " " + (folder / "zkf_demo") +
                            " -gui " ZK_DEMO_ELEMENTS " -effects " + (folder / "DefaultEffects.bdae");

    zktest::CommandOutcome outcome =
        zktest::RunCommand(run + " -frames 12 -capture " + (folder / "empty.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    int width = 0;
    int height = 0;
    const size_t line = outcome.output.find("DemoApp: window ");
    ASSERT_NE(line, std::string::npos) << outcome.output;
    ASSERT_EQ(std::sscanf(outcome.output.c_str() + line, "DemoApp: window %d x %d", &width, &height), 2);
    ASSERT_GE(width, 320) << outcome.output;
    ASSERT_GE(height, 300) << outcome.output;

    char point[64];
    std::snprintf(point, sizeof(point), "%.6f %.6f", (100.0 + 0.5) / width, (282.0 + 0.5) / height);
    // Each key as the keyboard reports it: its character and its code (A is
    // 10).
    std::string keys;
    for (int i = 0; i < 3; ++i) {
        const std::string fields = " none 0 0 " + std::to_string('a' + i) + " " + std::to_string(10 + i) + " 0\n";
        keys += "IET_KEY_PRESSED 204" + fields + "IET_KEY_RELEASED 205" + fields + "NEW_FRAME 99 1\n";
    }
    folder.Write("type.macro", std::string("NEW_FRAME 99 2\n") + "IET_MOUSE_MOVED 202 none 0 0 -1 " + point + " 0\n" +
                                   "IET_MOUSE_BTN_DOWN 200 none 0 0 0 " + point + " 0\n" +
                                   "IET_MOUSE_BTN_UP 201 none 0 0 0 " + point + " 0\n" + "NEW_FRAME 99 1\n" + keys);
    outcome =
        zktest::RunCommand(run + " -frames 12 -capture " + (folder / "typed.ppm") + " -startDataMacro type.macro 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 12 frames"), std::string::npos) << outcome.output;

    SCapture empty;
    SCapture typed;
    ASSERT_TRUE(empty.read(folder.Read("empty.ppm")));
    ASSERT_TRUE(typed.read(folder.Read("typed.ppm"))) << outcome.output;
    ASSERT_EQ(typed.width, empty.width);
    ASSERT_EQ(typed.height, empty.height);
    // Runs of columns with dark pixels inside the box's border: "a", "b",
    // "c" and perhaps the blinking cursor after them, all in the box's first
    // 40 pixels. The empty box shows none.
    int runs = 0;
    bool inRun = false;
    for (uint32_t x = 32; x < 308; ++x) {
        const int column = darkPixels(typed, x, 272, x + 1, 292, 60);
        runs += column > 0 && !inRun ? 1 : 0;
        inRun = column > 0;
    }
    EXPECT_GE(runs, 3) << outcome.output;
    EXPECT_LE(runs, 4) << outcome.output;
    EXPECT_GT(darkPixels(typed, 32, 272, 72, 292, 60), 15);
    EXPECT_EQ(darkPixels(empty, 32, 272, 308, 292, 60), 0);
    // The rest of the box and the window's other elements are unchanged.
    EXPECT_EQ(changedPixels(typed, empty, 80, 272, 308, 292), 0);
    EXPECT_EQ(changedPixels(typed, empty, 30, 300, 310, 420), 0);
}

#ifdef ZK_DEMO_GALLERY

// The gallery's dialogs hold no input for themselves in the demo: a start-up
// macro clicks the list box's third row, "a.macro", at (60, 256), and then
// the right arrow of the colour dialog's alpha scroll bar at (547, 220).
// The last frame shows the row highlighted and "1" in the alpha field at
// (435, 210)-(470, 230), where the run without the macro shows neither.
TEST(DemoDrawTest, AMacroSelectsAGalleryListRowAndMovesTheColourDialogsScrollBar)
{
    zktest::TempFolder folder("demo_gallery_input");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    const std::string run = "env -u DEVICE XDG_DATA_HOME=" + (folder / "home") +
                            " " ZK_DEMO_PROGRAM " -gui " ZK_DEMO_GALLERY " -effects " +
                            (folder / "DefaultEffects.bdae");
    zktest::CommandOutcome outcome =
        zktest::RunCommand(run + " -frames 8 -capture " + (folder / "before.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    SCapture before;
    ASSERT_TRUE(before.read(folder.Read("before.ppm"))) << outcome.output;
    ASSERT_EQ(before.width, 640u) << outcome.output;
    ASSERT_EQ(before.height, 480u) << outcome.output;

    std::string macro = "NEW_FRAME 99 2\n";
    for (const auto& [x, y] : {std::pair(60, 256), std::pair(547, 220)}) {
        char point[64];
        std::snprintf(point, sizeof(point), "%.6f %.6f", (x + 0.5) / 640.0, (y + 0.5) / 480.0);
        macro += std::string("IET_MOUSE_MOVED 202 none 0 0 -1 ") + point + " 0\n" + "NEW_FRAME 99 1\n" +
                 "IET_MOUSE_BTN_DOWN 200 none 0 0 0 " + point + " 0\n" + "IET_MOUSE_BTN_UP 201 none 0 0 0 " + point +
                 " 0\n" + "NEW_FRAME 99 1\n";
    }
    folder.Write("home/zkf_demo/gallery.macro", macro);
    outcome = zktest::RunCommand(run + " -frames 8 -capture " + (folder / "after.ppm") +
                                 " -startHomeMacro gallery.macro 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    SCapture after;
    ASSERT_TRUE(after.read(folder.Read("after.ppm"))) << outcome.output;
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    // The third row's highlight, and nothing on the first row.
    EXPECT_GT(changedPixels(after, before, 10, 251, 135, 261), 500);
    EXPECT_EQ(changedPixels(after, before, 10, 223, 135, 233), 0);
    // The alpha field's "0" became "1".
    EXPECT_GT(changedPixels(after, before, 437, 212, 468, 228), 5);
}

#endif

TEST(DemoDrawTest, AGUIFileThatCannotBeReadEndsTheDemoWithAMessage)
{
    zktest::TempFolder folder("demo_gui_missing");
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("env -u DEVICE " ZK_DEMO_PROGRAM " -gui " + (folder / "none.xml") + " -frames 3 2>&1");
    EXPECT_NE(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: cannot load the GUI file"), std::string::npos) << outcome.output;
}

#endif

}  // namespace

#endif
