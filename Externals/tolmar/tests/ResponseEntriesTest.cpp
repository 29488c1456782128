/*
 * Checks how a JSON response body is turned into a list of typed entries, and how an owner's kind
 * and name are joined into one text. Parsing appends to the caller's list and reports a failure by
 * its return value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolmar/ServiceFacade.h"

namespace {

using tolmar::ServiceResponse;

TEST(ResponseEntriesTest, BodiesBecomeEntriesOfTheOperationsKind)
{
    struct Case {
        std::string body;
        int32_t result;
        size_t entries;
    };
    // An array gives one entry per element, null gives none, and another value gives one. In "[[1,
    // 2]]" only the outer array is taken apart, so there is a single entry.
    const Case cases[] = {
        {R"([{"a": 1}, {"b": 2}, {}])", 0, 3},
        {"null", 0, 0},
        {"{}", 0, 1},
        {"[[1, 2]]", 0, 1},
        {"\"text\"", 0, 1},
        {"// the services' bodies may carry comments\n[1, /* two */ 2]", 0, 2},
        {"not json", -12, 0},
        {"[1, 2", -12, 0},
        {"", -12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<ServiceResponse> entries(1);  // entries are appended
        EXPECT_EQ(tolmar::ParseResponseEntries(entries, c.body, 24), c.result);
        // The entry that was there at the start must survive, and a body that fails to parse must
        // add nothing.
        ASSERT_EQ(entries.size(), c.entries + 1);
        for (size_t at = 1; at < entries.size(); ++at) {
            EXPECT_EQ(entries[at].type, 24);
        }
    }
    // A body cut short by its length is read only that far.
    std::vector<ServiceResponse> entries;
    const std::string body = "[1, 2][3]";
    // Six bytes cover "[1, 2]" and leave "[3]" unread, so two entries result.
    EXPECT_EQ(tolmar::ParseResponseEntries(entries, reinterpret_cast<const uint8_t*>(body.data()), 6, 8), 0);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(tolmar::ParseResponseEntries(entries, nullptr, 5, 8), -12);
}

TEST(ResponseEntriesTest, OwnerTexts)
{
    // An empty name or "me" gives plain "me" with no prefix; otherwise the number selects the
    // prefix put before the colon.
    EXPECT_EQ(tolmar::GetOwnerText(0, ""), "me");
    EXPECT_EQ(tolmar::GetOwnerText(1, "me"), "me");
    EXPECT_EQ(tolmar::GetOwnerText(1, "bob"), "google:bob");
    EXPECT_EQ(tolmar::GetOwnerText(7, "bob"), "vandor:bob");
}

}  // namespace
