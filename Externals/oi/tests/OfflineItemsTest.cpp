/*
 * Checks the parsing, lookup, writing and dumping of the offline records without going through the
 * store. The rule tests are tables: each row holds a JSON text with the result code and MINOR log
 * lines it must give, and a loop parses it into a fresh record while a RecordingLogSink collects
 * the lines. The remaining tests follow one list or record through several calls and check what an
 * earlier call left behind. Expected log lines are compared whole, so a changed format or
 * statement text in the parsers fails here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OfflineTestSupport.h"
#include "oi/StoreOfflineItemArray.h"
#include "zkwebtools/JsonReader.h"

namespace {

using oi::test::Card;
using oi::test::ItemNames;
using oi::test::LinesAt;
using zkwebtools::JsonReader;
using zkwebtools::test::RecordingLogSink;

constexpr int32_t kInvalidArgument = zkwebtools::kResultInvalidArgument;
constexpr int32_t kInvalidState = zkwebtools::kResultInvalidState;

// The members are spliced in straight after the quantity, so the argument must start with a comma:
// ",\"category\":[]" gives {"item":"pack","quantity":12,"category":[]}.
std::string ItemWith(const std::string& members)
{
    return "{\"item\":\"pack\",\"quantity\":12" + members + "}";
}

// Covers what makes an item valid: at least one usable billing method, positive quantities, and
// categories given as an array of strings. A value that cannot be read costs a log line; one that
// reads but is refused, such as a quantity of 0, does not.
TEST(StoreOfflineItemTest, ItemRules)
{
    const std::string card = "\"billing_methods\":[" + Card() + "]";
    // A billing method that lacks its type, which is enough for it to be dropped from the list.
    const std::string typeless = "{\"name\":\"card\",\"price\":[{\"currency\":\"USD\",\"price\":1}]}";
    const std::string typelessLine =
        "BillingMethod parse failed [0x80000002] on : reader >> zkwebtools::JsonReader::ByName(\"type\", m_type)\n";
    // The %8x stays in this text as a placeholder; the byIndex lambda puts the expected code in
    // its place.
    const std::string byIndexLine =
        "StoreOfflineItem parse failed [0x%8x] on : sub_reader >> "
        "zkwebtools::JsonReader::ByIndex(it.index(), str)\n";
    const auto byIndex = [&byIndexLine](const char* code) {
        // Works on a copy, so the placeholder is still there for the next call. The 3 is the
        // length of "%8x".
        std::string line = byIndexLine;
        return line.replace(line.find("%8x"), 3, code);
    };
    struct Case {
        std::string text;
        int32_t code;
        uint32_t billingMethods;
        std::vector<std::string> categories;
        bool bonus;
        std::vector<std::string> minor;
    };
    // Bonus is true in one row, where the quantity of 12 from ItemWith exceeds the replaced 10.
    // Where a nested value fails, the inner record logs before the outer one, so the order of the
    // expected lines matters. A category given as a plain string is accepted and yields no
    // categories, but an array with a number in it fails the item.
    const Case cases[] = {
        // Billing methods: the invalid ones are dropped, none valid fails.
        {ItemWith(",\"billing_methods\":[" + Card() + "," + typeless + "]"), 0, 1, {}, false, {typelessLine}},
        {ItemWith(",\"billing_methods\":[" + typeless + "]"), kInvalidArgument, 0, {}, false, {typelessLine}},
        {ItemWith(",\"billing_methods\":[{\"type\":\"t\",\"name\":\"n\",\"price\":{\"currency\":\"USD\"}}," + Card() +
                  "]"),
         0,
         1,
         {},
         false,
         {"ItemPrice expected a json array",
          "BillingMethod parse failed [0x80000002] on : reader >> "
          "zkwebtools::JsonReader::ByName(\"price\", m_itemPrices)\n"}},
        {ItemWith(",\"billing_methods\":\"card\""),
         kInvalidArgument,
         0,
         {},
         false,
         {"BillingMethods expected a json array",
          "StoreOfflineItem parse failed [0x80000002] on : reader >> "
          "zkwebtools::JsonReader::ByName(\"billing_methods\", m_billingMethodArray)\n"}},
        // Quantities.
        {ItemWith(",\"replaced_quantity\":10," + card), 0, 1, {}, true, {}},
        {"{\"item\":\"pack\",\"quantity\":10,\"replaced_quantity\":10," + card + "}", 0, 1, {}, false, {}},
        {ItemWith(",\"replaced_quantity\":null," + card), 0, 1, {}, false, {}},
        {ItemWith(",\"replaced_quantity\":0," + card), kInvalidArgument, 0, {}, false, {}},
        {ItemWith(",\"replaced_quantity\":2.5," + card),
         kInvalidArgument,
         0,
         {},
         false,
         {"StoreOfflineItem parse failed [0x80000002] on : reader >> "
          "zkwebtools::JsonReader::ByName(\"replaced_quantity\", m_regular_quantity)\n"}},
        {"{\"item\":\"pack\",\"quantity\":0," + card + "}", kInvalidArgument, 0, {}, false, {}},
        {"{\"item\":\"pack\"," + card + "}",
         kInvalidArgument,
         0,
         {},
         false,
         {"StoreOfflineItem parse failed [0x80000002] on : reader >> "
          "zkwebtools::JsonReader::ByName(\"quantity\", m_quantity)\n"}},
        {"{\"item\":null}",
         kInvalidState,
         0,
         {},
         false,
         {"StoreOfflineItem parse failed [0x80000003] on : reader >> "
          "zkwebtools::JsonReader::ByName(\"item\", m_name)\n"}},
        // Categories.
        {ItemWith(",\"category\":[\"coins\",\"sale\"]," + card), 0, 1, {"coins", "sale"}, false, {}},
        {ItemWith(",\"category\":[\"coins\",7]," + card), kInvalidArgument, 0, {}, false, {byIndex("80000002")}},
        {ItemWith(",\"category\":{\"a\":\"coins\"}," + card), kInvalidState, 0, {}, false, {byIndex("80000003")}},
        {ItemWith("," + card), 0, 1, {}, false, {}},
        {ItemWith(",\"category\":\"coins\"," + card), 0, 1, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingLogSink sink;
        // A new item for each row, so that no field can come from the row before.
        oi::StoreOfflineItem item;
        EXPECT_EQ(item.Parse(JsonReader(c.text)), c.code);
        EXPECT_EQ(LinesAt(sink, zkwebtools::kLogMinor), c.minor);
        // A failed parse may leave the item reset or partly filled, so the fields are compared for
        // successful rows alone; the counts and lists in failing rows are not looked at.
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(item.GetBillingMethodCount(), c.billingMethods);
        EXPECT_EQ(item.m_categories, c.categories);
        EXPECT_EQ(item.m_categoryCount, c.categories.size());
        EXPECT_EQ(item.HasBonusQuantity(), c.bonus);
    }
}

// Separates values that are refused from values that cannot be read. A price of -1 and an empty
// currency are refused without a log line, while a price given as the string "1" fails to read and
// is logged. A price of 0 is valid.
TEST(ItemPriceTest, PriceRules)
{
    struct Case {
        const char* text;
        int32_t code;
        std::vector<std::string> minor;
    };
    // The array [1] has no members to look up by key, so it already fails at the currency, with
    // the invalid state code.
    const Case cases[] = {
        {"{\"currency\":\"USD\",\"price\":0}", 0, {}},
        {"{\"currency\":\"USD\",\"price\":2}", 0, {}},
        {"{\"currency\":\"USD\",\"price\":-1}", kInvalidArgument, {}},
        {"{\"currency\":\"\",\"price\":1}", kInvalidArgument, {}},
        {"{\"currency\":\"USD\",\"price\":\"1\"}",
         kInvalidArgument,
         {"ItemPrice parse failed [0x80000002] on : reader >> zkwebtools::JsonReader::ByName(\"price\", m_price)\n"}},
        {"[1]",
         kInvalidState,
         {"ItemPrice parse failed [0x80000003] on : reader >> "
          "zkwebtools::JsonReader::ByName(\"currency\", m_currency)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingLogSink sink;
        oi::ItemPrice price;
        EXPECT_EQ(price.Parse(JsonReader(c.text)), c.code);
        EXPECT_EQ(LinesAt(sink, zkwebtools::kLogMinor), c.minor);
    }
    // A negative price drops only itself from its list.
    oi::ItemPriceArray prices;
    // The result is 0 although one entry was bad; EUR moves up to index 0 because the dropped
    // entry leaves no gap.
    EXPECT_EQ(prices.ParseText("[{\"currency\":\"USD\",\"price\":-1},{\"currency\":\"EUR\",\"price\":0}]"), 0);
    ASSERT_EQ(prices.GetCount(), 1u);
    EXPECT_STREQ(prices.GetCurrencyAt(0), "EUR");
    EXPECT_EQ(prices.GetCurrencyAt(1), nullptr);
    // Malformed text empties the list, unlike StoreOfflineItemArray, which keeps its items in that
    // case.
    EXPECT_EQ(prices.ParseText("[1,"), kInvalidArgument);
    EXPECT_EQ(prices.GetCount(), 0u);
}

// Shows which failures keep the items of an earlier read and which lose them. The dividing line is
// whether the text has a "prices" value that is not null: from there on the old list is gone.
TEST(StoreOfflineItemArrayTest, AbsentPricesKeepThePreviousList)
{
    oi::StoreOfflineItemArray items;
    ASSERT_EQ(items.ParseText("{\"prices\":[" + oi::test::Item("gold", 3) + "]}"), 0);
    // Three ways of having no prices give the same code: the member is absent, it is null, or the
    // root is not an object. The cast turns the unsigned literal into the signed type that
    // ParseText returns.
    EXPECT_EQ(items.ParseText("{\"promotion\":{}}"), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(items.ParseText("{\"prices\":null}"), static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(items.ParseText("[]"), static_cast<int32_t>(0x80000000u));
    // This text breaks off after the colon, so it fails in the JSON reader and never reaches the
    // lookup of the member.
    EXPECT_EQ(items.ParseText("{\"prices\":"), kInvalidArgument);
    EXPECT_EQ(ItemNames(items), std::vector<std::string>{"gold"});
    // A null entry is refused as an item.
    EXPECT_EQ(items.ParseText("{\"prices\":[null]}"), kInvalidState);
    // The prices value was an array this time, so "gold" was cleared before the null entry failed.
    EXPECT_EQ(items.GetCount(), 0u);
}

// Two items share the name "gold" with quantities 3 and 7, so the test can tell which of them a
// lookup by name returns.
TEST(StoreOfflineItemArrayTest, QueriesFindTheFirstOfANameAndStopAtTheEnd)
{
    oi::StoreOfflineItemArray items;
    ASSERT_EQ(items.ParseText("{\"prices\":[" + oi::test::Item("gold", 3) + "," + oi::test::Item("gold", 7) + "," +
                              oi::test::Item("silver", 1) + "]}"),
              0);
    ASSERT_EQ(items.GetCount(), 3u);
    // Pointers are compared, not names, since the second "gold" would match by name as well.
    EXPECT_EQ(items.FindItemByName("gold"), items.GetItemAt(0));
    EXPECT_EQ(items.GetItem("silver"), items.GetItem(2u));
    EXPECT_EQ(items.FindItemByName("Gold"), nullptr);
    // With three items, index 3 is the first one past the end.
    EXPECT_EQ(items.GetItemAt(3), nullptr);
    const oi::StoreOfflineItem& gold = *items.GetItemAt(0);
    EXPECT_EQ(gold.m_quantity.Get(), 3);
    ASSERT_EQ(gold.GetBillingMethodCount(), 1u);
    EXPECT_NE(gold.GetBillingMethodAt(0), nullptr);
    EXPECT_EQ(gold.GetBillingMethodAt(1), nullptr);
    // These items carry neither a replaced quantity nor a pair of prices that would count as an
    // offer.
    EXPECT_FALSE(items.HasPromotion());
}

// Runs each pair of price lists through both the item's own check and the search over the list,
// which must agree.
TEST(StoreOfflineItemTest, ReplacedPriceNeedsOnePriceAndOneReplacedOfOneCurrency)
{
    struct Case {
        const char* prices;
        const char* replaced;
        bool expected;
    };
    // A replaced price that is null or a bare object does not fail the item; it just gives no
    // match. The last two rows have two prices on one side, which rules out a match even though a
    // USD price is present on both.
    const Case cases[] = {
        {"[{\"currency\":\"USD\",\"price\":1}]", "[{\"currency\":\"USD\",\"price\":2}]", true},
        // The amounts are not compared.
        {"[{\"currency\":\"USD\",\"price\":3}]", "[{\"currency\":\"USD\",\"price\":2}]", true},
        {"[{\"currency\":\"USD\",\"price\":1}]", "[{\"currency\":\"EUR\",\"price\":2}]", false},
        {"[{\"currency\":\"USD\",\"price\":1}]", "null", false},
        {"[{\"currency\":\"USD\",\"price\":1}]", "{\"currency\":\"USD\",\"price\":2}", false},
        {"[{\"currency\":\"USD\",\"price\":1},{\"currency\":\"EUR\",\"price\":1}]",
         "[{\"currency\":\"USD\",\"price\":2}]", false},
        {"[{\"currency\":\"USD\",\"price\":1}]",
         "[{\"currency\":\"USD\",\"price\":2},{\"currency\":\"USD\",\"price\":3}]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prices) + " " + c.replaced);
        // The item has a quantity but no replaced_quantity, so HasBonusQuantity is false and
        // HasPromotion can be true through the prices alone.
        const std::string text = std::string(
                                     "{\"prices\":[{\"item\":\"pack\",\"quantity\":1,\"billing_methods\":[{"
                                     "\"type\":\"t\",\"name\":\"n\",\"price\":") +
                                 c.prices + ",\"replaced_price\":" + c.replaced + "}]}]}";
        oi::StoreOfflineItemArray items;
        // An assertion that stops the test, because the item at index 0 is dereferenced next.
        ASSERT_EQ(items.ParseText(text), 0);
        const oi::StoreOfflineItem& item = *items.GetItemAt(0);
        EXPECT_EQ(item.HasReplacedPrice(*item.GetBillingMethodAt(0)), c.expected);
        EXPECT_EQ(items.HasPromotion(), c.expected);
    }
}

// Fixes the exact text a billing method writes and checks that it can be read back. The keys come
// out in alphabetical order, the unknown member "extra" is not kept, and the text ends with a
// newline.
TEST(BillingMethodTest, JsonTextWritesTypeNameAndBothPriceLists)
{
    oi::BillingMethod billing;
    ASSERT_EQ(billing.Parse(JsonReader(std::string(
                  "{\"type\":\"platform\",\"name\":\"card\",\"price\":[{\"currency\":\"USD\",\"price\":2.5}]"
                  ",\"extra\":1}"))),
              0);
    std::string text;
    EXPECT_EQ(billing.ToJsonText(text), 0);
    // The missing replaced prices appear as null because WriteElements leaves the writer untouched
    // for an empty list.
    EXPECT_EQ(text,
              "{\"name\":\"card\",\"price\":[{\"currency\":\"USD\",\"price\":2.5}],\"replaced_price\":null,\"type\":"
              "\"platform\"}\n");

    // A price with nothing set writes null, and one with just a currency leaves out the price key
    // instead of writing a default.
    oi::ItemPrice price;
    EXPECT_EQ(price.ToJsonText(text), 0);
    EXPECT_EQ(text, "null\n");
    price.m_currency.Set("EUR");
    EXPECT_EQ(price.ToJsonText(text), 0);
    EXPECT_EQ(text, "{\"currency\":\"EUR\"}\n");

    // Written back, the text reads as the same record.
    ASSERT_EQ(billing.ToJsonText(text), 0);
    oi::BillingMethod again;
    ASSERT_EQ(again.Parse(JsonReader(text)), 0);
    ASSERT_EQ(again.m_itemPrices.GetCount(), 1u);
    // 2.5 has an exact binary form, so plain equality holds after the trip through text.
    EXPECT_EQ(again.m_itemPrices.GetAt(0)->m_price.Get(), 2.5);
    // The null written for the replaced prices reads back as an empty list, not as a failure.
    EXPECT_EQ(again.m_replacedItemPrices.GetCount(), 0u);
}

// Follows a dump through all nested records: an item prints its own fields, then its billing
// methods, each of which prints its prices and after them its replaced prices.
TEST(StoreOfflineItemArrayTest, DumpPrintsEveryRecordInOrder)
{
    const std::string text =
        "{\"prices\":[{\"item\":\"pack\",\"quantity\":12,\"replaced_quantity\":10,\"category\":[\"coins\",\"sale\"],"
        "\"billing_methods\":[{\"type\":\"platform\",\"name\":\"card\",\"price\":[{\"currency\":\"USD\",\"price\":"
        "1.5},{\"currency\":\"EUR\",\"price\":0}],\"replaced_price\":[{\"currency\":\"USD\",\"price\":3}]}]},"
        "{\"item\":\"plain\",\"quantity\":1,\"billing_methods\":[{\"type\":\"t\",\"name\":\"n\",\"price\":[{"
        "\"currency\":\"GBP\",\"price\":0.5}]}]}]}";
    oi::StoreOfflineItemArray items;
    ASSERT_EQ(items.ParseText(text), 0);
    // Created after the parse, so that it collects the lines of the dump alone.
    RecordingLogSink sink;
    items.Dump();
    // Every record opens with its own separator, so "======" also marks where a price starts. The
    // amounts 1.5 and 3 print with two decimals, while the prices of 0 and 0.5 are expected to
    // give no price line. The item "plain" has no replaced quantity or category, so those lines
    // are absent.
    const std::vector<std::string> expected = {
        "======",           "item : pack",     "m_quantity : 12", "replaced_quantity : 10",
        "category : coins", "category : sale", "======",          "type : platform",
        "name : card",      "======",          "currency : USD",  "price : 1.50",
        "======",           "currency : EUR",  "======",          "currency : USD",
        "price : 3.00",     "======",          "item : plain",    "m_quantity : 1",
        "======",           "type : t",        "name : n",        "======",
        "currency : GBP",
    };
    EXPECT_EQ(LinesAt(sink, zkwebtools::kLogInfo), expected);
    // Equal totals mean that the dump logged nothing at another level.
    EXPECT_EQ(sink.lines.size(), expected.size());
}

// A promotion needs to be present but may be empty. Its two texts are independent: an end date
// given as the number 5 stays unset, and the description after it is still read.
TEST(PromotionOITest, PromotionMemberRules)
{
    struct Case {
        const char* text;
        int32_t code;
        const char* endDate;
        const char* description;
    };
    // A null pointer in the last two columns means that the field must stay unset. Text that is
    // not JSON gives the same code as an absent promotion, because ParseText here looks up the
    // member without checking the parse.
    const Case cases[] = {
        {"{\"promotion\":{\"end_date\":\"2026-12-31\",\"description\":\"Sale\"}}", 0, "2026-12-31", "Sale"},
        {"{\"promotion\":{\"end_date\":5,\"description\":\"Sale\"}}", 0, nullptr, "Sale"},
        {"{\"promotion\":{}}", 0, nullptr, nullptr},
        {"{\"promotion\":null}", static_cast<int32_t>(0x8000100au), nullptr, nullptr},
        {"{\"prices\":[]}", static_cast<int32_t>(0x8000100au), nullptr, nullptr},
        {"not json", static_cast<int32_t>(0x8000100au), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        oi::PromotionOI promotion;
        EXPECT_EQ(promotion.ParseText(c.text), c.code);
        EXPECT_EQ(promotion.m_endDate.IsSet(), c.endDate != nullptr);
        EXPECT_EQ(promotion.m_description.IsSet(), c.description != nullptr);
        // Guards the comparison, since a std::string must not be compared with a null char
        // pointer.
        if (c.endDate != nullptr) {
            EXPECT_EQ(promotion.m_endDate.Get(), c.endDate);
        }
        if (c.description != nullptr) {
            EXPECT_EQ(promotion.m_description.Get(), c.description);
        }
    }
}

}  // namespace
