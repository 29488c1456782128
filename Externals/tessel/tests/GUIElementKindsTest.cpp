/*
 * Checks two small contracts of the GUI: that a button and a table report the right kind without
 * being told it, and that the name lists for column ordering work as attribute enumerations. The
 * first test builds both elements on the shared fixture and reads them back through the base
 * interface. The second needs no environment; it sends values through an attribute container, once
 * as a number and once as a literal.
 */
#include <string>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUITable.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using guitest::ElementTest;
using guitest::recti;

class GUIElementKindsTest : public ElementTest {};

TEST_F(GUIElementKindsTest, ButtonsAndTablesTakeTheirKindFromTheirInterface)
{
    // No kind is passed to either constructor, so what getType() returns below must be set by the
    // classes themselves.
    boost::intrusive_ptr<gui::IGUIButton> button(
        new gui::CGUIButton(environment.get(), parent.get(), 4, recti(10, 10, 60, 40)));
    boost::intrusive_ptr<gui::IGUITable> table(
        new gui::CGUITable(environment.get(), parent.get(), 5, recti(10, 50, 200, 150)));
    struct SCase {
        gui::IGUIElement* element;
        gui::EElementType type;
        const char* name;
        s32 id;
    };
    for (const SCase& c :
         {SCase{button.get(), gui::EGUIET_BUTTON, "button", 4}, SCase{table.get(), gui::EGUIET_TABLE, "table", 5}}) {
        EXPECT_EQ(c.element->getType(), c.type) << c.name;
        // Pins the numeric values, 0 for a button and 19 for a table, so that a reordered
        // enumeration fails here.
        EXPECT_EQ(static_cast<int>(c.type), c.type == gui::EGUIET_BUTTON ? 0 : 19);
        EXPECT_STREQ(c.element->getTypeName(), c.name);
        EXPECT_EQ(c.element->getID(), c.id);
        EXPECT_EQ(c.element->getParent(), parent.get());
    }
}

TEST(GUIElementKinds, OrderingNamesServeAsEnumerationLiterals)
{
    struct SCase {
        const char* const* names;
        size_t count;
        const char* attribute;
        s32 value;
        const char* literal;
    };
    const SCase cases[] = {
        {gui::getColumnOrderingModeNames(), 5, "Column0OrderingMode", gui::EGCO_FLIP_ASCENDING_DESCENDING,
         "ascend_descend"},
        {gui::getColumnOrderingModeNames(), 5, "Column1OrderingMode", gui::EGCO_NONE, "none"},
        {gui::getCurrentOrderingNames(), 3, "CurrentOrdering", gui::EGOM_DESCENDING, "descending"},
        {gui::getCurrentOrderingNames(), 3, "CurrentOrdering", gui::EGOM_NONE, "none"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.literal);
        size_t count = 0;
        // The lists carry no length and end with a null pointer; without it this loop would run
        // past the array.
        while (c.names[count] != nullptr) {
            ++count;
        }
        EXPECT_EQ(count, c.count);

        // Written by value, read as its literal.
        boost::intrusive_ptr<io::CAttributes> written(new io::CAttributes);
        written->addEnum(c.attribute, c.value, c.names);
        EXPECT_STREQ(written->getEnum(c.attribute), c.literal);
        // Written as a literal, read back as its value.
        boost::intrusive_ptr<io::CAttributes> read(new io::CAttributes);
        read->addEnum(c.attribute, c.literal, c.names);
        EXPECT_EQ(read->getEnumIndex(c.attribute, c.names), c.value);
    }
}

}  // namespace
