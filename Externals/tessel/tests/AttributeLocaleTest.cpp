/*
 * Checks that number text keeps the decimal point while the process runs under a locale that
 * writes a comma. Both directions are tested, for a scalar, a vector and a string attribute
 * reached through CAttributes. The test is skipped where no such locale can be activated.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CGeometryAttributes.h"
#include "tessel/io/CScalarAttributes.h"
#include "zktest/DecimalCommaLocale.h"

using namespace tessel;
using namespace tessel::io;

using zktest::DecimalCommaLocale;

TEST(AttributeLocaleTest, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    DecimalCommaLocale locale;
    if (!locale.isActive()) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    CFloatAttribute scalar("f", 0.5f, 0);
    EXPECT_EQ(scalar.getStringW(), L"0.5");
    scalar.setString("2.25");
    EXPECT_EQ(scalar.getFloat(), 2.25f);

    CVector2dAttribute vector("v", core::vector2df(0.1f, -1.5f), 0);
    EXPECT_EQ(vector.getStringW(), L"0.1000000015, -1.5");
    vector.setString("1.5, 2.5");
    EXPECT_EQ(vector.getVector2d(), core::vector2df(1.5f, 2.5f));

    CAttributes attributes(nullptr);
    // The entry is a string, so setFloat has to format 0.75 as text and getFloat has to parse it
    // back.
    attributes.addString("s", "");
    attributes.setFloat("s", 0.75f);
    EXPECT_EQ(attributes.getString("s"), "0.75");
    EXPECT_EQ(attributes.getFloat("s"), 0.75f);
}
