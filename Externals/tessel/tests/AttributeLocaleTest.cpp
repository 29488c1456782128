#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CGeometryAttributes.h"
#include "tessel/io/CScalarAttributes.h"

using namespace tessel;
using namespace tessel::io;

namespace {

// Switches the process to a locale whose decimal separator is a comma, and
// back to the previous one at the end of the scope.
class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current ? current : "C";
        const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8", "de_DE", "fr_FR"};
        for (const char* name : candidates) {
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
                m_active = true;
                return;
            }
        }
        std::setlocale(LC_ALL, m_previous.c_str());
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool isActive() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

}  // namespace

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
    attributes.addString("s", "");
    attributes.setFloat("s", 0.75f);
    EXPECT_EQ(attributes.getString("s"), "0.75");
    EXPECT_EQ(attributes.getFloat("s"), 0.75f);
}
