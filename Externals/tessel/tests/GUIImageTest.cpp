/*
 * Makes image elements through the environment under the fixture's parent, then checks their state
 * or the rectangles that the recording driver saw filled. Textures come from the driver's texture
 * manager, and reference counts show what an image holds on to. The concrete class is reached by a
 * cast where a test needs its getters.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIImage.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/CAttributes.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::SFill;
using guitest::vector2di;

class GUIImageTest : public guitest::ElementTest {
protected:
    // Each test passes a name of its own, so no two of them ask the manager for the same one.
    boost::intrusive_ptr<video::ITexture> texture(const char* name, s32 width, s32 height)
    {
        return driver->getTextureManager()->addTexture(name, width, height, video::EPF_A8R8G8B8);
    }
    static gui::CGUIImage& image(const boost::intrusive_ptr<gui::IGUIImage>& i)
    {
        // The cast is unchecked: the pointer must be non-null and hold an image of the concrete
        // class.
        return static_cast<gui::CGUIImage&>(*i);
    }

    zktest::tessel::SharedStringHeapScope heap;
};

TEST_F(GUIImageTest, AFreshImageIsADarkRectangleAndPassesInputOn)
{
    const auto i = environment->addImage(recti(10, 20, 110, 120), parent.get());
    EXPECT_EQ(image(i).getColor().color, 0xFFFFFFFFu);
    EXPECT_FALSE(i->isImageScaled());
    EXPECT_FALSE(i->isAlphaChannelUsed());
    i->draw();
    EXPECT_EQ(driver->fills,
              (std::vector<SFill>{
                  {recti(10, 20, 110, 120), environment->getSkin()->getColor(gui::IGUISkin::kDarkShadowColor).color}}));
    // False means the image did not consume the click, and the parent's counter shows it was
    // handed on exactly once.
    EXPECT_FALSE(mouse(i.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 20, 30));
    EXPECT_EQ(parent->inputEvents, 1);

    // Without a skin only the children are drawn; hidden, nothing.
    driver->fills.clear();
    environment->setSkin(nullptr);
    i->draw();
    EXPECT_TRUE(driver->fills.empty());
}

TEST_F(GUIImageTest, SettingTheSameTextureKeepsItAlive)
{
    const auto i = environment->addImage(recti(0, 0, 100, 100), parent.get());
    const boost::intrusive_ptr<video::ITexture> t = texture("gui image keep", 64, 32);
    i->setImage(t.get());
    // Counted after the first call, so the image's own reference is included. Setting the same
    // texture again must neither add a reference nor lose one.
    const int held = t->getReferenceCount();
    i->setImage(t.get());
    EXPECT_EQ(image(i).getImage(), t.get());
    EXPECT_EQ(t->getReferenceCount(), held);
    i->setImage(nullptr);
    EXPECT_EQ(t->getReferenceCount(), held - 1);
}

TEST_F(GUIImageTest, AnImageFromATextureTakesItsSizeAndAlpha)
{
    const boost::intrusive_ptr<video::ITexture> t = texture("gui image sized", 64, 32);
    const auto i = environment->addImage(t.get(), vector2di(5, 6), true, parent.get(), 7, L"pic");
    // The far corner is the position plus the texture size: 5 + 64 = 69 and 6 + 32 = 38.
    EXPECT_EQ(i->getRelativePosition(), recti(5, 6, 69, 38));
    EXPECT_TRUE(i->isAlphaChannelUsed());
    EXPECT_EQ(image(i).getImage(), t.get());
    EXPECT_EQ(std::wstring(i->getText()), L"pic");
    // With a texture nothing is filled.
    i->draw();
    EXPECT_TRUE(driver->fills.empty());
}

TEST_F(GUIImageTest, AttributesRoundTrip)
{
    const boost::intrusive_ptr<video::ITexture> t = texture("gui image attributes", 8, 8);
    const auto i = environment->addImage(recti(0, 0, 50, 50), parent.get(), 4);
    i->setImage(t.get());
    i->setColor(video::SColor(0x80102030));
    i->setScaleImage(true);
    i->setUseAlphaChannel(true);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    i->serializeAttributes(attributes.get());

    // The copy is given another size and no ID, so the 4 checked below has to come through the
    // attributes.
    const auto copy = environment->addImage(recti(0, 0, 1, 1), parent.get());
    copy->deserializeAttributes(attributes.get());
    EXPECT_EQ(image(copy).getImage(), t.get());
    EXPECT_EQ(image(copy).getColor().color, 0x80102030u);
    EXPECT_TRUE(copy->isImageScaled());
    EXPECT_TRUE(copy->isAlphaChannelUsed());
    EXPECT_EQ(copy->getID(), 4);

    // A container without them clears the texture and both flags.
    boost::intrusive_ptr<io::CAttributes> empty(new io::CAttributes());
    copy->deserializeAttributes(empty.get());
    EXPECT_EQ(image(copy).getImage(), nullptr);
    EXPECT_FALSE(copy->isImageScaled());
    EXPECT_FALSE(copy->isAlphaChannelUsed());
}

}  // namespace
