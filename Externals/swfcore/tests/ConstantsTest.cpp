/*
 * Covers the library's small global services: logging through the host, the fixed name tables, the
 * profiler categories and the random generator. Logging depends on the installed host interface,
 * so one test runs without a ScopedLibrary and the next one with it. The tables and the generator
 * are compared with literal values, so changing an entry or the algorithm has to be matched here.
 */
#include <gtest/gtest.h>

#include <string>

#include "SwfTestSupport.h"
#include "swfcore/core/Constants.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/core/String.h"
#include "zkf/core/ProfilerCategory.h"

namespace {

using swfcore::String;
using swftest::ScopedLibrary;

TEST(Log, WithoutAHostNothingIsPrinted)
{
    // The two calls below mean something only while no host is installed, so a host left behind by
    // another test ends this one here.
    ASSERT_EQ(swfcore::get_host_interface(), nullptr);
    EXPECT_EQ(swfcore::log_message("lost %d\n", 1), 0);
    EXPECT_EQ(swfcore::log_error("lost\n"), 0);
}

TEST(Log, TextsReachTheHostWithTheirLevelCut)
{
    ScopedLibrary library;
    // The log functions return what the host's print returned, not a length of their own.
    EXPECT_EQ(swfcore::log_message("frame %d of %s\n", 3, "root"), library.host.result);
    EXPECT_EQ(swfcore::log_error("%s", "bad tag"), library.host.result);
    // Longer than a message may be: of the 600 characters the first 499 reach the host and the
    // rest are dropped.
    const std::string longText(600, 'x');
    swfcore::log_message("%s", longText.c_str());
    // The entries are indexed below, so a wrong count has to end the test first.
    ASSERT_EQ(library.host.prints.size(), 3u);
    EXPECT_EQ(library.host.prints[0], std::make_pair(0, std::string("frame 3 of root\n")));
    EXPECT_EQ(library.host.prints[1], std::make_pair(1, std::string("bad tag")));
    EXPECT_EQ(library.host.prints[2].second, longText.substr(0, 499));
}

TEST(Constants, NamesOfPropertiesAndTextFormats)
{
    // Indices 22 and -1 lie outside the table and give an empty name, so callers may pass an
    // unchecked index.
    const struct {
        int32_t index;
        const char* name;
    } properties[] = {{0, "_x"}, {13, "_name"}, {19, "@@ mystery"}, {21, "_ymouse"}, {22, ""}, {-1, ""}};
    for (const auto& c : properties) {
        EXPECT_STREQ(swfcore::get_property_name(c.index).c_str(), c.name) << c.index;
    }
    EXPECT_FALSE(swfcore::get_property_name(0).isPermanent());
    EXPECT_STREQ(swfcore::get_text_format_name(0).c_str(), "font");
    EXPECT_STREQ(swfcore::get_text_format_name(12).c_str(), "leading");

    const String* permanents[] = {&swfcore::get_default_instance_name(), &swfcore::get_as3_root_name(),
                                  &swfcore::get_stage_name(), &swfcore::get_placement_name()};
    const char* texts[] = {"", "root1", "stage", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(permanents[i]->isPermanent()) << i;
        EXPECT_STREQ(permanents[i]->c_str(), texts[i]);
    }
    // Both texts are empty, but they must be two separate String objects, so the addresses are
    // compared.
    EXPECT_NE(permanents[0], permanents[3]);
    EXPECT_EQ(swfcore::kHtmlEntities[1].replacement, L'&');
    EXPECT_EQ(std::wstring(swfcore::kHtmlEntities[4].name), L"");
}

TEST(Constants, ProfilerCategories)
{
    const struct {
        swfcore::ProfilerCategoryId id;
        const char* name;
        bool enabled;
    } cases[] = {
        {swfcore::SPC_UPDATE, "swfcore/Update", true},
        {swfcore::SPC_LOADING, "swfcore/Loading", true},
        {swfcore::SPC_EVENT_DISPATCH, "swfcore/Event Dispatch", false},
        {swfcore::SPC_GLYPH_CACHE, "swfcore/Glyph Cache", false},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(swfcore::get_profiler_category(c.id).GetName(), c.name);
        EXPECT_EQ(swfcore::get_profiler_category(c.id).IsEnabled(), c.enabled) << c.name;
    }
}

// The first values after seeding with 987654321 (and with 0, which stands
// for 12345), as tests/random_values.py computes them from the generator's
// description.
TEST(RandomGenerator, FirstValuesMatchTheIndependentScript)
{
    // The order matters as much as the values: each call to next must give the following entry.
    const uint32_t expected[] = {3168642946u, 3180673740u, 3939981913u, 2132033537u, 3233235308u, 369474450u,
                                 1306789115u, 3190790101u, 2065719489u, 496047865u,  3128765896u, 3598359887u};
    swfcore::RandomGenerator generator;
    generator.seed(swfcore::kRandomSeed);
    for (uint32_t value : expected) {
        EXPECT_EQ(generator.next(), value);
    }
    generator.seed(0);
    EXPECT_EQ(generator.next(), 870853078u);
    EXPECT_EQ(generator.next(), 812251510u);

    // The free functions draw from a generator of their own. Seeding restarts it, so it begins
    // with the same two values as the local one.
    swfcore::seed_random(swfcore::kRandomSeed);
    EXPECT_EQ(swfcore::random_next(), expected[0]);
    EXPECT_EQ(swfcore::random_next(), expected[1]);
}

}  // namespace
