/*
 * Checks how a texture attribute turns its texture into text and finds it again from that text.
 * The text is a file name and a texture name joined by a semicolon, and reading it back goes
 * through the texture manager of the driver. The fixture registers one texture, and the tests move
 * from a single attribute to whole CAttributes containers, including who keeps the texture alive.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "TestTextureDriver.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CTextureAttribute.h"
#include "tessel/video/ITexture.h"

using namespace tessel;
using namespace tessel::io;
using tessel::video::ITexture;
using tessel::video::STextureDesc;
using tesseltest::RecordingLogger;
using tesseltest::TestTextureDriver;

namespace {

class TextureAttributeTest : public ::testing::Test {
protected:
    // Declared before the texture, whose initializer uses it; the texture handle is then also
    // released before the driver.
    boost::intrusive_ptr<TestTextureDriver> driver{new TestTextureDriver};
    boost::intrusive_ptr<ITexture> wood = driver->textures.addTexture("wood.png", STextureDesc());
};

}  // namespace

TEST_F(TextureAttributeTest, WithoutATextureEverythingIsEmpty)
{
    CTextureAttribute attribute("t", nullptr, driver.get(), 0);
    EXPECT_EQ(attribute.getString(), "");
    EXPECT_EQ(attribute.getStringW(), L"");
    EXPECT_FALSE(attribute.getBool());
    EXPECT_EQ(attribute.getTexture(), nullptr);
    attribute.setString("");
    EXPECT_FALSE(attribute.getBool());
    EXPECT_EQ(attribute.getType(), EAT_TEXTURE);
    EXPECT_STREQ(attribute.getTypeString(), L"texture");
}

TEST_F(TextureAttributeTest, TextIsTheRegisteredNameAndTheTextureName)
{
    CTextureAttribute attribute("t", wood, driver.get(), 0);
    EXPECT_TRUE(attribute.getBool());
    EXPECT_EQ(attribute.getString(), "wood.png;wood.png");
    EXPECT_EQ(attribute.getStringW(), L"wood.png;wood.png");
    // The numeric getters give zero even while a texture is held.
    EXPECT_EQ(attribute.getInt(), 0);
    EXPECT_EQ(attribute.getFloat(), 0.0f);
    // The text takes 17 characters and a terminator, so it fits without being cut.
    char buffer[32];
    attribute.copyString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "wood.png;wood.png");

    // Created directly by the driver and never added to the manager, so it has no registered name
    // and the first half reads "<null>".
    boost::intrusive_ptr<ITexture> loose = driver->createTexture("loose", STextureDesc());
    attribute.setTexture(loose);
    EXPECT_EQ(attribute.getString(), "<null>;loose");
}

TEST_F(TextureAttributeTest, WithoutADriverTheTextIsEmptyAndNothingResolves)
{
    CTextureAttribute attribute("t", wood, nullptr, 0);
    // Depends only on the held texture, while the text needs the driver to reach the manager.
    EXPECT_TRUE(attribute.getBool());
    EXPECT_EQ(attribute.getString(), "");
    EXPECT_EQ(attribute.getStringW(), L"");
    // The name is registered, but without a driver it cannot be looked up, and the texture held
    // before is dropped as well.
    attribute.setString("wood.png");
    EXPECT_EQ(attribute.getTexture(), nullptr);
}

TEST_F(TextureAttributeTest, TextResolvesThroughTheTextureManager)
{
    struct Case {
        const char* text;
        bool found;
        const char* missingFile;
    };
    // When the lookup fails, the logged file is the part before the semicolon: "gone.png;gone"
    // searches for "gone" and reports "gone.png".
    const Case cases[] = {
        {"wood.png", true, nullptr},
        {"wood.png;wood.png", true, nullptr},
        // The name after the semicolon is looked up; the file is not opened.
        {"old/path.png;wood.png", true, nullptr},
        // Without a semicolon the whole text is the file and the name.
        {"gone.png", false, "gone.png"},
        {"gone.png;gone", false, "gone.png"},
        {"<null>;loose", false, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new logger for each case keeps the message count to that case alone.
        RecordingLogger log;
        CTextureAttribute attribute("t", nullptr, driver.get(), 0);
        // Widens the text character by character, which is enough for these ASCII names.
        attribute.setStringW(std::wstring(c.text, c.text + std::char_traits<char>::length(c.text)).c_str());
        EXPECT_EQ(attribute.getTexture(), c.found ? wood : nullptr);
        if (c.found) {
            EXPECT_TRUE(log.messages.empty());
            continue;
        }
        // Fatal on failure, since the next check reads the first message.
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0], (RecordingLogger::Message{"Could not find texture file", c.missingFile, ELL_ERROR}));
    }
}

TEST_F(TextureAttributeTest, ATextThatDoesNotResolveLeavesNoTexture)
{
    RecordingLogger log;
    CTextureAttribute attribute("t", wood, driver.get(), 0);
    // A failed lookup clears the attribute instead of keeping the old texture.
    attribute.setString("gone.png");
    EXPECT_FALSE(attribute.getBool());
    // Put back so that the null text also starts from a held texture.
    attribute.setTexture(wood);
    attribute.setString(nullptr);
    EXPECT_FALSE(attribute.getBool());
}

TEST_F(TextureAttributeTest, RoundTripThroughContainersByName)
{
    boost::intrusive_ptr<CAttributes> out(new CAttributes(driver.get()));
    out->addTexture("Diffuse", wood);
    // Setting a name that does not exist yet adds a texture attribute, even when the texture is
    // null.
    out->setTexture("Missing", nullptr);
    EXPECT_EQ(out->getAttributeType("Diffuse"), EAT_TEXTURE);
    EXPECT_STREQ(out->getAttributeTypeString("Missing"), L"texture");
    const std::wstring text = out->getStringW("Diffuse");
    EXPECT_EQ(text, L"wood.png;wood.png");

    boost::intrusive_ptr<CAttributes> in(new CAttributes(driver.get()));
    // The last argument is the tag, read back below; the text resolves to the same texture object,
    // not to a copy.
    in->addTexture("Diffuse", text.c_str(), 1);
    EXPECT_EQ(in->getAttribute(0)->getTag(), 1);
    EXPECT_EQ(in->getTexture("Diffuse"), wood);
    EXPECT_EQ(in->getTexture(0), wood);
    EXPECT_EQ(in->getTexture("Other"), nullptr);
    // An index past the end gives null, as an unknown name does.
    EXPECT_EQ(in->getTexture(5), nullptr);

    // Set by name converts into the existing attribute.
    in->setTexture("Diffuse", nullptr);
    EXPECT_EQ(in->getAttributeCount(), 1);
    EXPECT_FALSE(in->getBool("Diffuse"));
    // Clearing the texture kept the attribute, so index 0 still refers to "Diffuse".
    in->setTexture(0, wood);
    EXPECT_EQ(in->getString("Diffuse"), "wood.png;wood.png");
}

TEST_F(TextureAttributeTest, AttributesHoldTheirTextureUntilTheContainerGoes)
{
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes(driver.get()));
    attributes->addTexture("Diffuse", wood);
    // The three references are the fixture's handle, the texture manager's and the attribute's.
    EXPECT_EQ(wood->getReferenceCount(), 3);
    wood.reset();
    EXPECT_TRUE(driver->destroyed().empty());
    // The attribute held the last user reference: its release hands the
    // texture back to the manager.
    attributes.reset();
    EXPECT_EQ(driver->destroyed(), std::vector<std::string>{"wood.png"});
    // The manager has dropped its entry too, so the name no longer resolves.
    EXPECT_EQ(driver->textures.getId("wood.png"), ITexture::INVALID_ID);
}

TEST_F(TextureAttributeTest, OtherAttributesHaveNoTexture)
{
    boost::intrusive_ptr<CAttributes> attributes(new CAttributes(driver.get()));
    attributes->addInt("Count", 3);
    // An integer attribute ignores a texture: its value stays 3 and its type is not changed to
    // hold one.
    attributes->setTexture("Count", wood);
    EXPECT_EQ(attributes->getTexture("Count"), nullptr);
    EXPECT_EQ(attributes->getInt("Count"), 3);
}
