/*
 * Checks the script-visible matrix, point, colour transform and transform objects by running small
 * scripts and comparing what they trace. Helpers return pieces of script text, which the rows join
 * into whole scripts with their expected output. run_geometry loads a script into a new movie,
 * puts the geometry object in place, advances the movie and returns its output, so no variable
 * passes from row to row. Since helpers handle code and not values, an expression given to one may
 * run several times.
 */
#include <gtest/gtest.h>

#include <string>

#include "Avm2TestSupport.h"
#include "BuiltinScriptSupport.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassRegistry.h"

namespace geometry_rows {

using namespace as2;

// new flash.geom.NAME(args): the geometry object sits in the global
// object's flash.geom until the AS2 MovieClip methods bind flash.
std::string geom(const std::string& name, const Args& args = {})
{
    // The order is that of the stack: arguments lowest, then the object that owns the constructor,
    // then its name on top for newmethod.
    return pushed_args(args) + get(var("flash"), "geom") + str(name) + "newmethod\n";
}

std::string run_geometry(const std::string& script)
{
    swftest::LoadedMovie movie(movie_json(script, 8));
    swfcore::ASValue flash;
    movie.player.getGlobal()->getMemberByName(swfcore::String("flash"), flash);
    // A missing flash object fails the test, but the script still runs, so the check below has to
    // keep the null from being used.
    EXPECT_NE(flash.toObject(), nullptr);
    if (flash.toObject() != nullptr) {
        const swfcore::StrongRef<swfcore::ASObject> object = swfcore::registerGeomObject(&movie.player);
        // Has to happen before advance, which runs the script that looks up flash.geom.
        flash.toObject()->setMemberByName(swfcore::String("geom"), swfcore::ASValue(object.get()));
    }
    movie.advance();
    return movie.output();
}

// A number rounded to three decimals, so float results read plainly.
std::string rounded(const std::string& value)
{
    // Multiplies by 1000, rounds and divides again: 0.25 goes through 250 and comes back as 0.25,
    // while the tiny remainder that a cosine of pi/2 leaves becomes 0.
    return call(var("Math"), "round", {value + lit("1000") + "multiply\n"}) + lit("1000") + "divide\n";
}

// The expected text is the whole output, one newline for each trace, so an extra or lost line
// fails the row too.
struct Row {
    const char* name;
    std::string script;
    const char* printed;
};

// The argument is script code and is evaluated once per field. Given a constructor call it makes
// six matrices, which is fine, but code with side effects would repeat them; such calls are run
// first through drop.
std::string matrix_text(const std::string& m)
{
    std::string code = rounded(get(m, "a"));
    for (const char* field : {"b", "c", "d", "tx", "ty"}) {
        // The space is added before the field, which turns the running value into a string, so
        // that the later add2 joins text instead of summing numbers.
        code += str(" ") + "add2\n" + rounded(get(m, field)) + "add2\n";
    }
    return trace(code);
}

std::string point_text(const std::string& p)
{
    return trace(rounded(get(p, "x")) + str(",") + "add2\n" + rounded(get(p, "y")) + "add2\n");
}

// The rows pin the field layout: x becomes a*x + b*y + tx and y becomes c*x + d*y + ty. With 1 2 3
// 4 5 6 the point (1,1) gives 1+2+5 = 8 and 3+4+6 = 13. Later operations apply to the result of
// earlier ones, so scaling by 2 after moving by 10 gives 20, and moving after scaling gives 10.
TEST(Geometry, MatricesAndPoints)
{
    const std::string m = var("m");
    const std::string p = var("p");
    // Inverting 2 0 0 4 2 8 gives 0.5 and 0.25, with offsets -2/2 = -1 and -8/4 = -2; without a
    // determinant only the offsets are negated, over an identity. Infinity and NaN are stored as
    // 0. Normalizing (3,4), of length 5, to 10 doubles it to (6,8); a length of 0 or none changes
    // nothing. The last row counts the names enumerate2 pushes until it meets the null that ends
    // them.
    const Row rows[] = {
        {"rotated by pi/2",
         setv("m", geom("Matrix")) + drop(call(m, "rotate", {get(var("Math"), "PI") + lit("2") + "divide\n"})) +
             matrix_text(m) + point_text(call(m, "transformPoint", {geom("Point", {lit("1"), lit("0")})})),
         "0 -1 1 0 0 0\n0,1\n"},
        {"the six arguments and transformPoint",
         setv("m", geom("Matrix", {lit("1"), lit("2"), lit("3"), lit("4"), lit("5"), lit("6")})) + matrix_text(m) +
             point_text(call(m, "transformPoint", {geom("Point", {lit("1"), lit("1")})})),
         "1 2 3 4 5 6\n8,13\n"},
        {"translate after scale, and scale after translate",
         setv("m", geom("Matrix")) + drop(call(m, "scale", {lit("2"), lit("2")})) +
             drop(call(m, "translate", {lit("10"), lit("0")})) + trace(get(m, "tx")) + setv("m", geom("Matrix")) +
             drop(call(m, "translate", {lit("10"), lit("0")})) + drop(call(m, "scale", {lit("2"), lit("2")})) +
             trace(get(m, "tx")),
         "10\n20\n"},
        {"concat puts the argument after the receiver",
         setv("m", geom("Matrix", {lit("1"), lit("0"), lit("0"), lit("1"), lit("5"), lit("0")})) +
             drop(call(m, "concat", {geom("Matrix", {lit("2"), lit("0"), lit("0"), lit("2")})})) + matrix_text(m),
         "2 0 0 2 10 0\n"},
        {"inverting a matrix without determinant",
         setv("m", geom("Matrix", {lit("0"), lit("0"), lit("0"), lit("0"), lit("3"), lit("4")})) +
             drop(call(m, "invert")) + matrix_text(m),
         "1 0 0 1 -3 -4\n"},
        {"inverting and cloning",
         setv("m", geom("Matrix", {lit("2"), lit("0"), lit("0"), lit("4"), lit("2"), lit("8")})) +
             setv("k", call(m, "clone")) + drop(call(m, "invert")) + matrix_text(m) + matrix_text(var("k")),
         "0.5 0 0 0.25 -1 -2\n2 0 0 4 2 8\n"},
        {"properties store finite floats, names in any case",
         setv("m", geom("Matrix")) + setm(m, "a", lit("double:inf")) + setm(m, "TX", lit("double:nan")) +
             setm(m, "Ty", lit("7")) + setm(m, "other", lit("3")) + matrix_text(m) + trace(get(m, "other")),
         "0 0 0 1 0 7\n3\n"},
        {"extra and missing matrix arguments",
         matrix_text(geom("Matrix", {lit("1"), lit("2"), lit("3"), lit("4"), lit("5"), lit("6"), lit("7")})) +
             matrix_text(geom("Matrix", {lit("3")})),
         "1 2 3 4 5 6\n3 0 0 1 0 0\n"},
        {"point length and normalize",
         setv("p", geom("Point", {lit("3"), lit("4")})) + trace(get(p, "length")) +
             drop(call(p, "normalize", {lit("10")})) + point_text(p) + drop(call(p, "normalize", {lit("0")})) +
             point_text(p) + drop(call(p, "normalize")) + point_text(p),
         "5\n6,8\n6,8\n6,8\n"},
        {"normalize leaves the origin alone",
         setv("p", geom("Point")) + drop(call(p, "normalize", {lit("5")})) + point_text(p), "0,0\n"},
        {"a point takes exactly two arguments",
         point_text(geom("Point", {lit("3")})) + point_text(geom("Point", {lit("3"), lit("4"), lit("5")})),
         "0,0\n0,0\n"},
        {"add and subtract",
         setv("p", geom("Point", {lit("1"), lit("2")})) +
             point_text(call(p, "add", {geom("Point", {lit("10"), lit("20")})})) +
             point_text(call(p, "subtract", {geom("Point", {lit("10"), lit("20")})})) +
             trace(call(p, "add", {lit("3")})),
         "11,22\n-9,-18\nundefined\n"},
        {"methods do not enumerate",
         setv("n", lit("0")) + geom("Matrix") + "enumerate2\nnext: push null\nequals2\nif done\n" +
             setv("n", var("n") + lit("1") + "add2\n") + "jump next\ndone:\n" + trace(var("n")),
         "0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_geometry(row.script), row.printed);
    }
}

// Prints without rounding, so the rows use values such as 0.5 and whole numbers that come out
// exactly.
std::string color_text(const std::string& ct)
{
    std::string code = get(ct, "redMultiplier");
    for (const char* field : {"greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset", "greenOffset",
                              "blueOffset", "alphaOffset"}) {
        code += str(" ") + "add2\n" + get(ct, field) + "add2\n";
    }
    return trace(code);
}

// The colour 16744448 is 0xFF8000, which sets the offsets to 255, 128 and 0, clears the three
// colour multipliers and leaves alpha alone. On the sprite, a scale of 2 in the matrix reads as an
// _xscale of 200, and an alpha multiplier of 0.5 as an _alpha of 50. Values of the wrong kind are
// ignored on writing, and Transform gives null for anything that is not a display object.
TEST(Geometry, ColorTransformsAndTransforms)
{
    const std::string c = var("c");
    const std::string t = var("t");
    // Code for the sprite the script runs on, whose _x, _y, _xscale and _alpha show whether a
    // write to the transform took effect.
    const std::string self = var("this");
    const Row rows[] = {
        {"eight arguments, and nine give the identity",
         color_text(geom("ColorTransform",
                         {lit("0.5"), lit("1"), lit("1"), lit("1"), lit("10"), lit("20"), lit("30"), lit("40")})) +
             color_text(geom("ColorTransform", {lit("2"), lit("2"), lit("2"), lit("2"), lit("2"), lit("2"), lit("2"),
                                                lit("2"), lit("2")})),
         "0.5 1 1 1 10 20 30 40\n1 1 1 1 0 0 0 0\n"},
        {"color writes the offsets and reads as undefined",
         setv("c", geom("ColorTransform")) + setm(c, "color", lit("16744448")) + color_text(c) +
             trace(get(c, "color")) + setm(c, "RGB", lit("255")) + color_text(c) +
             setm(c, "alphaOffset", lit("double:inf")) + trace(get(c, "alphaOffset")),
         "0 0 0 1 255 128 0 0\nundefined\n0 0 0 1 0 0 255 0\n0\n"},
        {"a sprite's transform reads its matrix",
         setm(self, "_x", lit("5")) + setv("t", get(self, "transform")) + matrix_text(get(t, "matrix")) +
             trace(get(self, "transform") + t + "equals2\n"),
         "1 0 0 1 5 0\ntrue\n"},
        {"writing matrix and colorTransform moves and fades the sprite",
         setv("t", get(self, "transform")) +
             setm(t, "matrix", geom("Matrix", {lit("2"), lit("0"), lit("0"), lit("2"), lit("7"), lit("8")})) +
             trace(get(self, "_x")) + trace(get(self, "_xscale")) +
             setm(t, "colorTransform", geom("ColorTransform", {lit("1"), lit("1"), lit("1"), lit("0.5")})) +
             trace(get(self, "_alpha")) + matrix_text(get(get(self, "transform"), "concatenatedMatrix")),
         "7\n200\n50\n2 0 0 2 7 8\n"},
        {"writing concatenatedMatrix is ignored, as are other values",
         setv("t", get(self, "transform")) +
             setm(t, "concatenatedMatrix",
                  geom("Matrix", {lit("3"), lit("0"), lit("0"), lit("3"), lit("9"), lit("9")})) +
             setm(t, "matrix", lit("5")) + trace(get(self, "_x")) +
             matrix_text(get(get(self, "transform"), "concatenatedMatrix")),
         "0\n1 0 0 1 0 0\n"},
        {"Transform of a display object, and of anything else",
         setm(self, "_y", lit("3")) + matrix_text(get(geom("Transform", {self}), "matrix")) +
             trace(geom("Transform", {lit("1")})) + trace(geom("Transform")),
         "1 0 0 1 0 3\nnull\nnull\n"},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since the rows share the assertion below.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_geometry(row.script), row.printed);
    }
}

}  // namespace geometry_rows
