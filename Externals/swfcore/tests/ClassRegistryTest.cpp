/*
 * Exercises the registry that maps package and class names to the player's script classes: lookup,
 * package creation, interned names, static initialisation and instance creation. The boolean
 * passed to each registry call changes its effect: it decides whether a missing package is made,
 * whether a name shares its id, or whether a lookup runs pending initialisers. Each test builds
 * its own library and player, so the packages and classes it adds do not reach the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"

namespace {

using swfcore::ASClass;
using swfcore::ASValue;
using swfcore::ClassRegistry;
using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

// Stands in as the player's host and counts the class initialisations reported to it, whichever
// class they are for.
class CountingRenderFX : public swfcore::RenderFX {
public:
    void onScriptInitialized(swfcore::ASObject* /*scriptClass*/) override { ++initialised; }
    int initialised = 0;
};

TEST(ClassRegistry, ClassLookupsAreCaseSensitive)
{
    ScopedLibrary library;
    Player player;
    ClassRegistry& registry = player.getClassRegistry();
    const struct {
        const char* package;
        const char* name;
        bool found;
    } cases[] = {
        {"", "Object", true},
        {"", "object", false},
        {"", "int", true},
        {"", "Int", false},
        {"", "Math", true},
        {"", "Array", true},
        {"flash.events", "Event", true},
        {"flash.events", "event", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the lookup leaves static initialisers alone, so these cases test the name
        // matching only.
        ASClass* found = registry.lookupClass(String(c.package), String(c.name), false);
        EXPECT_EQ(found != nullptr, c.found);
        if (found != nullptr) {
            EXPECT_STREQ(found->getName().c_str(), c.name);
        }
    }
}

TEST(ClassRegistry, FindingAPackageWithoutCreateAddsNothing)
{
    ScopedLibrary library;
    Player player;
    ClassRegistry& registry = player.getClassRegistry();
    EXPECT_EQ(registry.findPackage(String("com.example"), false), nullptr);
    // Counted after one failed search, so the next search shows that repeating it adds no package
    // either.
    const int32_t packages = registry.getPackageCount();
    EXPECT_EQ(registry.findPackage(String("com.example"), false), nullptr);
    EXPECT_EQ(registry.getPackageCount(), packages);
    swfcore::ASPackage* made = registry.findPackage(String("com.example"), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(registry.getPackageCount(), packages + 1);
    // A later search without create returns the same package object, not a copy.
    EXPECT_EQ(registry.findPackage(String("com.example"), false), made);
    EXPECT_STREQ(made->toString(), "[package com.example]");
}

TEST(ClassRegistry, InternedNamesShareAnIdOnlyWhenUnique)
{
    ScopedLibrary library;
    Player player;
    ClassRegistry& registry = player.getClassRegistry();
    const int32_t a = registry.internName(String("name"), true);
    EXPECT_EQ(registry.internName(String("name"), true), a);
    // Case counts here too: "Name" is a different text and gets an id of its own.
    EXPECT_NE(registry.internName(String("Name"), true), a);
    // With false each call hands out a fresh id even for a text already known, so a, p1 and p2 are
    // three different ids for "name".
    const int32_t p1 = registry.internName(String("name"), false);
    const int32_t p2 = registry.internName(String("name"), false);
    EXPECT_NE(p1, a);
    EXPECT_NE(p1, p2);
    // Every id names the same interned text.
    EXPECT_EQ(&registry.getName(p1), &registry.getName(a));
    EXPECT_STREQ(registry.getName(p2).c_str(), "name");
    // An id with no name behind it gives an empty text instead of failing.
    EXPECT_STREQ(registry.getName(9999).c_str(), "");
}

TEST(ClassRegistry, TheTopLevelIntIsTheClassNotTheConversion)
{
    ScopedLibrary library;
    Player player;
    swfcore::ASPackage* top = player.getClassRegistry().findPackage(String(""), false);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->hasMember(String("int")));
    ASValue value;
    ASSERT_TRUE(top->getMember(String("int"), value));
    // The package member and the registry lookup must lead to the same class object, since scripts
    // can reach the class either way.
    EXPECT_EQ(value.toObject(), player.getClassRegistry().lookupClass(String(""), String("int"), false));
    ASSERT_TRUE(top->getMember(String("trace"), value));
    EXPECT_NE(value.toObject(), nullptr);
    EXPECT_FALSE(top->getMember(String("nothing"), value));
}

TEST(ClassRegistry, StaticInitialisationRunsOnceWhenAskedFor)
{
    ScopedLibrary library;
    Player player;
    CountingRenderFX host;
    player.setRenderFX(&host);
    ClassRegistry& registry = player.getClassRegistry();
    swfcore::ASPackage* package = registry.findPackage(String("p"), true);
    ASClass* base = ASClass::createBuiltin(&player, "Base", nullptr, ASValue());
    ASClass* derived = new (swfcore::swf_new(sizeof(ASClass))) ASClass(&player, base, "Derived", nullptr, ASValue());
    // Both classes are marked by hand, so that there is something for the first initialising
    // lookup to run.
    base->setStaticInitPending(true);
    derived->setStaticInitPending(true);
    package->addClass(base);
    package->addClass(derived);

    EXPECT_EQ(registry.lookupClass(String("p"), String("Derived"), false), derived);
    EXPECT_TRUE(derived->isStaticInitPending());
    EXPECT_EQ(host.initialised, 0);
    // The first use initialises the base first, then the class; later uses
    // run nothing.
    EXPECT_EQ(registry.lookupClass(String("p"), String("Derived"), true), derived);
    EXPECT_FALSE(base->isStaticInitPending());
    // Only Derived was asked for, yet the count is 2: one report for Base and one for Derived.
    EXPECT_EQ(host.initialised, 2);
    registry.lookupClass(String("p"), String("Derived"), true);
    registry.lookupClass(String("p"), String("Base"), true);
    // With the pending marks gone, two more initialising lookups leave the count at 2, even the
    // one that names Base directly.
    EXPECT_EQ(host.initialised, 2);
    String qualified;
    derived->getQualifiedName(qualified);
    EXPECT_STREQ(qualified.c_str(), "p.Derived");
}

// Creation goes by the class's factory, so a class that can be looked up may still give no
// instance. Math is such a class: the lookup test above finds it, yet createInstance returns null
// for it, just as it does for an unknown package.
TEST(ClassRegistry, InstancesComeFromTheClassFactory)
{
    ScopedLibrary library;
    Player player;
    ClassRegistry& registry = player.getClassRegistry();
    swfcore::ASObject* object = registry.createInstance(String(""), String("Object"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getClass(), registry.lookupClass(String(""), String("Object"), false));
    // No factory, or no class: no object.
    EXPECT_EQ(registry.createInstance(String(""), String("Math")), nullptr);
    EXPECT_EQ(registry.createInstance(String("nowhere"), String("Object")), nullptr);
}

}  // namespace
