/*
 * Drives the store through its life cycle: creation, Init with good and bad feeds, Reset, and
 * destruction. The store is shared by the whole process, so the fixture destroys it before and
 * after each test. OfflineStoreInspector gives access to the item list, the promotion and the
 * initialized flag, and a RecordingLogSink collects the log lines. The tests rely on Init
 * attaching new objects before it parses, which is why a failed Init still leaves a list to
 * inspect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OfflineTestSupport.h"
#include "oi/OfflineStore.h"

namespace {

using oi::OfflineStore;
using oi::OfflineStoreInspector;
using oi::test::Item;
using oi::test::ItemNames;
using oi::test::LinesAt;
using zkwebtools::test::RecordingLogSink;

// A failed Init logs two of these: first the line of the buffer that failed, then kInitialLine.
constexpr const char* kItemsLine = "Offline Store failed to parse the items buffer.";
constexpr const char* kPromotionLine = "Offline Store failed to parse the promotion buffer.";
constexpr const char* kInitialLine = "Offline Store failed to parse the initial buffer.";
// A bare member without outer braces, to be joined into a larger object.
constexpr const char* kPromotion = "\"promotion\":{\"end_date\":\"2026-12-31\",\"description\":\"Winter sale\"}";

// Built once, on the first call. The gold item has 12 over a replaced 10, which makes HasPromotion
// true for this feed; silver has no offer.
const std::string& TwoItemFeed()
{
    static const std::string text = "{\"prices\":[" + Item("gold", 12, ",\"replaced_quantity\":10") + "," +
                                    Item("silver", 5) + "]," + kPromotion + "}";
    return text;
}

// Each test starts and ends without a store.
class OfflineStoreTest : public ::testing::Test {
protected:
    // The result is ignored because there may be no store to destroy.
    void SetUp() override { OfflineStore::DestroyInstance(); }
    void TearDown() override { OfflineStore::DestroyInstance(); }
};

// Checks that repeated calls neither create a second store nor destroy one twice, using the call
// log as evidence.
TEST_F(OfflineStoreTest, OneStoreUntilDestroyedAndEveryCallLogged)
{
    // The log belongs to the process and survives the store, so entries from earlier tests have to
    // go first.
    oi::CallLog().clear();
    OfflineStore* store = OfflineStore::GetInstance();
    EXPECT_EQ(store, OfflineStore::GetInstance());
    // Four characters that are not JSON: Init fails, yet the call is still logged with its size.
    EXPECT_EQ(store->Init("feed"), zkwebtools::kResultInvalidArgument);
    EXPECT_TRUE(OfflineStore::DestroyInstance());
    EXPECT_FALSE(OfflineStore::DestroyInstance());
    const std::vector<std::string> expected = {"OfflineStore::OfflineStore", "OfflineStore::Init 4",
                                               "OfflineStore::~OfflineStore"};
    EXPECT_EQ(oi::CallLog(), expected);
}

// Each feed must give its code, its item names and its log lines, whether or not Init succeeds.
TEST_F(OfflineStoreTest, FeedTextsGiveTheirCatalogueAndLines)
{
    const std::string items = "\"prices\":[" + Item("gold", 12) + "," + Item("silver", 5) + "]";
    struct Case {
        std::string text;
        int32_t code;
        std::vector<std::string> names;
        bool promotion;
        std::vector<std::string> minor;
        std::vector<std::string> major;
    };
    // The promotion flag comes from offers on the items, not from the "promotion" member: empty
    // prices beside a full promotion give false. In the row with items "a", "" and "c", the empty
    // name refuses the whole list, so "a" is lost too. Without a promotion member Init fails, but
    // both items remain.
    const Case cases[] = {
        {TwoItemFeed(), 0, {"gold", "silver"}, true, {}, {}},
        {"this is not JSON", zkwebtools::kResultInvalidArgument, {}, false, {}, {kItemsLine, kInitialLine}},
        {"{" + items + "}",
         static_cast<int32_t>(0x8000100au),
         {"gold", "silver"},
         false,
         {},
         {kPromotionLine, kInitialLine}},
        {"{\"prices\":[" + Item("a", 1) + "," + Item("", 1) + "," + Item("c", 1) + "]," + kPromotion + "}",
         zkwebtools::kResultInvalidArgument,
         {},
         false,
         {"StoreOfflineItem parse failed [0x80000002] on : (*it) >> item\n"},
         {kItemsLine, kInitialLine}},
        {std::string("{\"prices\":[],") + kPromotion + "}", 0, {}, false, {}, {}},
        {std::string("{") + kPromotion + "}",
         static_cast<int32_t>(0x80000000u),
         {},
         false,
         {},
         {kItemsLine, kInitialLine}},
        {"{" + items + ",\"promotion\":{}}", 0, {"gold", "silver"}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without a fresh store, the row after a successful one would be refused as already
        // initialized.
        OfflineStore::DestroyInstance();
        RecordingLogSink sink;
        OfflineStore* store = OfflineStore::GetInstance();
        EXPECT_EQ(store->Init(c.text), c.code);
        EXPECT_EQ(OfflineStoreInspector::Initialized(*store), c.code == 0);
        const oi::StoreOfflineItemArray* list = OfflineStoreInspector::Items(*store);
        // Holds for failing rows too, since Init attaches the list before it parses.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ItemNames(*list), c.names);
        EXPECT_EQ(list->HasPromotion(), c.promotion);
        EXPECT_EQ(LinesAt(sink, zkwebtools::kLogMinor), c.minor);
        EXPECT_EQ(LinesAt(sink, zkwebtools::kLogMajor), c.major);
    }
}

// Reads a full promotion and then an empty one through the same store, so that texts left over
// from the first would show.
TEST_F(OfflineStoreTest, PromotionKeepsItsTextsAndAnEmptyOneNone)
{
    OfflineStore* store = OfflineStore::GetInstance();
    ASSERT_EQ(store->Init(TwoItemFeed()), 0);
    const oi::PromotionOI* promotion = OfflineStoreInspector::Promotion(*store);
    ASSERT_NE(promotion, nullptr);
    EXPECT_EQ(promotion->m_endDate.Get(), "2026-12-31");
    EXPECT_EQ(promotion->m_description.Get(), "Winter sale");

    // Needed because a second Init on an initialized store is refused.
    store->Reset();
    ASSERT_EQ(store->Init("{\"prices\":[],\"promotion\":{}}"), 0);
    // Fetched again: Reset released the object that the old pointer referred to.
    promotion = OfflineStoreInspector::Promotion(*store);
    EXPECT_FALSE(promotion->m_endDate.IsSet());
    EXPECT_FALSE(promotion->m_description.IsSet());
}

// The second feed is valid and empty, so if Init did take it, the items and the description would
// disappear.
TEST_F(OfflineStoreTest, SecondInitChangesNothing)
{
    OfflineStore* store = OfflineStore::GetInstance();
    ASSERT_EQ(store->Init(TwoItemFeed()), 0);
    // Kept for the address comparison below, which shows that the refused Init returned before it
    // replaced either object.
    const oi::StoreOfflineItemArray* items = OfflineStoreInspector::Items(*store);
    const oi::PromotionOI* promotion = OfflineStoreInspector::Promotion(*store);
    RecordingLogSink sink;
    EXPECT_EQ(store->Init("{\"prices\":[],\"promotion\":{}}"), zkwebtools::kResultInvalidState);
    EXPECT_EQ(LinesAt(sink, zkwebtools::kLogMajor), std::vector<std::string>{"Offline Store is already initialized."});
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(OfflineStoreInspector::Items(*store), items);
    EXPECT_EQ(OfflineStoreInspector::Promotion(*store), promotion);
    EXPECT_EQ(ItemNames(*items), (std::vector<std::string>{"gold", "silver"}));
    EXPECT_EQ(promotion->m_description.Get(), "Winter sale");
    EXPECT_TRUE(OfflineStoreInspector::Initialized(*store));
}

// Reset releases both objects but keeps the store itself, so the same pointer is used for the next
// Init.
TEST_F(OfflineStoreTest, ResetForgetsTheCatalogueAndInitRebuildsIt)
{
    OfflineStore* store = OfflineStore::GetInstance();
    ASSERT_EQ(store->Init(TwoItemFeed()), 0);
    EXPECT_EQ(store->Reset(), 0);
    EXPECT_EQ(OfflineStoreInspector::Items(*store), nullptr);
    EXPECT_EQ(OfflineStoreInspector::Promotion(*store), nullptr);
    EXPECT_FALSE(OfflineStoreInspector::Initialized(*store));
    ASSERT_EQ(store->Init(TwoItemFeed()), 0);
    EXPECT_EQ(ItemNames(*OfflineStoreInspector::Items(*store)), (std::vector<std::string>{"gold", "silver"}));
    EXPECT_TRUE(OfflineStoreInspector::Initialized(*store));
}

// Unlike Reset, destruction ends the store, so the pointer has to be obtained again afterwards.
TEST_F(OfflineStoreTest, DestroyedStoreComesBackFreshAndEmpty)
{
    // SetUp has already removed any store, so there is nothing to destroy.
    EXPECT_FALSE(OfflineStore::DestroyInstance());
    OfflineStore* store = OfflineStore::GetInstance();
    ASSERT_EQ(store->Init(TwoItemFeed()), 0);
    EXPECT_TRUE(OfflineStore::DestroyInstance());
    store = OfflineStore::GetInstance();
    // A new store has no list or promotion until its first Init.
    EXPECT_EQ(OfflineStoreInspector::Items(*store), nullptr);
    EXPECT_EQ(OfflineStoreInspector::Promotion(*store), nullptr);
    EXPECT_FALSE(OfflineStoreInspector::Initialized(*store));
    EXPECT_EQ(store->Init(TwoItemFeed()), 0);
}

// The sanitizer run shows that the list and promotion a failed Init left
// attached are released by the next one.
TEST_F(OfflineStoreTest, InitAfterAFailedInitReplacesWhatItLeft)
{
    OfflineStore* store = OfflineStore::GetInstance();
    // The items parse and the missing promotion then fails, so Init stops with one item attached.
    const std::string noPromotion = "{\"prices\":[" + Item("gold", 12) + "]}";
    ASSERT_EQ(store->Init(noPromotion), static_cast<int32_t>(0x8000100au));
    EXPECT_EQ(ItemNames(*OfflineStoreInspector::Items(*store)), std::vector<std::string>{"gold"});
    // No Reset is needed in between, because the failed Init did not set the initialized flag.
    ASSERT_EQ(store->Init(TwoItemFeed()), 0);
    // One "gold", not two: the new list replaced the old one instead of adding to it.
    EXPECT_EQ(ItemNames(*OfflineStoreInspector::Items(*store)), (std::vector<std::string>{"gold", "silver"}));
}

}  // namespace
