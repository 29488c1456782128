/*
 * Runs a text scene node against a driver and a font that write into one shared log, so the order
 * of 2D mode switches and draws can be compared as plain strings. The first test places the node
 * in front of a camera, registers it for the transparent pass, renders it and compares the log.
 * The second needs no scene and checks how narrow and wide text is stored.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIFont.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CTextSceneNode.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace tessel::scene {
namespace {

// Writes "2d on", "2d off" and every draw of its font into one log.
class CTextLog {
public:
    std::vector<std::string> lines;
};

class CLogging2DDriver final : public video::CNullDriver {
public:
    explicit CLogging2DDriver(CTextLog& log) : CNullDriver(nullptr), m_log(log) {}
    bool begin2DMode() override
    {
        m_log.lines.push_back("2d on");
        return true;
    }
    bool end2DMode() override
    {
        m_log.lines.push_back("2d off");
        return true;
    }

private:
    // Held by reference, so the log has to outlive the driver.
    CTextLog& m_log;
};

class CRecordingFont final : public gui::IGUIFont {
public:
    explicit CRecordingFont(CTextLog& log) : m_log(log) {}
    void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter, bool vcenter,
              const core::recti* clip) override
    {
        std::string line = "draw ";
        for (const wchar_t* c = text; *c != 0; ++c) {
            // Narrowing keeps only the low byte, which is enough for the ASCII label used here.
            line += static_cast<char>(*c);
        }
        // The rectangle is written as "left,top-right,bottom", followed by the packed colour in
        // decimal and a mark for each flag that is set.
        line += " " + std::to_string(position.UpperLeftCorner.X) + "," + std::to_string(position.UpperLeftCorner.Y) +
                "-" + std::to_string(position.LowerRightCorner.X) + "," + std::to_string(position.LowerRightCorner.Y);
        line += " " + std::to_string(color.color) + (hcenter ? " h" : "") + (vcenter ? " v" : "") +
                (clip != nullptr ? " clip" : "");
        m_log.lines.push_back(line);
    }
    core::dimension2di getDimension(const wchar_t* /*text*/) const override { return core::dimension2di(0, 0); }

private:
    CTextLog& m_log;
};

TEST(TextSceneNode, DrawsCentredAtTheScreenPointOfItsPosition)
{
    // Declared first so that it is destroyed last, after the driver and the font that refer to it.
    CTextLog log;
    boost::intrusive_ptr<CLogging2DDriver> driver(new CLogging2DDriver(log));
    // The target's size sets the expected position: the centre of 64 by 48 is 32,24.
    driver->pushRenderTarget(new video::CScreenRenderTarget(driver.get(), core::dimension2di(64, 48)));
    boost::intrusive_ptr<CSceneManager> manager(new CSceneManager(driver.get(), nullptr));
    // The camera looks from the origin down the negative z axis. The node at (0, 0, -10) lies on
    // that axis and so projects to the centre of the screen.
    boost::intrusive_ptr<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, -100)));
    manager->getRootSceneNode()->addChild(camera.get());
    manager->setActiveCamera(camera.get());
    // No frame is drawn by the manager here, so the camera's position and then its view are
    // brought up to date by hand before the node is projected.
    camera->updateAbsolutePosition();
    camera->updateView();
    boost::intrusive_ptr<CRecordingFont> font(new CRecordingFont(log));

    struct SCase {
        const char* what;
        bool font;
        bool collision;
        std::vector<std::string> expected;
    };
    const video::SColor color(0x64FFFFFFu);
    // The rectangle is a single pixel, 32,24 to 33,25; the h and v flags make the font centre the
    // text on it. No clip rectangle is expected.
    const std::string drawn = "draw label 32,24-33,25 " + std::to_string(color.color) + " h v";
    // Without a font or a collision manager the log must stay empty, so 2D mode may not even be
    // switched on.
    const SCase cases[] = {
        {"font and collision manager", true, true, {"2d on", drawn, "2d off"}},
        {"no font", false, true, {}},
        {"no collision manager", true, false, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        boost::intrusive_ptr<CTextSceneNode> node(new CTextSceneNode(
            -1, c.font ? font.get() : nullptr, c.collision ? manager->getCollisionManager() : nullptr,
            core::vector3df(0, 0, -10), L"label", color));
        manager->getRootSceneNode()->addChild(node.get());
        node->updateAbsolutePosition();
        // Counted before registering, so the check does not depend on what earlier cases left in
        // the list.
        const size_t listed = manager->getRenderList(ESNRP_TRANSPARENT).size();
        EXPECT_TRUE(node->onRegisterSceneNode(0));
        // Fatal on failure, because back() on an empty list would be undefined. The node is listed
        // even in the cases where it draws nothing.
        ASSERT_EQ(manager->getRenderList(ESNRP_TRANSPARENT).size(), listed + 1);
        EXPECT_EQ(manager->getRenderList(ESNRP_TRANSPARENT).back().node, node.get());
        node->render(0);
        EXPECT_EQ(log.lines, c.expected);
        // Detaches the node so that the next case does not find it under the root.
        node->remove();
    }
}

TEST(TextSceneNode, NarrowTextWidensByteByByte)
{
    boost::intrusive_ptr<CTextSceneNode> node(
        new CTextSceneNode(-1, nullptr, nullptr, core::vector3df(0, 0, 0), nullptr, video::SColor()));
    // Null text is stored as an empty string, and the bounding box is not valid.
    EXPECT_EQ(node->getText(), L"");
    EXPECT_FALSE(node->getBoundingBox().isValid());
    EXPECT_EQ(node->getType(), makeSceneNodeType('t', 'e', 'x', 't'));
    struct SCase {
        std::string narrow;
        std::wstring wide;
    };
    // Each byte becomes one wide character with its unsigned value: 0xC3 gives U+00C3, where sign
    // extension would give another value. The explicit length of 3 keeps the null inside "a\0b",
    // which must not end the text.
    const SCase cases[] = {
        {"abc", L"abc"},
        {"", L""},
        // UTF-8 of e-acute stays two characters.
        {"\xC3\xA9", L"\u00C3\u00A9"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const SCase& c : cases) {
        node->setText(c.narrow);
        EXPECT_EQ(node->getText(), c.wide);
    }
    node->setText(L"wide");
    EXPECT_EQ(node->getText(), L"wide");
    node->setTextColor(video::SColor(1, 2, 3, 4));
    EXPECT_EQ(node->getTextColor(), video::SColor(1, 2, 3, 4));
}

}  // namespace
}  // namespace tessel::scene
