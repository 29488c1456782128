/*
 * Reads the base transaction record and its legacy, queued and platform variants from JSON,
 * compares fields and log lines, and writes the records back. Most inputs are kBaseTransaction
 * with a few members changed, added or removed. The variants differ in how they treat members
 * beyond the base: the legacy record splits off an item and refuses null, the queued one keeps
 * everything, and the platform one passes over wrong types. The last tests cover timestamps,
 * through a replaceable clock that has to be put back afterwards, and the printed form.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogLines.h"
#include "RecordJson.h"
#include "iap/PlatformTransactionInfo.h"
#include "iap/StoreTransactionInfo.h"
#include "iap/TransactionInfo.h"
#include "iap/TransactionInfoLegacy.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Time.h"

namespace {

using iap::test::FieldState;
using iap::test::LogLines;
using iap::test::ReadFromText;
using iap::test::WithMember;

// A missing or mistyped member gives the first code. The second comes from a null member or from
// looking for a name in something that is no object.
constexpr int32_t kBadArgument = static_cast<int32_t>(0x80000002u);
constexpr int32_t kBadState = static_cast<int32_t>(0x80000003u);

// Every base member, in jsoncpp's name order.
const std::string kBaseTransaction =
    R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"",)"
    R"("payment_state":1,"process_count":2,"seconds_before_transaction":0,"timestamp":"1700000000",)"
    R"("transaction_state":3,"transaction_time":""})";

std::string TransactionLine(const char* code, const std::string& statement)
{
    return std::string("TransactionInfo parse failed [") + code + "] on : " + statement + "\n";
}

// The logged name is StoreTransactionInfoLegacy although the class is TransactionInfoLegacy. The
// expected text has to follow the log, not the class.
std::string LegacyLine(const char* code, const std::string& statement)
{
    return std::string("StoreTransactionInfoLegacy parse failed [") + code + "] on : " + statement + "\n";
}

// The reader's name is a parameter because the legacy record reads from two: reader for the top
// level and itemReader for the nested item. A logged line thus tells at which level a member
// failed.
std::string ByName(const char* readerName, const char* key, const char* member)
{
    return std::string(readerName) + " >> zkwebtools::JsonReader::ByName(\"" + key + "\", " + member + ")";
}

TEST(TransactionInfoTest, EachMissingBaseMemberIsNamedInOneLine)
{
    struct Member {
        const char* key;
        const char* member;
    };
    // Key and field are listed side by side because one does not follow from the other:
    // transaction_time is held in m_nextTransactionTime, for example.
    const Member members[] = {
        {"payment_state", "m_paymentState"},
        {"transaction_state", "m_transactionState"},
        {"billing_type", "m_billing_type"},
        {"billing_name", "m_billing_name"},
        {"error", "m_error"},
        {"error_string", "m_errorString"},
        {"error_message", "m_errorMessage"},
        {"transaction_time", "m_nextTransactionTime"},
        {"seconds_before_transaction", "m_timeBeforeTransaction"},
        {"process_count", "m_processCount"},
        {"timestamp", "m_timestamp"},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.key);
        // An empty value makes WithMember take the member out, which is different from giving it
        // an empty string.
        const std::string json = WithMember(kBaseTransaction, m.key, "");
        {
            // The inner block ends this log before the next one begins, so the lines of the two
            // records stay apart.
            LogLines log;
            iap::TransactionInfo base;
            EXPECT_EQ(ReadFromText(base, json), kBadArgument);
            EXPECT_EQ(log.lines,
                      std::vector<std::string>{TransactionLine("0x80000002", ByName("reader", m.key, m.member))});
            EXPECT_EQ(log.levels, std::vector<uint32_t>{zkwebtools::kLogMinor});
        }
        LogLines log;
        iap::TransactionInfoLegacy legacy;
        EXPECT_EQ(ReadFromText(legacy, json), kBadArgument);
        // A base failure leaves two lines in the legacy record: the base names the member, then
        // the legacy record names the base read that failed. The order is from the inside out.
        EXPECT_EQ(log.lines, (std::vector<std::string>{TransactionLine("0x80000002", ByName("reader", m.key, m.member)),
                                                       LegacyLine("0x80000002", "TransactionInfo::read(reader)")}));
    }
}

TEST(TransactionInfoTest, BaseMembersAreReadAsPlainValuesInTheirOrder)
{
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        std::vector<std::string> lines;
        int32_t paymentState;
        int32_t error;
    };
    // The value m_error has before it is read. In the table it means that reading stopped earlier:
    // a null transaction_state leaves it, whereas a bad process_count finds the error already read
    // as 0.
    const int32_t unsetError = static_cast<int32_t>(0x80000000u);
    // Whole numbers are taken strictly, so 3.0 is no valid error and -1 no valid process count. In
    // the last row even the first member fails, and m_paymentState stays at its initial -1.
    const Case cases[] = {
        {"complete", kBaseTransaction, 0, {}, 1, 0},
        {"an error written as a real",
         WithMember(kBaseTransaction, "error", "3.0"),
         kBadArgument,
         {TransactionLine("0x80000002", ByName("reader", "error", "m_error"))},
         1,
         unsetError},
        {"a process count below zero",
         WithMember(kBaseTransaction, "process_count", "-1"),
         kBadArgument,
         {TransactionLine("0x80000002", ByName("reader", "process_count", "m_processCount"))},
         1,
         0},
        {"a null state",
         WithMember(kBaseTransaction, "transaction_state", "null"),
         kBadState,
         {TransactionLine("0x80000003", ByName("reader", "transaction_state", "m_transactionState"))},
         1,
         unsetError},
        {"not an object",
         "[1]",
         kBadState,
         {TransactionLine("0x80000003", ByName("reader", "payment_state", "m_paymentState"))},
         -1,
         unsetError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        iap::TransactionInfo record;
        EXPECT_EQ(ReadFromText(record, c.json), c.code);
        EXPECT_EQ(log.lines, c.lines);
        EXPECT_EQ(record.m_paymentState, c.paymentState);  // members read before a failure keep their values
        EXPECT_EQ(record.m_error, c.error);
    }
    iap::TransactionInfo record;
    ASSERT_EQ(ReadFromText(record, kBaseTransaction), 0);
    zkwebtools::JsonWriter writer;
    EXPECT_EQ(record.write(writer), 0);
    // The constant is already compact and in name order, so the round trip adds nothing but the
    // line feed.
    EXPECT_EQ(writer.ToString(), kBaseTransaction + "\n");
    // A fresh record writes its initial values, seconds before included.
    zkwebtools::JsonWriter fresh;
    iap::TransactionInfo().write(fresh);
    EXPECT_EQ(fresh.ToString(),
              R"({"billing_name":"","billing_type":"","error":-2147483648,"error_message":"","error_string":"",)"
              R"("payment_state":-1,"process_count":0,"seconds_before_transaction":0,"timestamp":"",)"
              R"("transaction_state":-1,"transaction_time":""})"
              "\n");
}

// The base transaction with the members of one case merged in.
std::string Legacy(const std::vector<std::pair<const char*, const char*>>& members)
{
    std::string json = kBaseTransaction;
    // The values are JSON text, so a string needs its own quotes inside the raw literal, as in
    // R"("content")". The pairs are applied in order, and a key given twice ends with its last
    // value.
    for (const auto& [key, value] : members) {
        json = WithMember(json, key, value);
    }
    return json;
}

TEST(TransactionInfoTest, LegacyRecordsReadTheirItem)
{
    struct Case {
        const char* what;
        std::string json;
        int32_t code;
        // content id, item id, type, subtype, amount ("-" for unset)
        std::vector<std::string> fields;
        std::vector<std::string> lines;
    };
    // The null bonus is deliberate: unknown members of the item may be null, while the last row
    // shows that a null at the top level fails the whole read.
    const char* fullItem = R"({"id":"coins_10","type":"coins","virtual_cash_type":"gems","amount":10,"bonus":null})";
    // Without an item the content id is not read either, even if item_id is present. An empty
    // content id or item id is refused silently and stays visible as "". An unreadable item member
    // logs a line and resets the item fields but not the content id: with id "i" and a text amount
    // the row expects "c" and then four times "-". An item that is no object already fails while
    // its extended fields are collected, before its id is looked up.
    const Case cases[] = {
        {"no item", Legacy({{"item_id", R"("content")"}}), 0, {"-", "-", "-", "-", "-"}, {}},
        {"a null item", Legacy({{"item", "null"}}), 0, {"-", "-", "-", "-", "-"}, {}},
        {"a whole item",
         Legacy({{"item_id", R"("content")"}, {"item", fullItem}}),
         0,
         {"content", "coins_10", "coins", "gems", "10"},
         {}},
        {"an empty content id",
         Legacy({{"item_id", R"("")"}, {"item", fullItem}}),
         kBadArgument,
         {"", "-", "-", "-", "-"},
         {}},
        {"no content id",
         Legacy({{"item", fullItem}}),
         kBadArgument,
         {"-", "-", "-", "-", "-"},
         {LegacyLine("0x80000002", ByName("reader", "item_id", "m_contentId"))}},
        {"an empty item id",
         Legacy({{"item_id", R"("c")"}, {"item", R"({"id":"","type":"coins"})"}}),
         kBadArgument,
         {"c", "", "-", "-", "-"},
         {}},
        {"a numeric item id",
         Legacy({{"item_id", R"("c")"}, {"item", R"({"id":5,"type":"coins"})"}}),
         kBadArgument,
         {"c", "-", "-", "-", "-"},
         {LegacyLine("0x80000002", ByName("itemReader", "id", "m_itemId"))}},
        {"an amount as text",
         Legacy({{"item_id", R"("c")"}, {"item", R"({"id":"i","amount":"10"})"}}),
         kBadArgument,
         {"c", "-", "-", "-", "-"},
         {LegacyLine("0x80000002", ByName("itemReader", "amount", "m_amount"))}},
        {"an item that is no object",
         Legacy({{"item_id", R"("c")"}, {"item", R"("coins")"}}),
         kBadState,
         {"c", "-", "-", "-", "-"},
         {LegacyLine("0x80000003", "itemReader >> zkwebtools::ExcludeItems(excludedItemField, m_extendedItemFields)")}},
        {"a null top-level member",
         Legacy({{"note", "null"}, {"item", fullItem}}),
         kBadArgument,
         {"-", "-", "-", "-", "-"},
         {LegacyLine("0x80000002", "reader >> zkwebtools::ExcludeItems(excludedField, m_extendedFields)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        iap::TransactionInfoLegacy record;
        EXPECT_EQ(ReadFromText(record, c.json), c.code);
        EXPECT_EQ((std::vector<std::string>{FieldState(record.m_contentId), FieldState(record.m_itemId),
                                            FieldState(record.m_type), FieldState(record.m_subtype),
                                            FieldState(record.m_amount)}),
                  c.fields);
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST(TransactionInfoTest, LegacyRecordsKeepTheCashTypeOnceAndWriteTheirExtendedFieldsBack)
{
    // Compact puts the members in name order and adds the line feed, so the text written later can
    // be compared with it as it stands. The extra members cover text, a real, a negative number,
    // nested values and a null inside the item.
    const std::string json = iap::test::Compact(Legacy({
        {"item_id", R"("content")"},
        {"item", R"({"id":"coins_10","type":"coins","virtual_cash_type":"gems","amount":10,"bonus":[1,2],"q":null})"},
        {"transaction_id", R"("T1")"},
        {"price", R"({"value":1.5,"list":[true,"x"]})"},
        {"rate", "2.5"},
        {"count", "-4"},
    }));
    iap::TransactionInfoLegacy record;
    ASSERT_EQ(ReadFromText(record, json), 0);
    EXPECT_EQ(record.m_subtype.Get(), "gems");
    // The cash type is held twice, in m_subtype and among the item's extended fields, yet the
    // written text contains it once.
    ASSERT_NE(record.m_extendedItemFields.Find("virtual_cash_type"), record.m_extendedItemFields.end());
    EXPECT_EQ(record.GetTransactionId(), "T1");
    EXPECT_EQ(record.GetStatus(), 3);
    std::string text;
    EXPECT_EQ(record.ToJsonText(text), 0);
    EXPECT_EQ(text, json);  // the same members in jsoncpp's order, compact, a line feed at the end

    // The item's extended value is written last, so it wins over m_subtype.
    record.m_subtype.Set("coins");
    record.ToJsonText(text);
    EXPECT_NE(text.find(R"("virtual_cash_type":"gems")"), std::string::npos) << text;
    EXPECT_EQ(text.find(R"("virtual_cash_type":"coins")"), std::string::npos) << text;

    // Without an item id there is no item object; an unset content id is not written.
    iap::TransactionInfoLegacy bare;
    ASSERT_EQ(ReadFromText(bare, kBaseTransaction), 0);
    bare.ToJsonText(text);
    EXPECT_EQ(text, kBaseTransaction + "\n");
    // The copy has to carry both sets of extended fields, as otherwise its text would lack members
    // such as rate or bonus.
    const iap::TransactionInfoLegacy copy = record;
    std::string copyText;
    copy.ToJsonText(copyText);
    record.ToJsonText(text);
    EXPECT_EQ(copyText, text);
}

TEST(TransactionInfoTest, QueuedTransactionsKeepEveryOtherMemberAndWriteItLast)
{
    // A null receipt is accepted here, whereas the legacy record refuses null at the top level.
    // The item stays a single kept value and is not taken apart.
    const std::string json = Legacy({{"error_message", R"("read")"}, {"receipt", "null"}, {"item", R"({"id":"x"})"}});
    iap::StoreTransactionInfo record;
    ASSERT_EQ(ReadFromText(record, json), 0);
    // Kept members are stored as JSON text, each with the writer's line feed, so a null is the
    // five characters "null\n" and not an absent value.
    EXPECT_EQ(record.m_extendedFields.Find("receipt")->second, "null\n");
    // Has no effect on the output: the kept copy of error_message is written after the field and
    // replaces it, so the text still says "read".
    record.m_errorMessage = "changed since";
    std::string text;
    EXPECT_EQ(record.ToJsonText(text), 0);
    EXPECT_NE(text.find(R"("error_message":"read")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("item":{"id":"x"})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("receipt":null)"), std::string::npos) << text;

    LogLines log;
    iap::StoreTransactionInfo broken;
    EXPECT_EQ(ReadFromText(broken, "{}"), kBadArgument);
    EXPECT_EQ(log.lines.size(), 1u);
    // The base members are read first, and their failure ends the read before anything is kept.
    EXPECT_TRUE(broken.m_extendedFields.empty());
}

TEST(TransactionInfoTest, PlatformTransactionsReadTheirOwnMembersLeniently)
{
    iap::PlatformTransactionInfo record;
    // Set in advance to show that a mistyped quantity leaves the old value alone instead of
    // setting it to 0.
    record.m_quantity = 7;
    const std::string json = Legacy({{"item_id", R"("coins_10")"},
                                     {"quantity", R"("two")"},
                                     {"transaction_identifier", R"("1000")"},
                                     {"transaction_receipt", R"("cmVjZWlwdA==")"}});
    LogLines log;
    EXPECT_EQ(ReadFromText(record, json), 0);
    EXPECT_TRUE(log.lines.empty());
    // In this record item_id goes to m_itemId, while the legacy record stores the same key in
    // m_contentId.
    EXPECT_EQ(record.m_itemId, "coins_10");
    EXPECT_EQ(record.m_quantity, 7);  // mistyped: kept
    EXPECT_EQ(record.m_transactionIdentifier, "1000");
    EXPECT_EQ(record.m_transactionDate, "");
    zkwebtools::JsonWriter writer;
    record.write(writer);
    const std::string text = writer.ToString();
    EXPECT_NE(text.find(R"("quantity":7,"seconds_before_transaction":0,"timestamp":"1700000000",)"
                        R"("transaction_date":"","transaction_identifier":"1000")"),
              std::string::npos)
        << text;
    iap::PlatformTransactionInfo fresh;
    // The leniency covers only the record's own members. A missing base member still fails the
    // read.
    EXPECT_EQ(ReadFromText(fresh, "{}"), kBadArgument);
    EXPECT_EQ(fresh.m_quantity, 0);
}

// Kept outside the test because the clock is given as a plain function pointer, which cannot carry
// a captured variable. The value is in seconds.
int64_t sNow = 0;
int64_t InjectedNow()
{
    return sNow;
}

TEST(TransactionInfoTest, TimestampsComeFromTheInjectedClock)
{
    // Replaces the clock until the call with nullptr at the end. Only EXPECT checks stand in
    // between, and they do not leave the test early, so the clock is put back even after a failed
    // comparison.
    zkwebtools::SetUtcClock(&InjectedNow);
    sNow = 1700000000;
    iap::TransactionInfoLegacy record;
    EXPECT_EQ(record.GetSecondsSinceTimestamp(), 1700000000);  // an empty stamp counts from 1970
    EXPECT_EQ(record.StampTimestamp(), 0);
    EXPECT_EQ(record.m_timestamp, "1700000000");
    sNow += 90;
    EXPECT_EQ(record.GetSecondsSinceTimestamp(), 90);
    struct Case {
        const char* stamp;
        int32_t seconds;
    };
    // The clock stands at 1700000090. Leading digits count and the rest is ignored, so "1700000050
    // and more" gives 40, and "-10" gives 1700000100. Text without a number counts as 0. The stamp
    // 1000000000000 lies so far ahead that the difference, -998299999910, is held at the lower
    // limit. That limit is written as -2147483647 - 1 because 2147483648 does not fit an int.
    const Case cases[] = {
        {"1700000050 and more", 40},          {"-10", 1700000100}, {"soon", 1700000090},
        {"99999999999999999999", 1700000090},  // beyond 64 bits: no number
        {"-9223372036854775808", 2147483647},  // held at the 32-bit limit
        {"1000000000000", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        record.m_timestamp = c.stamp;
        EXPECT_EQ(record.GetSecondsSinceTimestamp(), c.seconds);
    }
    zkwebtools::SetUtcClock(nullptr);
}

TEST(TransactionInfoTest, PrintLogsALineAMember)
{
    iap::TransactionInfoLegacy record;
    ASSERT_EQ(ReadFromText(record, Legacy({{"item_id", R"("content")"},
                                           {"item", R"({"id":"coins_10","type":"coins","amount":10})"},
                                           {"transaction_id", R"("T1")"},
                                           {"rate", "2.5"}})),
              0);
    // An item id that is set but empty gets no line at all, so the output starts with the type.
    // The fresh record at the end shows that an unset one does get its line.
    record.m_itemId.Set("");
    LogLines log;
    record.Print();
    // Printed lines carry no line feed, unlike the parse failures. The extended fields come last
    // in name order, reals with two decimals, so 2.5 appears as 2.50. The count of 5 leaves out
    // item and item_id, which the record reads into fields of its own.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "type : coins", "amount : 10", "content_id : content", "m_paymentState : 1",
                             "m_transactionState : 3", "m_billing_type : ecomm", "m_billing_name : card",
                             "m_processCount : 2", "m_timestamp : 1700000000", "m_error : 0", "m_errorString : ",
                             // the three base members the exclusion list leaves out are kept too
                             "== Extended Fields [5]==", "\terror_message : ", "\trate : 2.50",
                             "\tseconds_before_transaction : 0", "\ttransaction_id : T1", "\ttransaction_time : "}));
    // Equal counts mean that each line was logged at the info level.
    EXPECT_EQ(log.At(zkwebtools::kLogInfo).size(), log.lines.size());

    LogLines freshLog;
    iap::TransactionInfoLegacy().Print();
    EXPECT_EQ(freshLog.lines[0], "itemid : ");  // unset: printed empty
    EXPECT_EQ(freshLog.lines[1], "type : ");
}

}  // namespace
