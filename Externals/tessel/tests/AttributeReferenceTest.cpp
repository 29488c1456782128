/*
 * Checks attributes that refer to something outside themselves: a raw pointer and a
 * reference-counted light. The pointer has a hexadecimal text form that must restore the same
 * address when read back. The light's text merely tells whether one is set, and the reference
 * count shows that the attribute holds one share of it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tessel/io/CReferenceAttributes.h"
#include "tessel/video/CLight.h"

using namespace tessel;
using namespace tessel::io;

TEST(AttributeReferenceTest, UserPointerTextIsNarrowHex)
{
    CUserPointerAttribute attribute("p", reinterpret_cast<void*>(std::uintptr_t{0x1A2B}), 0);
    EXPECT_EQ(attribute.getString(), "0x1a2b");
    EXPECT_EQ(attribute.getStringW(), L"");
    EXPECT_TRUE(attribute.getBool());

    // The prefix must be a lower-case "0x" followed by at least one digit. Other text leaves the
    // pointer as it was.
    attribute.setString("0XFF");
    EXPECT_EQ(attribute.getUserPointer(), reinterpret_cast<void*>(std::uintptr_t{0x1A2B}));
    attribute.setString("0x");
    EXPECT_EQ(attribute.getUserPointer(), reinterpret_cast<void*>(std::uintptr_t{0x1A2B}));
    attribute.setString("0xff");
    EXPECT_EQ(attribute.getInt(), 255);
    // Integers can be read from a pointer but not stored in it, so 255 remains.
    attribute.setInt(16);
    EXPECT_EQ(attribute.getInt(), 255);
    EXPECT_EQ(attribute.getFloat(), 0.0f);

    attribute.setUserPointer(nullptr);
    EXPECT_EQ(attribute.getString(), "0x0");
    EXPECT_FALSE(attribute.getBool());
}

TEST(AttributeReferenceTest, UserPointerKeepsAllSixtyFourBits)
{
    int object = 0;
    void* pointer = &object;
    CUserPointerAttribute attribute("p", pointer, 0);
    CUserPointerAttribute copy("q", nullptr, 0);
    copy.setString(attribute.getString().c_str());
    EXPECT_EQ(copy.getUserPointer(), pointer);

    // Upper-case digits are accepted after the prefix and written back in lower case.
    attribute.setString("0xFEDCBA9876543210");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(attribute.getUserPointer()), std::uintptr_t{0xFEDCBA9876543210ull});
    EXPECT_EQ(attribute.getString(), "0xfedcba9876543210");
    // The integer keeps the low 32 bits.
    EXPECT_EQ(attribute.getInt(), static_cast<s32>(0x76543210));
}

TEST(AttributeReferenceTest, LightAttributeMarksPresence)
{
    CLightAttribute empty("l", nullptr, nullptr, 0);
    // Narrow text says "light" even with none set. The wide text and copyString are what reveal
    // its presence.
    EXPECT_EQ(empty.getString(), "light");
    EXPECT_EQ(empty.getStringW(), L"");
    EXPECT_FALSE(empty.getBool());
    // Filled beforehand, so an empty result proves that a terminator was written.
    char buffer[8] = "xxxxxxx";
    empty.copyString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");

    boost::intrusive_ptr<video::CLight> light = video::CLight::create();
    empty.setLight(light);
    // One reference belongs to the local pointer and one to the attribute.
    EXPECT_EQ(light->getReferenceCount(), 2);
    EXPECT_EQ(empty.getLight(), light);
    EXPECT_EQ(empty.getStringW(), L"light");
    EXPECT_TRUE(empty.getBool());
    empty.copyString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "light");
    empty.setStringW(L"ignored");
    EXPECT_EQ(empty.getLight(), light);

    // Setting the same light again must leave the count unchanged.
    empty.setLight(light);
    EXPECT_EQ(light->getReferenceCount(), 2);
    empty.setLight(nullptr);
    EXPECT_EQ(light->getReferenceCount(), 1);
}
