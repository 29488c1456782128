/*
 * Checks the built-in Math, Array and flash.geom classes of an AS3 player from two sides. One test
 * wraps short instruction lists into a block, loads it into a new Player and compares the traces.
 * The other asks the class registry and the C++ factories directly, without bytecode. Both depend
 * on the Player being switched to AS3 before anything is loaded or looked up.
 */
#include <gtest/gtest.h>

#include <string>

#include "Avm2TestSupport.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassRegistry.h"

namespace as3_builtin_rows {

using swftest::ScopedLibrary;

// A block whose entry script runs `code`; "TRACE" traces the top value.
// $geom names the package flash.geom.
std::string script(std::string code)
{
    // The value to trace is already on top when the receiver is pushed, so swap puts the receiver
    // beneath its argument, the order callpropvoid needs. The net effect is to consume one value.
    const std::string call = "findpropstrict \"trace\"\n  swap\n  callpropvoid \"trace\" 1";
    for (size_t at = code.find("TRACE"); at != std::string::npos; at = code.find("TRACE", at + call.size())) {
        code.replace(at, 5, call);
    }
    // The receiver is pushed on the scope stack first because findpropstrict and getlex search
    // that stack. Register 0 holds the receiver, which leaves 1 to 7 for the code.
    return "ns $geom package \"flash.geom\"\nmn $Rect qname $geom \"Rectangle\"\nmn $Point qname $geom \"Point\"\n"
           "method $main\nend\nbody $main\n  maxstack 10\n  locals 8\n  maxscope 4\n  getlocal0\n  pushscope\n" +
           code + "\n  returnvoid\nend\nscript\n  init $main\nend\n";
}

// Error output is checked here, so a script that fails halfway is reported even if its traces so
// far happen to match the row.
std::string run(const std::string& source)
{
    ScopedLibrary library;
    swfcore::Player player;
    player.setAS3(true);
    auto abc = swftest::read_abc(player, swftest::assemble_abc(source, false), false);
    swftest::run_entry_script(player, *abc);
    const swftest::Printed printed = swftest::take_prints(library.host);
    EXPECT_EQ(printed.errors, "");
    return printed.out;
}

TEST(As3Builtins, MathArrayAndRectangleThroughBytecode)
{
    // Rectangle(10, 20, 30, 40) has right 10 + 30 = 40 and bottom 20 + 40 = 60, and the point (40,
    // 20) on its right edge counts as inside. Setting x to 0 leaves the right edge at 40, so the
    // width grows from 30 to 40. Two rectangles that meet at x = 10 intersect, yet their
    // intersection has width 0. The sort with flag 16 gives 9,10,100, where text order would give
    // 10,100,9.
    const struct {
        const char* name;
        std::string source;
        const char* printed;
    } rows[] = {
        {"the Math class carries the Math members",
         script("getlex \"Math\"\n getproperty \"PI\"\n TRACE\n getlex \"Math\"\n pushbyte 3\n pushbyte 7\n"
                "callproperty \"max\" 2\n TRACE"),
         "3.1415926535898\n7\n"},
        {"new Array(3) and the sort flags",
         script("getlex \"Array\"\n pushbyte 3\n construct 1\n getproperty \"length\"\n TRACE\n"
                "getlex \"Array\"\n getproperty \"NUMERIC\"\n TRACE"),
         "3\n16\n"},
        {"array literals are arrays of the class and sort",
         script("pushbyte 10\n pushbyte 9\n pushbyte 100\n newarray 3\n setlocal1\n getlocal1\n pushbyte 16\n"
                "callproperty \"sort\" 1\n TRACE\n getlocal1\n getlex \"Array\"\n istypelate\n TRACE"),
         "9,10,100\ntrue\n"},
        {"Rectangle(10, 20, 30, 40)",
         script("findpropstrict $Rect\n pushbyte 10\n pushbyte 20\n pushbyte 30\n pushbyte 40\n"
                "constructprop $Rect 4\n setlocal1\n getlocal1\n getproperty \"right\"\n TRACE\n"
                "getlocal1\n getproperty \"bottom\"\n TRACE\n getlocal1\n pushbyte 40\n pushbyte 20\n"
                "callproperty \"contains\" 2\n TRACE\n getlocal1\n pushbyte 40\n callproperty \"contains\" 1\n"
                "TRACE\n getlocal1\n pushbyte 0\n setproperty \"x\"\n getlocal1\n getproperty \"width\"\n TRACE"),
         "40\n60\ntrue\nfalse\n40\n"},
        {"rectangles sharing an edge",
         script("findpropstrict $Rect\n pushbyte 0\n pushbyte 0\n pushbyte 10\n pushbyte 10\n"
                "constructprop $Rect 4\n setlocal1\n findpropstrict $Rect\n pushbyte 10\n pushbyte 0\n"
                "pushbyte 10\n pushbyte 10\n constructprop $Rect 4\n setlocal2\n getlocal1\n getlocal2\n"
                "callproperty \"intersects\" 1\n TRACE\n getlocal1\n getlocal2\n callproperty \"intersection\" 1\n"
                "getproperty \"width\"\n TRACE\n getlocal1\n getlocal2\n callproperty \"containsRect\" 1\n TRACE\n"
                "getlocal1\n findpropstrict $Point\n pushbyte 5\n pushbyte 5\n constructprop $Point 2\n"
                "callproperty \"containsPoint\" 1\n TRACE"),
         "true\n0\nfalse\ntrue\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.source), row.printed);
    }
}

TEST(As3Builtins, TheGeomPackageAndTheFactories)
{
    ScopedLibrary library;
    swfcore::Player player;
    player.setAS3(true);
    swfcore::ClassRegistry& registry = player.getClassRegistry();
    swfcore::ASPackage* geom = registry.findPackage(swfcore::String("flash.geom"), false);
    ASSERT_NE(geom, nullptr);
    // The count matches the table below, so a class added to the package has to be entered there
    // as well.
    EXPECT_EQ(geom->getClassCount(), 5);
    const struct {
        const char* name;
        // A negative classId marks a class whose createInstance must answer null; the others must
        // make an object that answers to that id.
        int32_t classId;
    } classes[] = {{"Rectangle", 63}, {"Point", 29}, {"ColorTransform", 32}, {"Matrix", 30}, {"Transform", -1}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        swfcore::ASClass* asClass = geom->findClass(swfcore::String(c.name), false);
        ASSERT_NE(asClass, nullptr);
        swfcore::StrongRef<swfcore::ASObject> made(asClass->createInstance(&player));
        if (c.classId < 0) {
            EXPECT_EQ(made.get(), nullptr);  // Transforms come from display objects only
        } else {
            ASSERT_NE(made.get(), nullptr);
            EXPECT_TRUE(made->is(c.classId));
        }
    }
    // The factories make class instances in an AS3 movie.
    swfcore::StrongRef<swfcore::ASObject> point = swfcore::makePoint(&player, 1.0f, 2.0f);
    ASSERT_NE(point.get(), nullptr);
    // A non-null class shows that the object was made as an instance of its AS3 class and not as a
    // bare native object.
    EXPECT_NE(point->getClass(), nullptr);
    swfcore::StrongRef<swfcore::ASObject> array = swfcore::createArray(&player);
    ASSERT_NE(array.get(), nullptr);
    EXPECT_NE(array->getClass(), nullptr);
    swfcore::Matrix copied;
    // One field away from its default is enough to show that the given matrix reaches the new
    // object.
    copied.tx = 4.0f;
    swfcore::StrongRef<swfcore::ASObject> matrix = swfcore::makeMatrix(&player, &copied);
    // 30 is the id the table above expects of Matrix.
    auto* asMatrix = swfcore::as_cast<30, swfcore::ASMatrix>(matrix.get());
    ASSERT_NE(asMatrix, nullptr);
    EXPECT_EQ(asMatrix->matrix.tx, 4.0f);
}

}  // namespace as3_builtin_rows
