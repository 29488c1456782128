#include <gtest/gtest.h>

#include <map>
#include <string>

#include "iap/Store.h"
#include "iap/TransactionInfoLegacy.h"

namespace {

TEST(TransactionInfoTest, RecordsAreReadFromTheirJsonAndHostileTextIsRefused)
{
    struct Case {
        const char* what;
        const char* text;
        int32_t result;
        const char* id;
        int32_t status;
        std::map<std::string, std::string> extended;
    };
    const Case cases[] = {
        {"bought", R"({"transaction_id":"T1","status":1})", 0, "T1", 1, {}},
        {"further members kept as JSON",
         R"({"status":-3,"transaction_id":"T2","item":"coins_10","price":[1,2]})",
         0,
         "T2",
         -3,
         {{"item", "\"coins_10\""}, {"price", "[1,2]"}}},
        {"not JSON", R"({"transaction_id":"T1","status":1)", -1, "", 0, {}},
        {"no object", R"(["T1",1])", -1, "", 0, {}},
        {"empty", "", -1, "", 0, {}},
        {"no id", R"({"status":1})", -1, "", 0, {}},
        {"a numeric id", R"({"transaction_id":7,"status":1})", -1, "", 0, {}},
        {"a text status", R"({"transaction_id":"T1","status":"1"})", -1, "", 0, {}},
        {"a status past 32 bits", R"({"transaction_id":"T1","status":4294967296})", -1, "", 0, {}},
        {"a fractional status", R"({"transaction_id":"T1","status":1.5})", -1, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        iap::TransactionInfoLegacy record;
        EXPECT_EQ(record.Read(c.text), c.result);
        EXPECT_EQ(record.GetTransactionId(), c.id);
        EXPECT_EQ(record.GetStatus(), c.status);
        EXPECT_EQ(record.GetExtendedFields(), c.extended);
        const iap::TransactionInfoLegacy copy = record;
        EXPECT_EQ(copy.GetExtendedFields(), record.GetExtendedFields());
    }
}

TEST(TransactionInfoTest, TheStorePollsEveryThirtySecondsOfItsUpdates)
{
    iap::Store store;
    store.Update(29999);
    EXPECT_EQ(store.GetPollCount(), 0);
    store.Update(1);
    EXPECT_EQ(store.GetPollCount(), 1);
    store.Update(-5);  // time never runs back
    store.Update(29999);
    EXPECT_EQ(store.GetPollCount(), 1);
    store.Update(60001);
    EXPECT_EQ(store.GetPollCount(), 2);  // one poll an update at most
    std::string text = "kept";
    EXPECT_NE(store.PopTransaction(text), 0);
    EXPECT_EQ(text, "kept");
}

}  // namespace
