/*
 * Checks the values a skin keeps and the exact rectangles it paints. The value tests give the skin
 * a null driver and read back what its constructor, setters and attributes left. The pane tests
 * share one table, whose cases pair a draw call with a function that derives the expected fills
 * from a style's colours. The table runs for three styles on a driver that records fills, and both
 * lists must agree in content and order. It runs again without a driver, apart from the window
 * cases. Icons are checked through a sprite bank that records its draws as text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUISpriteBank.h"
#include "tessel/gui/IGUIElement.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using core::recti;
using core::vector2di;
using guitest::gradientFill;
using guitest::SFill;

// A font that is only ever compared by address.
class NamedFont : public gui::IGUIFont {
public:
    // The overrides do nothing because no test here draws or measures text; only the object's
    // identity counts.
    void draw(const wchar_t*, const recti&, video::SColor, bool, bool, const recti*) override {}
    core::dimension2di getDimension(const wchar_t*) const override { return {}; }
};

// The colours of one style by name, to write expectations with.
struct SStyle {
    // Passed to the skin's constructor and branched on by the expected functions: 0 fills faces
    // flat, 1 shades them, 2 has rules of its own in several cases.
    int type;
    // These repeat entries 0 to 4 and 17 of the colour sets in the per-type value test, so a
    // change to a skin's defaults has to be made in both places.
    u32 darkShadow, shadow, face, highlight, light, window;
};

// Classic and metallic hold the same six colours, so where their expected fills differ, the
// drawing rule is the cause and not the palette.
constexpr SStyle kClassic{0, 0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65FFFFFF};
constexpr SStyle kMetallic{1, 0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65FFFFFF};
constexpr SStyle kBurning{2, 0x60827976, 0x50F1E8E4, 0xC0D9D2CB, 0x40DCCCC7, 0x803A312E, 0xF0F0F0F0};

u32 blend(u32 a, u32 b, float d)
{
    // The arithmetic is getInterpolated's own, so the expectations pin which colours and weights
    // are mixed, not how the mixing rounds.
    return video::SColor(a).getInterpolated(video::SColor(b), d).color;
}

TEST(GUISkinValuesTest, OutOfRangeKindsAndFonts)
{
    boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, nullptr));
    boost::intrusive_ptr<NamedFont> normal(new NamedFont());
    boost::intrusive_ptr<NamedFont> other(new NamedFont());
    // Font 0 is what getFont falls back to, so it must be set for the fallback to be told from
    // null.
    skin->setFont(normal.get(), 0);
    skin->setFont(other.get(), 7);
    skin->setColor(21, video::SColor(0xFF123456));
    // Like the colour, icon and text numbers here, 10 is one past the last entry. The write must
    // leave no trace, and reading it back gives 0.
    skin->setSize(10, 9);
    skin->setIcon(23, 9);
    skin->setDefaultText(8, L"ignored");
    // Everything is widened to u64 so that colours, sizes and font addresses fit one table. The
    // values are read while the array is built, before the later setFont(4).
    const struct {
        const char* what;
        u64 got;
        u64 expected;
    } cases[] = {
        {"getColor(21)", skin->getColor(21).color, 0},
        {"getColor(-1)", skin->getColor(-1).color, 0},
        {"getSize(10)", static_cast<u64>(skin->getSize(10)), 0},
        {"getIcon(23)", skin->getIcon(23), 0},
        {"getFont(3)", reinterpret_cast<u64>(skin->getFont(3)), reinterpret_cast<u64>(normal.get())},
        {"getFont(7)", reinterpret_cast<u64>(skin->getFont(7)), reinterpret_cast<u64>(normal.get())},
        {"getFont(5)", reinterpret_cast<u64>(skin->getFont(5)), reinterpret_cast<u64>(normal.get())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
    // Text 0 is the fallback on both sides of the valid range 0 to 7.
    EXPECT_EQ(std::wstring(skin->getDefaultText(8)), L"OK");
    EXPECT_EQ(std::wstring(skin->getDefaultText(-1)), L"OK");
    // Slot 4 accepts a font, and then the slot's own font is returned instead of the fallback.
    skin->setFont(other.get(), 4);
    EXPECT_EQ(skin->getFont(4), other.get());
}

TEST(GUISkinValuesTest, ColourSetsSizesTextsAndIconsPerType)
{
    const u32 firstSet[21] = {0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65730E10, 0xC8FFFFFF,
                              0x65646464, 0xF00A0A0A, 0xF0828282, 0x656B2408, 0xF0FFFFFF, 0x65A5A5A5, 0x65D2D2D2,
                              0xC8000000, 0xC8E1FFFF, 0x65E6E6E6, 0x65FFFFFF, 0xC80A0A0A, 0xC8FFFFFF, 0xC86B2408};
    const u32 secondSet[21] = {0x60827976, 0x50F1E8E4, 0xC0D9D2CB, 0x40DCCCC7, 0x803A312E, 0x80404040, 0xF0D0D0D0,
                               0xC0646464, 0xD0161616, 0x3C141414, 0x6C606060, 0xD0E0E0E0, 0xF0A5A5A5, 0xF0D2D2D2,
                               0xF033200F, 0xC0D9D2CB, 0xF0E0E0E0, 0xF0F0F0F0, 0xD0161616, 0xD0161616, 0xD0606060};
    const s32 firstSizes[10] = {14, 30, 15, 18, 500, 200, 80, 30, 2, 0};
    // Differs from the first set at three places: entry 1 is 48 instead of 30, entry 8 is 3
    // instead of 2, and entry 9 is 2 instead of 0.
    const s32 secondSizes[10] = {14, 48, 15, 18, 500, 200, 80, 30, 3, 2};
    const wchar_t* texts[8] = {L"OK", L"Cancel", L"Yes", L"No", L"Close", L"Maximize", L"Minimize", L"Restore"};
    // Type 3 must keep its own number although it shares the colours and sizes of type 2.
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(type, nullptr));
        EXPECT_EQ(skin->getType(), type);
        const u32* colours = type >= 2 ? secondSet : firstSet;
        for (int i = 0; i < 21; ++i) {
            EXPECT_EQ(skin->getColor(i).color, colours[i]) << gui::GUISkinColorNames[i];
        }
        const s32* sizes = type >= 2 ? secondSizes : firstSizes;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(skin->getSize(i), sizes[i]) << gui::GUISkinSizeNames[i];
        }
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(std::wstring(skin->getDefaultText(i)), texts[i]);
        }
        // The same for every type, but not a plain run: entry 4 is 242, entries 8 and 9 share 232,
        // and the run skips from 241 to 243 at entry 19.
        const u32 icons[23] = {225, 226, 227, 228, 242, 229, 230, 231, 232, 232, 233, 234,
                               235, 236, 237, 238, 239, 240, 241, 243, 244, 245, 246};
        for (int i = 0; i < 23; ++i) {
            EXPECT_EQ(skin->getIcon(i), icons[i]) << gui::GUISkinIconNames[i];
        }
    }
}

TEST(GUISkinValuesTest, AttributesCarryAllSixtyTwoValuesButNotTheType)
{
    boost::intrusive_ptr<gui::CGUISkin> classic(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, nullptr));
    // The last entry of each kind is changed, so a loop that stops one short would show. Texts and
    // icons have the same defaults in every type, so for them the changed entry is the only proof
    // of a transfer.
    classic->setColor(20, video::SColor(0x01020304));
    classic->setSize(9, 77);
    classic->setDefaultText(7, L"Back");
    classic->setIcon(22, 5);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    classic->serializeAttributes(attributes.get());
    // 21 colours, 10 sizes, 8 texts and 23 icons make 62, which leaves no room for the type.
    EXPECT_EQ(attributes->getAttributeCount(), 62);

    boost::intrusive_ptr<gui::CGUISkin> burning(new gui::CGUISkin(gui::EGST_BURNING_SKIN, nullptr));
    burning->deserializeAttributes(attributes.get());
    // Reading replaces the values but leaves the type given to the constructor, so a burning skin
    // can carry classic colours.
    EXPECT_EQ(burning->getType(), gui::EGST_BURNING_SKIN);
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(burning->getColor(i).color, classic->getColor(i).color) << i;
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(burning->getSize(i), classic->getSize(i)) << i;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(std::wstring(burning->getDefaultText(i)), classic->getDefaultText(i)) << i;
    }
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(burning->getIcon(i), classic->getIcon(i)) << i;
    }
}

// One drawing operation of a skin and the rectangles it fills.
struct SPaneCase {
    // Shown in failure traces, and also used as a filter: the driverless test skips names that
    // begin with "window".
    const char* name;
    // The clip may be null, as it is in the driverless test, so a case must pass it on without
    // reading it.
    std::function<void(gui::CGUISkin&, const recti*)> draw;
    // The list is in drawing order, since later fills cover parts of earlier ones.
    std::function<std::vector<SFill>(const SStyle&)> expected;
};

// The raised pane's edges and face for the classic and metallic styles.
std::vector<SFill> raisedPane(const SStyle& s, const recti& r)
{
    // Leaves one pixel at the left and top and two at the right and bottom: (10, 10)-(50, 30)
    // gives a face of (11, 11)-(48, 28).
    const recti face(r.UpperLeftCorner.X + 1, r.UpperLeftCorner.Y + 1, r.LowerRightCorner.X - 2,
                     r.LowerRightCorner.Y - 2);
    const u32 shaded = blend(s.face, s.darkShadow, 0.4f);
    // The edges are not drawn as lines but are what later fills leave uncovered. For (10, 10)-(50,
    // 30) the highlight stops at (49, 29), leaving dark shadow in column 49 and row 29; the face
    // stops at (48, 28), leaving shadow in column 48 and row 28.
    return {{r, s.darkShadow},
            {recti(r.UpperLeftCorner, r.LowerRightCorner - vector2di(1, 1)), s.highlight},
            {recti(r.UpperLeftCorner + vector2di(1, 1), r.LowerRightCorner - vector2di(1, 1)), s.shadow},
            s.type == 0 ? SFill{face, s.face} : gradientFill(face, s.face, s.face, shaded, shaded)};
}

// The sunken pane that is not flat, filled.
std::vector<SFill> sunkenPane(const SStyle& s, const recti& r, u32 colour)
{
    const s32 x1 = r.UpperLeftCorner.X, y1 = r.UpperLeftCorner.Y, x2 = r.LowerRightCorner.X, y2 = r.LowerRightCorner.Y;
    // Each fill leaves a one-pixel strip of the one before. For (0, 0)-(40, 20), column 0 stays
    // shadow, column 1 dark shadow, column 38 light and column 39 highlight, around an inner area
    // of (2, 2)-(38, 18).
    return {{r, s.highlight},
            {recti(x1, y1, x2 - 1, y2 - 1), s.shadow},
            {recti(x1 + 1, y1 + 1, x2 - 1, y2 - 1), s.light},
            {recti(x1 + 1, y1 + 1, x2 - 2, y2 - 2), s.darkShadow},
            {recti(x1 + 2, y1 + 2, x2 - 2, y2 - 2), colour}};
}

// The one-pixel frame of windows and menus around (0, 0)-(100, 60).
std::vector<SFill> paneFrame(const SStyle& s)
{
    // The top and left have one line, the right and bottom two, with dark shadow outside and
    // shadow inside. That is why the body drawn next is (1, 1)-(98, 58).
    return {{recti(0, 0, 100, 1), s.highlight},    {recti(0, 0, 1, 60), s.highlight},
            {recti(99, 0, 100, 60), s.darkShadow}, {recti(98, 1, 99, 59), s.shadow},
            {recti(0, 59, 100, 60), s.darkShadow}, {recti(1, 58, 99, 59), s.shadow}};
}

// Takes the first list by value and appends to that copy, so the fills of a come before those of
// b, as they are drawn.
std::vector<SFill> operator+(std::vector<SFill> a, const std::vector<SFill>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Neither this nor the pane colour occurs in a style's palette, so a skin colour used in place of
// the argument would show.
constexpr u32 kTitle = 0xFF204080;
constexpr u32 kPaneColour = 0xFF112233;

const SPaneCase kPaneCases[] = {
    {"raised pane",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DButtonPaneStandard(nullptr, {10, 10, 50, 30}, clip);
     },
     [](const SStyle& s) {
         // The burning style draws its raised pane as a sunken one, grown by one pixel on each
         // side.
         if (s.type == 2) {
             return sunkenPane(s, recti(9, 9, 51, 31), blend(s.window, 0xFFFFFFFF, 0.9f));
         }
         return raisedPane(s, recti(10, 10, 50, 30));
     }},
    {"pressed pane",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DButtonPanePressed(nullptr, {10, 10, 50, 30}, clip);
     },
     [](const SStyle& s) {
         const u32 shaded = blend(s.face, s.darkShadow, 0.4f);
         // The pressed face is as large as the raised one, 37 by 17, but sits one pixel further
         // right and down. All three styles follow this rule; burning has no special case here.
         const recti face(12, 12, 49, 29);
         return std::vector<SFill>{
             {recti(10, 10, 50, 30), s.highlight},
             {recti(10, 10, 49, 29), s.darkShadow},
             {recti(11, 11, 49, 29), s.shadow},
             s.type == 0 ? SFill{face, s.face} : gradientFill(face, s.face, s.face, shaded, shaded)};
     }},
    {"sunken pane, filled",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DSunkenPane(nullptr, video::SColor(kPaneColour), false, true, {0, 0, 40, 20}, clip);
     },
     [](const SStyle& s) { return sunkenPane(s, recti(0, 0, 40, 20), kPaneColour); }},
    {"sunken pane, not filled",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DSunkenPane(nullptr, video::SColor(kPaneColour), false, false, {0, 0, 40, 20}, clip);
     },
     [](const SStyle& s) {
         // For a pane that is not flat, the flag drops only the first fill, the highlight under
         // everything. The pane colour is still drawn last.
         std::vector<SFill> fills = sunkenPane(s, recti(0, 0, 40, 20), kPaneColour);
         fills.erase(fills.begin());
         return fills;
     }},
    {"flat sunken pane, filled",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DSunkenPane(nullptr, video::SColor(kPaneColour), true, true, {0, 0, 40, 20}, clip);
     },
     [](const SStyle& s) {
         // The colour goes first so that the lines stay visible. The lines overlap at the corners,
         // where the later highlight wins: pixel (39, 0) ends as highlight, not shadow.
         return std::vector<SFill>{{recti(0, 0, 40, 20), kPaneColour},
                                   {recti(0, 0, 40, 1), s.shadow},
                                   {recti(0, 0, 1, 20), s.shadow},
                                   {recti(39, 0, 40, 20), s.highlight},
                                   {recti(0, 19, 40, 20), s.highlight}};
     }},
    {"flat sunken frame",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DSunkenPane(nullptr, video::SColor(kPaneColour), true, false, {0, 0, 40, 20}, clip);
     },
     [](const SStyle& s) {
         return std::vector<SFill>{{recti(0, 0, 40, 1), s.shadow},
                                   {recti(0, 0, 1, 20), s.shadow},
                                   {recti(39, 0, 40, 20), s.highlight},
                                   {recti(0, 19, 40, 20), s.highlight}};
     }},
    {"window with title bar",
     [](gui::CGUISkin& skin, const recti* clip) {
         // The return value is checked inside the draw call because the driver records only fills.
         // This is the title bar's area, which the expected title fill covers too.
         EXPECT_EQ(skin.draw3DWindowBackground(nullptr, true, video::SColor(kTitle), {0, 0, 100, 60}, clip),
                   recti(2, 2, 98, 19));
     },
     [](const SStyle& s) {
         const recti body(1, 1, 98, 58);
         const recti title(2, 2, 98, 19);
         const u32 c1 = blend(s.window, 0xFFFFFFFF, 0.9f);
         const u32 c2 = blend(s.window, 0xFFFFFFFF, 0.8f);
         // Metallic darkens a single corner, the fourth, while burning ignores the face colour and
         // mixes the window colour with white.
         const SFill bodyFill = s.type == 0   ? SFill{body, s.face}
                                : s.type == 1 ? gradientFill(body, s.face, s.face, s.face, s.shadow)
                                              : gradientFill(body, c1, c1, c2, c2);
         const u32 darker = blend(kTitle, 0xFF000000, 0.2f);
         const u32 paler = blend(kTitle, 0xFFFFFFFF, 0.8f);
         // Burning fades from the title colour to a paler one between the first and last pair of
         // corners; the others alternate between the title colour and a darker one.
         const SFill titleFill = s.type == 2 ? gradientFill(title, kTitle, kTitle, paler, paler)
                                             : gradientFill(title, kTitle, darker, kTitle, darker);
         return paneFrame(s) + std::vector<SFill>{bodyFill, titleFill};
     }},
    {"window without title bar",
     [](gui::CGUISkin& skin, const recti* clip) {
         // The title area is returned even though no title bar is painted.
         EXPECT_EQ(skin.draw3DWindowBackground(nullptr, false, video::SColor(kTitle), {0, 0, 100, 60}, clip),
                   recti(2, 2, 98, 19));
     },
     [](const SStyle& s) {
         const recti body(1, 1, 98, 58);
         const u32 c1 = blend(s.window, 0xFFFFFFFF, 0.9f);
         const u32 c2 = blend(s.window, 0xFFFFFFFF, 0.8f);
         const SFill bodyFill = s.type == 0   ? SFill{body, s.face}
                                : s.type == 1 ? gradientFill(body, s.face, s.face, s.face, s.shadow)
                                              : gradientFill(body, c1, c1, c2, c2);
         return paneFrame(s) + std::vector<SFill>{bodyFill};
     }},
    {"menu pane",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DMenuPane(nullptr, {0, 0, 100, 60}, clip);
     },
     [](const SStyle& s) {
         // This is the burning raised pane for a rectangle that starts three pixels higher: (0,
         // -3)-(100, 60) grown by one on each side gives (-1, -4)-(101, 61).
         if (s.type == 2) {
             return sunkenPane(s, recti(-1, -4, 101, 61), blend(s.window, 0xFFFFFFFF, 0.9f));
         }
         const recti body(1, 1, 98, 58);
         return paneFrame(s) + std::vector<SFill>{s.type == 0 ? SFill{body, s.face}
                                                              : gradientFill(body, s.face, s.face, s.shadow, s.shadow)};
     }},
    {"tool bar",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DToolBar(nullptr, {0, 0, 100, 20}, clip);
     },
     [](const SStyle& s) {
         const SFill line{recti(0, 19, 100, 20), s.shadow};
         if (s.type == 0) {
             return std::vector<SFill>{line, {recti(0, 0, 100, 19), s.face}};
         }
         if (s.type == 1) {
             return std::vector<SFill>{line, gradientFill(recti(0, 0, 100, 19), s.face, s.face, s.shadow, s.shadow)};
         }
         // The top four alpha bits are forced on while the colour stays: face 0xC0D9D2CB becomes
         // 0xF0D9D2CB and shadow 0x50F1E8E4 becomes 0xF0F1E8E4. The gradient then covers all 20
         // rows, including the line's, where the other styles stop at 19.
         const u32 face = s.face | 0xF0000000u;
         const u32 shadow = s.shadow | 0xF0000000u;
         return std::vector<SFill>{line, gradientFill(recti(0, 0, 100, 20), face, shadow, face, shadow)};
     }},
    {"tab button, row at the top",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DTabButton(nullptr, true, {10, 0, 50, 20}, clip, gui::EGUIA_UPPERLEFT);
     },
     [](const SStyle& s) {
         // The face runs down to row 20 with no bottom edge, so the tab stays open towards its
         // body. The dark shadow starts at row 2, one below the shadow, which cuts the corner.
         return std::vector<SFill>{{recti(11, 0, 48, 1), s.highlight},
                                   {recti(10, 1, 11, 20), s.highlight},
                                   {recti(11, 1, 48, 20), s.face},
                                   {recti(48, 1, 49, 20), s.shadow},
                                   {recti(49, 2, 50, 20), s.darkShadow}};
     }},
    {"tab button, row at the bottom",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DTabButton(nullptr, false, {10, 40, 50, 60}, clip, gui::EGUIA_LOWERRIGHT);
     },
     [](const SStyle& s) {
         // The upside-down form: the highlight is at the bottom, and the face starts at 39, one
         // row above the given rectangle.
         return std::vector<SFill>{{recti(11, 59, 48, 60), s.highlight},
                                   {recti(10, 40, 11, 59), s.highlight},
                                   {recti(11, 39, 48, 59), s.face},
                                   {recti(48, 39, 49, 59), s.shadow},
                                   {recti(49, 39, 50, 58), s.darkShadow}};
     }},
    // A tab height of -1 takes "ButtonHeight", 30.
    {"tab body, row at the top",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DTabBody(nullptr, true, true, {0, 0, 100, 80}, clip, -1, gui::EGUIA_UPPERLEFT);
     },
     [](const SStyle& s) {
         // The body starts two pixels below the tabs, 30 + 2 = 32, and has no line along that
         // side.
         const recti area(1, 32, 99, 79);
         return std::vector<SFill>{
             {recti(0, 32, 1, 80), s.highlight},
             {recti(99, 32, 100, 80), s.shadow},
             {recti(0, 79, 100, 80), s.shadow},
             s.type == 0 ? SFill{area, s.face} : gradientFill(area, s.face, s.face, s.shadow, s.shadow)};
     }},
    {"tab body, row at the bottom",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DTabBody(nullptr, true, true, {0, 0, 100, 80}, clip, 20, gui::EGUIA_LOWERRIGHT);
     },
     [](const SStyle& s) {
         // Here the tab height is given, so the body ends at 80 - 20 - 2 = 58.
         const recti area(1, -1, 99, 58);
         return std::vector<SFill>{
             {recti(0, 0, 1, 58), s.highlight},
             {recti(99, 0, 100, 58), s.shadow},
             {recti(0, 0, 100, 1), s.highlight},
             s.type == 0 ? SFill{area, s.face} : gradientFill(area, s.face, s.face, s.shadow, s.shadow)};
     }},
    {"tab body, neither border nor background",
     [](gui::CGUISkin& skin, const recti* clip) {
         skin.draw3DTabBody(nullptr, false, false, {0, 0, 100, 80}, clip, -1, gui::EGUIA_UPPERLEFT);
     },
     [](const SStyle&) { return std::vector<SFill>{}; }},
    {"rectangle",
     [](gui::CGUISkin& skin, const recti* clip) {
         // Four different coordinates, so that swapped ones cannot pass.
         skin.draw2DRectangle(nullptr, video::SColor(kPaneColour), {1, 2, 3, 4}, clip);
     },
     [](const SStyle&) {
         return std::vector<SFill>{{recti(1, 2, 3, 4), kPaneColour}};
     }},
};

TEST(GUISkinDrawingTest, EachStyleDrawsItsPanesFromFilledAndShadedRectangles)
{
    // Large enough for the given rectangles. Recorded fills are compared uncut: the burning menu
    // pane is expected to reach (-1, -4), outside this clip.
    const recti clip(0, 0, 100, 100);
    for (const SStyle& style : {kClassic, kMetallic, kBurning}) {
        for (const SPaneCase& pane : kPaneCases) {
            SCOPED_TRACE(std::string(pane.name) + ", type " + std::to_string(style.type));
            boost::intrusive_ptr<guitest::FillRecordingDriver> driver(new guitest::FillRecordingDriver());
            // Not named again, but built on the driver before the skin and kept alive through the
            // draw. The icon test, which expects no fills, has none.
            boost::intrusive_ptr<video::C2DDrawer> drawer(new video::C2DDrawer(driver.get()));
            boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(style.type, driver.get()));
            pane.draw(*skin, &clip);
            // A new driver for each case means the list holds this case's fills alone, so an extra
            // or missing fill fails as well.
            EXPECT_EQ(driver->fills, pane.expected(style));
        }
    }
}

// The button face's shade follows the face and dark shadow colours as they
// change between draws.
TEST(GUISkinDrawingTest, TheButtonFaceShadeFollowsColourChanges)
{
    boost::intrusive_ptr<guitest::FillRecordingDriver> driver(new guitest::FillRecordingDriver());
    boost::intrusive_ptr<video::C2DDrawer> drawer(new video::C2DDrawer(driver.get()));
    boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_WINDOWS_METALLIC, driver.get()));
    const recti face(12, 12, 49, 29);
    // The rows run in order on one skin and their changes add up; face and darkShadow give the
    // state after the row's change. The second row repeats the first unchanged, and the last two
    // make sure that a colour of zero is handled like any other value.
    const struct {
        const char* what;
        int which;  // the colour changed first, -1 for none
        u32 colour;
        u32 face, darkShadow;
    } cases[] = {
        {"the skin's own", -1, 0, kMetallic.face, kMetallic.darkShadow},
        {"drawn again", -1, 0, kMetallic.face, kMetallic.darkShadow},
        {"a new face", gui::IGUISkin::kFaceColor, 0xFF4080C0, 0xFF4080C0, kMetallic.darkShadow},
        {"a new dark shadow", gui::IGUISkin::kDarkShadowColor, 0x10FF0000, 0xFF4080C0, 0x10FF0000},
        {"all black", gui::IGUISkin::kFaceColor, 0, 0, 0x10FF0000},
        {"no dark shadow either", gui::IGUISkin::kDarkShadowColor, 0, 0, 0},
    };
    for (const auto& c : cases) {
        if (c.which >= 0) {
            skin->setColor(c.which, video::SColor(c.colour));
        }
        // The driver is shared by all rows, so the previous row's fills must go before index 3 is
        // read.
        driver->fills.clear();
        skin->draw3DButtonPanePressed(nullptr, {10, 10, 50, 30}, nullptr);
        // Stops the test here when the count is wrong, since fills[3] below would otherwise be out
        // of range.
        ASSERT_EQ(driver->fills.size(), 4u) << c.what;
        const u32 shaded = blend(c.face, c.darkShadow, 0.4f);
        EXPECT_EQ(driver->fills[3], gradientFill(face, c.face, c.face, shaded, shaded)) << c.what;
    }
}

TEST(GUISkinDrawingTest, WithoutADriverNothingIsDrawn)
{
    boost::intrusive_ptr<gui::CGUISkin> bare(new gui::CGUISkin(gui::EGST_WINDOWS_METALLIC, nullptr));
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    bare->setSpriteBank(bank.get());
    for (const SPaneCase& pane : kPaneCases) {
        // A prefix test. The window cases expect (2, 2)-(98, 19) as the return value, which does
        // not hold without a driver. For the rest it is enough that the call returns.
        if (std::string(pane.name).rfind("window", 0) != 0) {
            pane.draw(*bare, nullptr);
        }
    }
    // Without a driver the given rectangle comes back unchanged.
    EXPECT_EQ(bare->draw3DWindowBackground(nullptr, true, video::SColor(kTitle), {3, 4, 50, 60}), recti(3, 4, 50, 60));
    bare->drawIcon(nullptr, 10, vector2di(5, 5));
    EXPECT_TRUE(bank->draws.empty());
}

TEST(GUISkinDrawingTest, IconsAreBankSpritesInOpaqueBlackCentredOnThePoint)
{
    boost::intrusive_ptr<guitest::FillRecordingDriver> driver(new guitest::FillRecordingDriver());
    boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, driver.get()));
    skin->drawIcon(nullptr, 2, vector2di(5, 6));  // no bank: nothing, and nothing breaks
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    skin->setSpriteBank(bank.get());
    const recti clip(0, 0, 10, 10);
    // Sets every optional argument, so the first record shows the times and the loop passed on.
    // The later call leaves them out and records 0 to 0 without a loop.
    skin->drawIcon(nullptr, gui::IGUISkin::kIconCheckBoxChecked, vector2di(5, 6), 100, 350, true, &clip);
    skin->setIcon(2, 7);
    skin->drawIcon(nullptr, 2, vector2di(1, 2));
    // Numbers outside 0 to 22 draw nothing at all, although getIcon returns 0 for them; sprite 0
    // must not appear in the list.
    skin->drawIcon(nullptr, 23, vector2di(1, 2));
    skin->drawIcon(nullptr, -1, vector2di(1, 2));
    const std::string black = std::to_string(0xFF000000u);
    EXPECT_EQ(bank->draws, (std::vector<std::string>{"233 at 5,6 colour " + black + " from 100 to 350 loop centred",
                                                     "7 at 1,2 colour " + black + " from 0 to 0 centred"}));
    EXPECT_EQ(skin->getSpriteBank(), bank.get());
}

}  // namespace
