/*
 * Drives property values, the script value stack and the numbered standard members through their
 * public calls and checks what comes back. Native setters leave what they saw in sSetterArgs and
 * sSetterValue, so a test resets these before a store and reads them right after it. Each test
 * creates its ScopedLibrary first, which makes the objects and values declared after it go away
 * before the library does. The property number checks also read the messages that the library host
 * collected.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASProperty.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/StandardMembers.h"

namespace {

using swfcore::ASEnvironment;
using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::String;
using swftest::make_native;
using swftest::make_plain_object;
using swftest::ScopedLibrary;

// No call can have -1 arguments, so a value still at -1 after a store means that the setter did
// not run.
int sSetterArgs = -1;
double sSetterValue = 0;

void setter_noting_its_argument(const FunctionCall& call)
{
    sSetterArgs = call.nargs;
    sSetterValue = call.arg(0).toNumber();
    // The 99 differs from each number the test stores, so it cannot be mistaken for the argument.
    call.result->setNumber(99);
}

TEST(ASProperty, GetterAndSetterProtocol)
{
    ScopedLibrary library;
    auto setter = make_native(setter_noting_its_argument);
    auto target = make_plain_object();
    ASValue property;
    property.makeProperty(ASValue(), ASValue(setter.get()));
    property.setPropertyTarget(target.get());

    // No getter: the caller's result stays.
    ASValue result(5);
    property.getPropertyValue(result);
    EXPECT_EQ(result.toNumber(), 5);
    property.callPropertyGetter(ASValue(target.get()), result);
    EXPECT_EQ(result.toNumber(), 5);

    sSetterArgs = -1;
    property.setPropertyValue(ASValue(12));
    EXPECT_EQ(sSetterArgs, 1);
    EXPECT_EQ(sSetterValue, 12);
    // One count is the test's own reference and the other belongs to the bound property. The
    // getter and setter calls above have given back whatever they took.
    EXPECT_EQ(target->getRefCount(), 2);

    // A store into a member holding a property goes through the setter (a
    // bound property would be read as it is stored, so store an unbound one).
    ASValue unbound;
    unbound.makeProperty(ASValue(), ASValue(setter.get()));
    target->setMemberByName(String("p"), unbound);
    // The read returns the property itself and does not run a getter, so the tag can be checked.
    EXPECT_EQ(ASValue(target.get()).getMemberValue(String("p")).tag(), ASValue::kProperty);
    sSetterArgs = -1;
    // The capital P reaches the member stored as "p": this store finds its member without regard
    // to case.
    target->setMemberByName(String("P"), ASValue(3));
    EXPECT_EQ(sSetterArgs, 1);
    EXPECT_EQ(sSetterValue, 3);
}

TEST(ASEnvironment, StackStorageByHint)
{
    ScopedLibrary library;
    // A hint of 8 is the largest that starts on the inline storage; heapEnv below asks for 9 and
    // starts on the heap.
    ASEnvironment inlineEnv(nullptr, 8);
    for (int i = 0; i < 8; ++i) {
        inlineEnv.push(ASValue(i));
    }
    EXPECT_TRUE(inlineEnv.stackIsInline());
    EXPECT_EQ(inlineEnv.stack().capacity(), 8);

    // A ninth push moves the stack to the heap with every value kept.
    auto object = make_plain_object();
    inlineEnv.push(ASValue(object.get()));
    EXPECT_FALSE(inlineEnv.stackIsInline());
    EXPECT_EQ(inlineEnv.stack().capacity(), 12);
    ASSERT_EQ(inlineEnv.stackSize(), 9);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(inlineEnv.stack()[i].toNumber(), i);
    }
    // The test holds one count and the stack slot the other.
    EXPECT_EQ(object->getRefCount(), 2);
    // 9 + 20 = 29 values exceed the 12 slots, so the heap storage has to grow again as well.
    for (int i = 0; i < 20; ++i) {
        inlineEnv.push(String("x"));
    }
    EXPECT_EQ(inlineEnv.stackSize(), 29);

    ASEnvironment heapEnv(nullptr, 9);
    EXPECT_FALSE(heapEnv.stackIsInline());
    // The hint only chooses the kind of storage here: nothing is reserved until the first push,
    // which takes one slot.
    EXPECT_EQ(heapEnv.stack().capacity(), 0);
    heapEnv.push(ASValue(1));
    EXPECT_EQ(heapEnv.stack().capacity(), 1);
}

// A long setter body on the inline stack of the setter protocol.
void setter_pushing_many(const FunctionCall& call)
{
    for (int i = 0; i < 30; ++i) {
        call.env->push(ASValue(i));
    }
    // The setter's one argument already lies at index 0, so loop value i lands at index i + 1 and
    // index 29 holds 28.
    sSetterValue = call.env->stack()[29].toNumber();
}

TEST(ASEnvironment, ASetterBodyMayPushPastTheInlineStorage)
{
    ScopedLibrary library;
    auto setter = make_native(setter_pushing_many);
    auto target = make_plain_object();
    ASValue property;
    property.makeProperty(ASValue(), ASValue(setter.get()));
    property.setPropertyTarget(target.get());
    sSetterValue = 0;
    property.setPropertyValue(ASValue(1));
    EXPECT_EQ(sSetterValue, 28);
}

TEST(StandardMembers, IndicesOfNames)
{
    ScopedLibrary library;
    // Several spellings share one index, such as "_x" and "x". Matching respects case, so "X" and
    // "Width" give -1, as the empty name does.
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"_x", 0},         {"x", 0},         {"X", -1},         {"_rotation", 10}, {"_zrotation", 10},
                 {"rotationZ", 10}, {"rotation", 10}, {"prototype", 48}, {"..", 37},        {"scaleZ", 100},
                 {"matrix3D", 98},  {"Width", -1},    {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(swfcore::get_standard_member_index(String(c.name)), c.index);
    }
    EXPECT_EQ(swfcore::get_standard_member_names().size(), 132);
}

// Handles only "_x" (index 0).
class XOnlyDouble : public ASObject {
public:
    XOnlyDouble() : ASObject(nullptr) {}
    bool getStandardMember(int32_t index, ASValue& result) override
    {
        if (index != 0) {
            // False lets the lookup go on to the stored members, which is how number 8 gets the 2
            // stored as "_width".
            return false;
        }
        result.setNumber(11);
        return true;
    }
};

TEST(StandardMembers, PropertyNumbers)
{
    ScopedLibrary library;
    auto object = swftest::make_object<XOnlyDouble>();
    // Number 19 reads the member of exactly this name.
    object->setMemberByName(String("@@ mystery"), ASValue(19));
    object->setMemberByName(String("width"), ASValue(1));
    object->setMemberByName(String("_width"), ASValue(2));
    ASValue result;
    swfcore::get_property_by_number(result, object.get(), 0);
    EXPECT_EQ(result.toNumber(), 11);
    swfcore::get_property_by_number(result, object.get(), 19);
    EXPECT_EQ(result.toNumber(), 19);
    swfcore::get_property_by_number(result, object.get(), 8);
    EXPECT_EQ(result.toNumber(), 2);
    // "width" and "_width" remain two separate members on this object, so the later store of 2 has
    // not replaced the 1.
    EXPECT_EQ(ASValue(object.get()).getMemberValue(String("width")).toNumber(), 1);

    library.host.prints.clear();
    swfcore::get_property_by_number(result, object.get(), 22);
    // The result still held 2 from the read of number 8, so undefined shows that an invalid number
    // overwrites it.
    EXPECT_TRUE(result.isUndefined());
    swfcore::set_property_by_number(object.get(), -1, ASValue(1));
    ASSERT_EQ(library.host.prints.size(), 2u);
    EXPECT_EQ(library.host.prints[0].second, "error: invalid property query, property number 22\n");
    EXPECT_EQ(library.host.prints[1].second, "error: invalid setProperty, property number -1\n");
    // Number 13 is written to the member "_name".
    swfcore::set_property_by_number(object.get(), 13, ASValue(5));
    EXPECT_EQ(ASValue(object.get()).getMemberValue(String("_name")).toNumber(), 5);
}

}  // namespace
