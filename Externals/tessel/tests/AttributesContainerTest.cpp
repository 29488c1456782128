/*
 * Drives CAttributes through its public calls and checks what comes back. Most tests build an
 * empty container, fill it with add and set calls, then read the values by name or by position.
 * The longest script keeps a plain list in step with the container and compares the two after each
 * step. Groups add a cursor: names and positions refer to the group last entered, so each
 * beginGroup needs its endGroup before the parent's values can be read again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/video/CLight.h"

using namespace tessel;
using namespace tessel::io;

namespace {

// Gives each test its own container, so nothing carries over between tests. The intrusive pointer
// takes its reference at once and frees the container when the last holder goes.
boost::intrusive_ptr<CAttributes> makeEmptyContainer()
{
    return boost::intrusive_ptr<CAttributes>(new CAttributes(nullptr));
}

// What the container must hold after each step, kept as a plain list:
// insertion order, and the first entry of a name wins.
struct Expected {
    // Name and value of each attribute; the position in this vector is the position the container
    // must report.
    std::vector<std::pair<std::string, s32>> entries;

    // Scans from the front, so a repeated name gives its lowest position. The -1 for a miss is
    // also what findAttribute returns, which lets the two results be compared directly.
    s32 firstOf(const std::string& name) const
    {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first == name) {
                return static_cast<s32>(i);
            }
        }
        return -1;
    }
};

// Checks the container by position and then by name. ASSERT_EQ leaves only this helper when the
// count is wrong, so the caller goes on with its next step.
void expectSameAs(const CAttributes& attributes, const Expected& expected, const std::vector<std::string>& names,
                  const char* step)
{
    // The count must match before the loop below, which would otherwise ask for positions the
    // container does not have.
    ASSERT_EQ(attributes.getAttributeCount(), static_cast<s32>(expected.entries.size())) << step;
    for (std::size_t i = 0; i < expected.entries.size(); ++i) {
        // The expected side is a std::string, so this compares the characters and not the
        // addresses.
        EXPECT_EQ(attributes.getAttributeName(static_cast<s32>(i)), expected.entries[i].first) << step << " at " << i;
        EXPECT_EQ(attributes.getInt(static_cast<s32>(i)), expected.entries[i].second) << step << " at " << i;
    }
    // The names include some that are absent at a given step. For those the position must be -1
    // and the value 0, so stale hits show up as well as lost entries.
    for (const std::string& name : names) {
        const s32 first = expected.firstOf(name);
        EXPECT_EQ(attributes.findAttribute(name.c_str()), first) << step << " " << name;
        EXPECT_EQ(attributes.getInt(name.c_str()),
                  first < 0 ? 0 : expected.entries[static_cast<std::size_t>(first)].second)
            << step << " " << name;
    }
}

}  // namespace

// Adding never replaces: two adds of "n" leave two attributes. A name reaches the first of them,
// and the second can be read only by its position.
TEST(AttributesContainerTest, DuplicateNamesAndLookups)
{
    auto attributes = makeEmptyContainer();
    attributes->addInt("n", 1);
    attributes->addInt("n", 2);
    // Names differ by case, so "N" is a third attribute and not another "n".
    attributes->addInt("N", 3);
    EXPECT_EQ(attributes->getAttributeCount(), 3);
    EXPECT_EQ(attributes->getInt("n"), 1);
    EXPECT_EQ(attributes->getInt(1), 2);
    EXPECT_EQ(attributes->getInt("N"), 3);
    EXPECT_EQ(attributes->findAttribute("N"), 2);
    EXPECT_EQ(attributes->findAttribute("missing"), -1);
    EXPECT_TRUE(attributes->existsAttribute("n"));
    EXPECT_FALSE(attributes->existsAttribute("nn"));
    EXPECT_STREQ(attributes->getAttributeName(2), "N");
    // With three attributes the valid positions are 0 to 2. One past the end and -1 both give null
    // instead of a name.
    EXPECT_EQ(attributes->getAttributeName(3), nullptr);
    EXPECT_EQ(attributes->getAttributeName(-1), nullptr);
    EXPECT_EQ(attributes->getAttributeType(0), EAT_INT);
    EXPECT_STREQ(attributes->getAttributeTypeString("n"), L"int");
    // A missing name and a position out of range both report the unknown type, so asking for the
    // type needs no check beforehand.
    EXPECT_EQ(attributes->getAttributeType("missing"), EAT_UNKNOWN);
    EXPECT_STREQ(attributes->getAttributeTypeString(9), L"unknown");
}

// Lookups by name answer the first match in list order, and the list keeps
// insertion order, through every change of the list and in groups both small
// and large.
TEST(AttributesContainerTest, FirstMatchAndOrderSurviveEveryChange)
{
    // Set changes the first match or appends when there is none. Remove is done through setString
    // with null text, as the switch below shows.
    enum class Op { Add, Set, Remove, Clear };
    struct Step {
        Op op;
        const char* name;
        s32 value;
    };
    // Names repeat, so that first matches move when an earlier one goes.
    const std::vector<std::string> names = {"a", "b", "c", "", "missing", "A", "a0", "bb"};
    // An example without fillers: after the first six steps the list is a=4, b=2, a=3, c=5, ""=6.
    // Removing "a" drops the 4, so the first "a" is now the 3 at position 1, and the next Set
    // turns that one into 7. The later removal of "b" moves its first match from the front to the
    // last entry in the same way.
    const std::vector<Step> steps = {
        {Op::Add, "a", 1},    {Op::Add, "b", 2},   {Op::Add, "a", 3},    {Op::Set, "a", 4},
        {Op::Set, "c", 5},    {Op::Add, "", 6},    {Op::Remove, "a", 0}, {Op::Remove, "missing", 0},
        {Op::Set, "a", 7},    {Op::Add, "A", 8},   {Op::Remove, "a", 0}, {Op::Remove, "a", 0},
        {Op::Add, "a", 9},    {Op::Add, "b", 10},  {Op::Remove, "b", 0}, {Op::Set, "b", 11},
        {Op::Clear, "", 0},   {Op::Set, "a", 12},  {Op::Add, "a0", 13},  {Op::Add, "a", 14},
        {Op::Remove, "a", 0}, {Op::Add, "bb", 15},
    };
    // Each run first fills the group with distinct fillers, so that the same
    // steps meet a short list and a long one.
    for (const int fillers : {0, 3, 200}) {
        auto attributes = makeEmptyContainer();
        Expected expected;
        // Adds to the container and to the expected list together, so both start equal. The
        // negative values keep fillers apart from the positive values of the steps.
        const auto fill = [&] {
            for (int i = 0; i < fillers; ++i) {
                const std::string filler = "filler" + std::to_string(i);
                attributes->addInt(filler.c_str(), -i);
                expected.entries.emplace_back(filler, -i);
            }
        };
        fill();
        int stepNumber = 0;
        for (const Step& step : steps) {
            // The label names the run and the step, since the same step is checked once for each
            // filler count.
            const std::string label = std::to_string(fillers) + " fillers, step " + std::to_string(stepNumber++);
            const std::string name = step.name;
            switch (step.op) {
            case Op::Add:
                attributes->addInt(step.name, step.value);
                expected.entries.emplace_back(name, step.value);
                break;
            case Op::Set:
                attributes->setInt(step.name, step.value);
                // Mirrors setInt: overwrite the first match in place, or append at the end when
                // the name is new.
                if (const s32 first = expected.firstOf(name); first >= 0) {
                    expected.entries[static_cast<std::size_t>(first)].second = step.value;
                } else {
                    expected.entries.emplace_back(name, step.value);
                }
                break;
            case Op::Remove:
                // Null text removes the attribute whatever its type; here it takes out integers.
                attributes->setString(step.name, static_cast<const char*>(nullptr));
                if (const s32 first = expected.firstOf(name); first >= 0) {
                    // Erasing shifts the later entries down by one and keeps their order, which
                    // the container must do too.
                    expected.entries.erase(expected.entries.begin() + first);
                }
                break;
            case Op::Clear:
                attributes->clear();
                expected.entries.clear();
                // Filling again after the clear keeps the long runs long, so the remaining steps
                // still meet a list of the intended size.
                fill();
                break;
            }
            expectSameAs(*attributes, expected, names, label.c_str());
        }
    }
}

// Each group answers for its own list; leaving and entering a group, and
// clearing the tree, leave no stale answers behind.
TEST(AttributesContainerTest, EachGroupLooksUpItsOwnNames)
{
    // The loop enters "inner" again on each pass and adds two entries there and one in the root.
    // Name "n42" therefore stands at 42 in the root, and at 84 and 85 in the group.
    auto attributes = makeEmptyContainer();
    for (int i = 0; i < 100; ++i) {
        const std::string name = "n" + std::to_string(i);
        attributes->addInt(name.c_str(), i);
        attributes->beginGroup("inner");
        attributes->addInt(name.c_str(), 1000 + i);
        attributes->addInt(name.c_str(), 2000 + i);
        attributes->endGroup();
    }
    EXPECT_EQ(attributes->getInt("n42"), 42);
    attributes->beginGroup("inner");
    EXPECT_EQ(attributes->getInt("n42"), 1042);
    EXPECT_EQ(attributes->findAttribute("n42"), 84);
    // Removing the entry at 84 moves the second "n42" from 85 to 84 and the first "n43" from 86 to
    // 85. A lookup that remembered old positions would answer wrongly here.
    attributes->setString("n42", static_cast<const char*>(nullptr));
    EXPECT_EQ(attributes->getInt("n42"), 2042);
    EXPECT_EQ(attributes->findAttribute("n42"), 84);
    EXPECT_EQ(attributes->findAttribute("n43"), 85);
    attributes->endGroup();
    // The removal in the group must not shift anything in the root.
    EXPECT_EQ(attributes->findAttribute("n42"), 42);

    attributes->clear();
    EXPECT_EQ(attributes->findAttribute("n42"), -1);
    // The old group went with the clear, so the same name now opens an empty one.
    attributes->beginGroup("inner");
    EXPECT_EQ(attributes->findAttribute("n42"), -1);
    attributes->addInt("n42", 7);
    EXPECT_EQ(attributes->getInt("n42"), 7);
}

// A set by name writes into an existing attribute and keeps its type, converting the value. Only a
// name that is not found leads to a new attribute of the setter's own type.
TEST(AttributesContainerTest, SetByNameConvertsOrAppends)
{
    auto attributes = makeEmptyContainer();
    attributes->addFloat("f", 1.5f);
    attributes->setInt("f", 5);
    EXPECT_EQ(attributes->getAttributeCount(), 1);
    EXPECT_EQ(attributes->getAttributeType("f"), EAT_FLOAT);
    EXPECT_EQ(attributes->getFloat("f"), 5.0f);

    attributes->addRect("r", core::recti(1, 2, 3, 4));
    attributes->setRect("r", core::recti(5, 6, 7, 8));
    EXPECT_EQ(attributes->getAttributeCount(), 2);
    EXPECT_EQ(attributes->getRect("r"), core::recti(5, 6, 7, 8));

    attributes->setVector3d("v", core::vector3df(1, 2, 3));
    EXPECT_EQ(attributes->getAttributeCount(), 3);
    EXPECT_EQ(attributes->getAttributeType(2), EAT_VECTOR3D);
    // An attribute appended by a setter gets tag 0, as the setter has no tag argument here.
    EXPECT_EQ(attributes->getAttribute(2)->getTag(), 0);

    // A set by position cannot append: there is no name to give, so positions outside the list are
    // ignored.
    attributes->setInt(7, 99);
    attributes->setInt(-1, 99);
    EXPECT_EQ(attributes->getAttributeCount(), 3);
    attributes->setColor(1, video::SColor(255, 1, 2, 3));
    // The colour is built as alpha, red, green, blue, but its parts fill the rectangle as red,
    // green, blue, alpha. So 255 goes from the first place to the last.
    EXPECT_EQ(attributes->getRect(1), core::recti(1, 2, 3, 255));
}

// Null means different things to the two calls: addString stores an empty text, while setString
// and setStringW remove the first attribute of that name.
TEST(AttributesContainerTest, NullTextRemovesTheFirstOfTheName)
{
    auto attributes = makeEmptyContainer();
    attributes->addString("s", "first");
    attributes->addStringW("s", L"second");
    attributes->addString("null", nullptr);
    EXPECT_EQ(attributes->getString("null"), "");
    attributes->setString("s", static_cast<const char*>(nullptr));
    EXPECT_EQ(attributes->getAttributeCount(), 2);
    EXPECT_EQ(attributes->getStringW("s"), L"second");
    // The first call removes the remaining "s". The second finds none and must neither fail nor
    // add an attribute.
    attributes->setStringW("s", static_cast<const wchar_t*>(nullptr));
    attributes->setStringW("s", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(attributes->getAttributeCount(), 1);
    attributes->setString("t", "new");
    // Only "null" is left at position 0, so the new attribute lands at position 1.
    EXPECT_EQ(attributes->getString(1), "new");
}

// The size counts the terminator: a size of 4 leaves room for three characters and the closing
// zero.
TEST(AttributesContainerTest, StringIntoBufferIsCut)
{
    auto attributes = makeEmptyContainer();
    attributes->addString("s", "abcdef");
    char buffer[8];
    std::memset(buffer, 'X', sizeof(buffer));
    attributes->getString("s", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    // The fill with 'X' makes a write past the given size visible, since index 4 is the first
    // place the call must not touch.
    EXPECT_EQ(buffer[4], 'X');
    // A missing name still writes an empty text, so the old contents of the buffer do not linger.
    attributes->getString("missing", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    wchar_t wide[3];
    attributes->getStringW("s", wide, 3);
    EXPECT_STREQ(wide, L"ab");
}

// Readers answer a missing name or position with a fixed default of their type. Most are zero, but
// colorf has alpha 1, the quaternion is the identity and the plane points up the y axis.
TEST(AttributesContainerTest, DefaultsForMissingNames)
{
    auto attributes = makeEmptyContainer();
    EXPECT_EQ(attributes->getInt("x"), 0);
    EXPECT_EQ(attributes->getFloat("x"), 0.0f);
    EXPECT_FALSE(attributes->getBool("x"));
    EXPECT_EQ(attributes->getString("x"), "");
    EXPECT_EQ(attributes->getColor("x").color, 0u);
    EXPECT_EQ(attributes->getColorf("x"), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(attributes->getMatrix("x"), core::matrix4());
    EXPECT_EQ(attributes->getQuaternion(-1), core::quaternion(0, 0, 0, 1));
    const core::plane3df plane = attributes->getPlane("x");
    EXPECT_EQ(plane.Normal, core::vector3df(0, 1, 0));
    // The default distance is negative zero. It compares equal to 0, so only the sign bit can tell
    // them apart.
    EXPECT_TRUE(std::signbit(plane.D));
    EXPECT_EQ(attributes->getBox3d("x"), core::aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(attributes->getLine2d("x"), core::line2df(0, 0, 0, 0));
    EXPECT_EQ(attributes->getEnum("x"), nullptr);
    EXPECT_EQ(attributes->getUserPointer("x"), nullptr);
    EXPECT_EQ(attributes->getLight("x"), nullptr);
    EXPECT_TRUE(attributes->getArray(-1).empty());
    // Unlike the text readers, getBinary and getEnumLiterals leave the caller's data as it was
    // when the name is missing.
    unsigned char buffer[2] = {9, 9};
    attributes->getBinary("x", buffer, 2);
    EXPECT_EQ(buffer[0], 9);
    std::vector<std::string> literals = {"keep"};
    attributes->getEnumLiterals("x", literals);
    EXPECT_EQ(literals.size(), 1u);
}

// The text overloads parse the value while adding. Parts missing from the text end up as 0: "1, 2"
// gives the vector (1, 2, 0).
TEST(AttributesContainerTest, AddFromTextStartsFromTheStartValue)
{
    auto attributes = makeEmptyContainer();
    attributes->addInt("i", L"12", 1);
    attributes->addFloat("f", L"2.5");
    attributes->addBool("b", L"true");
    attributes->addColor("c", L"ff112233");
    attributes->addVector3d("v", L"1, 2");
    attributes->addBox3d("box", L"1 2 3");
    attributes->addLine2d("line", L"");
    // The last argument is the tag, as the check of attribute 7 confirms. The u8 type sets it
    // apart from the byte count that the overload taking raw bytes expects.
    attributes->addBinary("bin", L"00ab", u8{1});
    attributes->addUserPointer("p", L"0x10");
    EXPECT_EQ(attributes->getInt("i"), 12);
    EXPECT_EQ(attributes->getAttribute(0)->getTag(), 1);
    EXPECT_EQ(attributes->getFloat("f"), 2.5f);
    EXPECT_TRUE(attributes->getBool("b"));
    // The eight hex digits are read with alpha first: ff, then red 11, green 22 and blue 33.
    EXPECT_EQ(attributes->getColor("c").color, video::SColor(0xFF, 0x11, 0x22, 0x33).color);
    EXPECT_EQ(attributes->getVector3d("v"), core::vector3df(1, 2, 0));
    // Text replaces every component: the parts it does not give read 0.
    EXPECT_EQ(attributes->getBox3d("box"), core::aabbox3df(1, 2, 3, 0, 0, 0));
    EXPECT_EQ(attributes->getLine2d("line"), core::line2df(0, 0, 0, 0));
    unsigned char bytes[2] = {};
    attributes->getBinary("bin", bytes, 2);
    EXPECT_EQ(bytes[1], 0xAB);
    EXPECT_EQ(attributes->getAttributeType("bin"), EAT_BINARY);
    EXPECT_EQ(attributes->getAttribute(7)->getTag(), 1);
    EXPECT_EQ(attributes->getUserPointer("p"), reinterpret_cast<void*>(std::uintptr_t{0x10}));
}

// An enumeration keeps its text together with its list of literals. The list ends with a null
// pointer, which is how its length is known.
TEST(AttributesContainerTest, EnumerationsByPositionAndLiteral)
{
    const char* const literals[] = {"Point", "Spot", "Directional", nullptr};
    auto attributes = makeEmptyContainer();
    // Position 7 lies past the three literals, so the text is empty and matches none of them.
    attributes->addEnum("missing", 7, literals);
    EXPECT_STREQ(attributes->getEnum("missing"), "");
    EXPECT_EQ(attributes->getEnumIndex("missing", literals), -1);
    attributes->addEnum("e", 1, literals);
    EXPECT_STREQ(attributes->getEnum("e"), "Spot");
    EXPECT_EQ(attributes->getEnumIndex("e", literals), 1);
    EXPECT_EQ(attributes->getEnumIndex("e", nullptr), -1);
    // Null literals leave the stored list in place; the copy read below still has all three.
    attributes->setEnum("e", "spot", nullptr);
    // The container compares with case, the attribute without.
    EXPECT_EQ(attributes->getEnumIndex("e", literals), -1);
    EXPECT_EQ(attributes->getInt("e"), 1);
    std::vector<std::string> copied;
    attributes->getEnumLiterals("e", copied);
    EXPECT_EQ(copied, (std::vector<std::string>{"Point", "Spot", "Directional"}));
    attributes->addInt("i", 1);
    attributes->getEnumLiterals("i", copied);
    // An integer has no literals, so the vector keeps the three from the call before.
    EXPECT_EQ(copied.size(), 3u);
}

// beginGroup enters a group of that name in the current group, or creates it first. endGroup goes
// back to the parent.
TEST(AttributesContainerTest, GroupsWithACursor)
{
    auto attributes = makeEmptyContainer();
    attributes->addInt("root", 1);
    attributes->beginGroup("Light");
    EXPECT_STREQ(attributes->getGroupName(), "Light");
    attributes->addInt("inner", 2);
    // Lookups do not climb to the parent, so "root" reads as missing inside the group.
    EXPECT_EQ(attributes->getInt("root"), 0);
    attributes->beginGroup("Light", 2);
    EXPECT_STREQ(attributes->getGroupName(), "Light2");
    attributes->endGroup();
    attributes->endGroup();
    // Entering "Light" again finds the old value and adds no second group, which the count of 2 at
    // the root later confirms.
    attributes->beginGroup("Light");
    EXPECT_EQ(attributes->getInt("inner"), 2);
    EXPECT_EQ(attributes->getGroupCount(), 1);
    attributes->endGroup();
    attributes->beginGroup(3);
    EXPECT_STREQ(attributes->getGroupName(), "group3");
    attributes->endGroup();
    EXPECT_EQ(attributes->getGroupCount(), 2);
    EXPECT_STREQ(attributes->getGroupName(), "");

    ASSERT_TRUE(attributes->enterGroup(0));
    EXPECT_STREQ(attributes->getGroupName(), "Light");
    attributes->endGroup();
    // Two groups give positions 0 and 1. A refused enterGroup returns false and leaves the cursor
    // alone, so no endGroup may follow it.
    EXPECT_FALSE(attributes->enterGroup(2));
    EXPECT_FALSE(attributes->enterGroup(-1));
    // Closing the root is a caller fault; the cursor stays at the root.
    attributes->endGroup();
    EXPECT_EQ(attributes->getInt("root"), 1);

    attributes->beginGroup("Light");
    attributes->beginGroup("Deep");
    // Clearing two levels down empties the whole tree and puts the cursor back at the root, as the
    // group it stood in no longer exists.
    attributes->clear();
    EXPECT_STREQ(attributes->getGroupName(), "");
    EXPECT_EQ(attributes->getGroupCount(), 0);
    EXPECT_EQ(attributes->getAttributeCount(), 0);
}

TEST(AttributesContainerTest, EveryTableTypeRoundTripsThroughItsText)
{
    // Each attribute is named after its operations, so the table can pair the
    // writer with the reader.
    auto attributes = makeEmptyContainer();
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    attributes->addInt("Int", -2147483647 - 1);
    attributes->addFloat("Float", 0.1f);
    attributes->addBool("Bool", true);
    attributes->addColor("Color", video::SColor(0x80, 0x10, 0x20, 0x30));
    attributes->addColorf("Colorf", video::SColorf(0.1f, 0.2f, 0.3f, 0.4f));
    attributes->addVector2di("Vector2di", core::vector2di(1, -2));
    attributes->addVector3di("Vector3di", core::vector3di(1, -2, 3));
    attributes->addVector4di("Vector4di", core::vector4d<s32>(1, -2, 3, -4));
    attributes->addVector2d("Vector2d", core::vector2df(0.5f, 1e-7f));
    attributes->addVector3d("Vector3d", core::vector3df(1.0f / 3.0f, 2, 3));
    attributes->addVector4d("Vector4d", core::vector4df(1, 2, 3, 4));
    attributes->addRect("Rect", core::recti(0, 0, 640, 480));
    attributes->addMatrix2("Matrix2", core::matrix2(1, 2, 3, 4));
    core::matrix3 m3;
    m3[4] = 0.25f;
    attributes->addMatrix3("Matrix3", m3);
    core::matrix4 m4;
    m4.setTranslation(core::vector3df(1, 2, 3));
    attributes->addMatrix("Matrix", m4);
    attributes->addQuaternion("Quaternion", core::quaternion(0.1f, 0.2f, 0.3f, 0.9f));
    attributes->addBox3d("Box3d", core::aabbox3df(-1, -2, -3, 1, 2, 3));
    attributes->addPlane("Plane", core::plane3df(0, 0, 1, -4));
    attributes->addTriangle(
        "Triangle", core::triangle3df(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), core::vector3df(7, 8, 9)));
    attributes->addLine2d("Line2d", core::line2df(1, 2, 3, 4));
    attributes->addLine3d("Line3d", core::line3df(1, 2, 3, 4, 5, 6));
    int object = 0;
    attributes->addUserPointer("UserPointer", &object);

    auto copy = makeEmptyContainer();
// Only Name is used; the list passes six arguments to each entry. The text of each attribute goes
// through the matching add call into the copy, and the copy must print the same text again. Narrow
// text is compared only when there was wide text to copy.
#define TESSEL_TEST_ROUND_TRIP(Name, Type, Param, Class, Default, Start)               \
    {                                                                                  \
        const std::wstring text = attributes->getStringW(#Name);                       \
        copy->add##Name(#Name, text.c_str());                                          \
        EXPECT_EQ(copy->getAttributeType(#Name), attributes->getAttributeType(#Name)); \
        EXPECT_EQ(copy->getStringW(#Name), text) << #Name;                             \
        if (!text.empty()) {                                                           \
            EXPECT_EQ(copy->getString(#Name), attributes->getString(#Name)) << #Name;  \
        }                                                                              \
    }
    // Each type in the list needs an add above. One without it would give the copy an extra
    // attribute, and the count check would fail.
    TESSEL_ATTRIBUTES_VALUE_TYPES(TESSEL_TEST_ROUND_TRIP)
#undef TESSEL_TEST_ROUND_TRIP
    EXPECT_EQ(copy->getAttributeCount(), attributes->getAttributeCount());
    // Equal text alone could hide digits lost while printing, so these compare the parsed values
    // with the originals.
    EXPECT_EQ(copy->getMatrix("Matrix"), m4);
    EXPECT_EQ(copy->getVector3d("Vector3d"), core::vector3df(1.0f / 3.0f, 2, 3));
    EXPECT_EQ(copy->getColor("Color").color, video::SColor(0x80, 0x10, 0x20, 0x30).color);
    // A user pointer has no wide text: the copy starts null.
    EXPECT_EQ(copy->getUserPointer("UserPointer"), nullptr);
}

// The reference count shows what the container holds: it must be back at 1, the test's own
// pointer, once the container lets go.
TEST(AttributesContainerTest, LightsAreHeldByReference)
{
    auto attributes = makeEmptyContainer();
    boost::intrusive_ptr<video::CLight> light = video::CLight::create();
    attributes->addLight("light", light);
    EXPECT_EQ(attributes->getLight("light"), light);
    EXPECT_EQ(attributes->getAttributeType("light"), EAT_LIGHT);
    EXPECT_EQ(attributes->getStringW("light"), L"light");
    // Null drops the reference but keeps the attribute, so adding "other" brings the count to 2.
    attributes->setLight("light", nullptr);
    EXPECT_EQ(light->getReferenceCount(), 1);
    attributes->setLight("other", light);
    EXPECT_EQ(attributes->getAttributeCount(), 2);
    attributes->addLight("text", L"light");
    // Text cannot name a light, so the attribute is added with none.
    EXPECT_EQ(attributes->getLight(2), nullptr);
    attributes->clear();
    EXPECT_EQ(light->getReferenceCount(), 1);
}

TEST(AttributesContainerTest, BinaryAndArrays)
{
    auto attributes = makeEmptyContainer();
    const unsigned char bytes[] = {0xDE, 0xAD};
    attributes->addBinary("bin", bytes, 2);
    EXPECT_EQ(attributes->getString("bin"), "dead");
    unsigned char buffer[3] = {1, 1, 1};
    attributes->getBinary(0, buffer, 3);
    EXPECT_EQ(buffer[0], 0xDE);
    // Two bytes are stored and three asked for; the rest of the buffer is filled with zero.
    EXPECT_EQ(buffer[2], 0);
    // A negative size copies nothing, and a negative size given to setBinary stores no bytes.
    attributes->getBinary("bin", buffer, -4);
    EXPECT_EQ(buffer[0], 0xDE);
    attributes->setBinary("other", bytes, -1);
    EXPECT_EQ(attributes->getString("other"), "");
    // Setting replaces the whole value, so the length shrinks from two bytes to one.
    attributes->setBinary(0, bytes + 1, 1);
    EXPECT_EQ(attributes->getString(0), "ad");

    const std::vector<std::wstring> items = {L"a", L"b"};
    attributes->addArray("list", items);
    EXPECT_EQ(attributes->getArray("list"), items);
    // Ignored like other sets outside the list, so "list" stays at position 2.
    attributes->setArray(-1, {});
    attributes->setArray("list", {L"c"});
    EXPECT_EQ(attributes->getArray(2), std::vector<std::wstring>{L"c"});
    attributes->setArray("new", items);
    EXPECT_EQ(attributes->getAttributeType("new"), EAT_STRINGWARRAY);
}

// The number is appended to the name with its sign. At 600 characters the name would show any cut
// made by a shorter fixed buffer.
TEST(AttributesContainerTest, LongGroupNamesAreKeptWhole)
{
    auto attributes = makeEmptyContainer();
    const std::string name(600, 'g');
    attributes->beginGroup(name.c_str(), -12);
    EXPECT_EQ(std::string(attributes->getGroupName()), name + "-12");
    attributes->endGroup();
}
