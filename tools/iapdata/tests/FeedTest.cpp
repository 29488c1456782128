/*
 * Checks the feed from two sides: text from WriteFeed is parsed back by the offline store's own
 * record classes, and files written by the iapdata program are compared with that text.
 * ExpectReadsBack compares field by field, then starts the OfflineStore singleton on the same text
 * and destroys it, so that no instance is left for the next test. The program test can then
 * compare plain bytes, since the content of WriteFeed(SampleFeed()) is checked by the sample test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Feed.h"
#include "oi/OfflineStore.h"
#include "oi/PromotionOI.h"
#include "oi/StoreOfflineItemArray.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// A failed ASSERT returns from this helper alone, so the caller goes on with its next check. Here
// it keeps the loop from indexing past the end of written when the counts differ.
void ExpectPrices(const oi::ItemPriceArray& read, const std::vector<iapdata::FeedPrice>& written)
{
    ASSERT_EQ(read.GetCount(), written.size());
    for (uint32_t i = 0; i < read.GetCount(); ++i) {
        EXPECT_EQ(read.GetAt(i)->m_currency.Get(), written[i].currency);
        EXPECT_EQ(read.GetAt(i)->m_price.Get(), written[i].price);
    }
}

// The feed read back by the offline store's own records.
void ExpectReadsBack(const iapdata::Feed& feed)
{
    const std::string text = iapdata::WriteFeed(feed);
    oi::StoreOfflineItemArray items;
    ASSERT_EQ(items.ParseText(text), 0) << text;
    ASSERT_EQ(items.GetCount(), feed.items.size());
    for (uint32_t i = 0; i < items.GetCount(); ++i) {
        const iapdata::FeedItem& written = feed.items[i];
        SCOPED_TRACE(written.name);
        const oi::StoreOfflineItem& item = *items.GetItemAt(i);
        EXPECT_EQ(item.m_name.Get(), written.name);
        EXPECT_EQ(item.m_quantity.Get(), written.quantity);
        // Presence and value are checked apart: an absent replaced quantity is expected to read as
        // 0, so the value alone could not tell it from a written 0.
        EXPECT_EQ(item.m_regular_quantity.IsSet(), written.replacedQuantity.has_value());
        EXPECT_EQ(item.m_regular_quantity.Get(), written.replacedQuantity.value_or(0));
        EXPECT_EQ(item.m_categories, written.categories);
        ASSERT_EQ(item.GetBillingMethodCount(), written.billingMethods.size());
        for (uint32_t m = 0; m < item.GetBillingMethodCount(); ++m) {
            const oi::BillingMethod& method = *item.GetBillingMethodAt(m);
            EXPECT_EQ(method.m_type.Get(), written.billingMethods[m].type);
            EXPECT_EQ(method.m_name.Get(), written.billingMethods[m].name);
            ExpectPrices(method.m_itemPrices, written.billingMethods[m].prices);
            ExpectPrices(method.m_replacedItemPrices, written.billingMethods[m].replacedPrices);
        }
    }
    oi::PromotionOI promotion;
    ASSERT_EQ(promotion.ParseText(text), 0);
    EXPECT_EQ(promotion.m_endDate.Get(), feed.endDate);
    EXPECT_EQ(promotion.m_description.Get(), feed.description);

    // The result is ignored because an instance may or may not exist yet; the call makes Init
    // below work on a fresh one.
    oi::OfflineStore::DestroyInstance();
    EXPECT_EQ(oi::OfflineStore::GetInstance()->Init(text), 0);
    EXPECT_TRUE(oi::OfflineStore::DestroyInstance());
}

TEST(IapDataFeedTest, SampleFeedReadsBackThroughTheOfflineStore)
{
    const iapdata::Feed& feed = iapdata::SampleFeed();
    ASSERT_GE(feed.items.size(), 2u);
    ExpectReadsBack(feed);
    // The sample shows a promotion: a bonus quantity and a replaced price.
    oi::StoreOfflineItemArray items;
    ASSERT_EQ(items.ParseText(iapdata::WriteFeed(feed)), 0);
    EXPECT_TRUE(items.HasPromotion());
}

TEST(IapDataFeedTest, SmallFeedsReadBack)
{
    iapdata::Feed empty;
    empty.endDate = "2030-01-01";
    empty.description = "Quote \" and slash \\";
    // Pins the exact text: no items gives [], and the quote and the backslash are each escaped.
    EXPECT_EQ(iapdata::WriteFeed(empty),
              "{\n  \"prices\": [],\n  \"promotion\": {\n    \"end_date\": \"2030-01-01\",\n"
              "    \"description\": \"Quote \\\" and slash \\\\\"\n  }\n}\n");
    ExpectReadsBack(empty);

    iapdata::Feed one = empty;
    // Copied from empty, so the escaped description is read back again, now beside an item. 0.5
    // and 1.25 are exact in binary, which suits the exact comparison in ExpectPrices.
    one.items.push_back({"pack", 3, 2, {"a", "b"}, {{"platform", "card", {{"USD", 0.5}}, {{"USD", 1.25}}}}});
    ExpectReadsBack(one);
}

TEST(IapDataFeedTest, ProgramWritesTheSameFeedOnEveryRunAndIntoTheSampleData)
{
    zktest::TempFolder folder("iapdata");
    const std::string program = IAPDATA_PROGRAM;
    ASSERT_EQ(zktest::RunCommand(program + " feed " + (folder / "one.dat")).exitCode, 0);
    ASSERT_EQ(zktest::RunCommand(program + " feed " + (folder / "two.dat")).exitCode, 0);
    const zktest::CommandOutcome minimal = zktest::RunCommand(program + " minimal " + (folder / "data"));
    ASSERT_EQ(minimal.exitCode, 0) << minimal.output;
    const std::string expected = iapdata::WriteFeed(iapdata::SampleFeed());
    EXPECT_EQ(folder.Read("one.dat"), expected);
    EXPECT_EQ(folder.Read("two.dat"), expected);
    EXPECT_EQ(folder.Read(std::string("data/") + iapdata::kFeedFileName), expected);
    EXPECT_FALSE(folder.Has("one.dat.tmp"));
    // Unlike minimal, feed makes no folder: the temporary file cannot be opened under absent,
    // WriteWhole returns false and the program exits with 1.
    EXPECT_NE(zktest::RunCommand(program + " feed " + (folder / "absent/out.dat")).exitCode, 0);
}

}  // namespace
