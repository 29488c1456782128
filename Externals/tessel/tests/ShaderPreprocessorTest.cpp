/*
 * Checks how the shader preprocessor turns each __tessel_parameter call into a #define whose name
 * carries the properties given in the call. preprocessText runs it on a text, gathers the
 * expansions and the logged errors, and splices the expansions into the text so that a whole
 * result can be compared. The tests go through well-formed calls, several calls in one text, the
 * message for each malformed form, and what the list still holds after a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/video/CShaderReplacementList.h"
#include "tessel/video/ShaderPreprocessor.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// ok and errors are kept apart because a call can fail without a message, as
// __tessel_parameter(foo) does.
struct SPreprocessResult {
    bool ok;
    std::vector<std::string> expansions;
    std::vector<std::string> errors;
    // The text with every call replaced by its expansion.
    std::string rewritten;
};

// The replacements hold pointers into text, so text must stay alive and unchanged until the
// splicing is done. The result takes string copies and does not depend on it afterwards.
SPreprocessResult preprocessText(const std::string& text)
{
    tesseltest::RecordingLogger logger;
    CShaderReplacementList list;
    SPreprocessResult result;
    result.ok = preprocessShaderSource(text.data(), text.size(), list);
    const char* copied = text.data();
    for (const CShaderReplacementList::SReplacement& replacement : list) {
        result.expansions.push_back(replacement.expansion);
        // copied marks the end of the last replaced call, so this adds the untouched text between
        // two calls. It relies on replacements that are in text order and do not overlap.
        result.rewritten.append(copied, replacement.start);
        result.rewritten += replacement.expansion;
        copied = replacement.end;
    }
    // Adds what follows the last call, or the whole text when there was no replacement.
    result.rewritten.append(copied, text.data() + text.size());
    for (const auto& message : logger.messages) {
        EXPECT_EQ(message.level, ELL_ERROR);
        result.errors.push_back(message.text);
    }
    return result;
}

}  // namespace

TEST(ShaderPreprocessorTest, CallsExpandToDefinesWithPropertiesInFixedOrder)
{
    // The suffixes come out as sem, tc, id, inst however the call orders its properties:
    // instancing=10, texcoord=TexCoord1, id=3, semantic=Time gives
    // _semTime_tcTexCoord1_id3_inst10. What stands between the end of the property list and the
    // closing parenthesis is dropped. The replacement adds no line break, so a y right after the
    // call ends up as id1y.
    const struct {
        const char* text;
        const char* rewritten;
    } cases[] = {
        {"uniform vec4 foo;\n", "uniform vec4 foo;\n"},
        {"__tessel_parameter(foo, (semantic = S, id = 2))\n", "#define foo foo_tesselprops_semS_id2\n"},
        {"__tessel_parameter ( foo ,\n( id=2,semantic=S) )\n", "#define foo foo_tesselprops_semS_id2\n"},
        {"__tessel_parameter(u_x, (instancing=10, texcoord=TexCoord1, id=3, semantic=Time) ignored)\n",
         "#define u_x u_x_tesselprops_semTime_tcTexCoord1_id3_inst10\n"},
        {"x __tessel_parameter(a,(id=1))y", "x #define a a_tesselprops_id1y"},
        // Inside a longer identifier the keyword is not a call.
        {"my__tessel_parameter(a,(id=0)) __tessel_parameters", "my__tessel_parameter(a,(id=0)) __tessel_parameters"},
    };
    for (const auto& c : cases) {
        const SPreprocessResult result = preprocessText(c.text);
        EXPECT_TRUE(result.ok) << c.text;
        EXPECT_TRUE(result.errors.empty()) << c.text;
        EXPECT_EQ(result.rewritten, c.rewritten);
    }
}

TEST(ShaderPreprocessorTest, TwoCallsGiveTwoReplacementsInTextOrder)
{
    const SPreprocessResult result =
        preprocessText("__tessel_parameter(a, (id=1))\nuniform float a;\n__tessel_parameter(b, (semantic=Time))\n");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.expansions,
              (std::vector<std::string>{"#define a a_tesselprops_id1", "#define b b_tesselprops_semTime"}));
}

TEST(ShaderPreprocessorTest, MalformedCallsFailWithTheirMessage)
{
    // An integer may not start with 0, which rules out both 0 and 02. The "missing '('" text also
    // serves for a missing comma or equals sign, as in (id:1) and (id=1 id=2). A null error marks
    // a call that fails without logging.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"__tessel_parameter(foo, (id = 0))", "integer parsing error"},
        {"__tessel_parameter(foo, (id = 02))", "integer parsing error"},
        {"__tessel_parameter(foo, (id = x))", "integer parsing error"},
        {"__tessel_parameter(foo, (id", "unexpected end-of-file when parsing macro arguments"},
        {"__tessel_parameter(foo, (id = ", "unexpected end-of-file when parsing macro arguments"},
        {"__tessel_parameter", "unexpected end-of-file when parsing macro arguments"},
        {"__tessel_parameter(", "unexpected end-of-file when parsing macro arguments"},
        {"__tessel_parameter x", "missing '(' after macro identifier"},
        {"__tessel_parameter(foo; (id=1))", "missing '(' after macro identifier"},
        {"__tessel_parameter(foo, (id:1))", "missing '(' after macro identifier"},
        {"__tessel_parameter(foo, (id=1 id=2))", "missing '(' after macro identifier"},
        {"__tessel_parameter(1foo, (id=1))", "invalid identifier"},
        {"__tessel_parameter(foo, (semantic=2))", "invalid identifier"},
        {"__tessel_parameter(foo, (colour=2))", "invalid keyword"},
        {"__tessel_parameter(foo, (=2))", "invalid keyword"},
        {"__tessel_parameter(foo, )", "missing argument"},
        {"__tessel_parameter(foo, (id=1, ))", "missing argument"},
        {"__tessel_parameter(foo, (id=1 ))", "missing argument"},
        {"__tessel_parameter(foo, (id=1)", "missing closing ')'"},
        {"__tessel_parameter(foo)", nullptr},
    };
    for (const auto& c : cases) {
        const SPreprocessResult result = preprocessText(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_TRUE(result.expansions.empty()) << c.text;
        EXPECT_EQ(result.errors, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.text;
    }
}

TEST(ShaderPreprocessorTest, AFailureKeepsTheCallsFoundBeforeIt)
{
    const SPreprocessResult result = preprocessText("__tessel_parameter(a, (id=1))\n__tessel_parameter(b, (id=0))\n");
    EXPECT_FALSE(result.ok);
    // The replacement found before the failure stays in the list, so a caller has to look at the
    // return value; a list with entries does not mean success.
    EXPECT_EQ(result.expansions, std::vector<std::string>{"#define a a_tesselprops_id1"});
}
