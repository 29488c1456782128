/*
 * Drives the fake billing service through its public calls and checks what comes back, what is
 * logged and what is queued. The fixture writes a catalogue into a temporary data folder and
 * points an initialized service at it. A request then goes through ExecuteRequest and Update and
 * ends as one ResultEvent, whose result text carries the error code and whose data carries the
 * answer. Order matters for purchases: a product has to be confirmed before it can be bought, and
 * a purchase queues a transaction that get_transaction later takes out. Further tests cover setup,
 * the confirmation text, the environment confirmer and running under iap::Controller.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "LogLines.h"
#include "RecordJson.h"
#include "iap/Controller.h"
#include "iap/IOSFakeBilling.h"
#include "iap/PriceText.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/JsonReader.h"

namespace {

using iap::IOSFakeBilling;
using iap::PurchaseConfirmer;
using iap::test::LogLines;
using iapdata::CatalogueProduct;

// The codes have their top bit set, so the cast makes them negative int32_t values. That is the
// form in which calls return them and in which iap_error is read back with asInt(), so both can be
// compared with the same constants.
constexpr int32_t kBillingInvalidArgument = static_cast<int32_t>(0x80000002u);
constexpr int32_t kBillingInvalidState = static_cast<int32_t>(0x80000003u);
constexpr int32_t kBillingNotAvailable = static_cast<int32_t>(0x80000007u);
constexpr int32_t kBillingUnreadable = static_cast<int32_t>(0x80001002u);
constexpr int32_t kBillingNotJson = static_cast<int32_t>(0x80001006u);
constexpr int32_t kBillingNothingBought = static_cast<int32_t>(0x80002001u);

// Builds one catalogue entry, where a null pointer leaves the member unset rather than empty. The
// description isn't passed in: it is "About it" when there is a title and unset otherwise. price
// is optional in its own right, so a test can write an entry with a currency but no price.
CatalogueProduct BillingProduct(const char* id, const char* title, const char* displayPrice, const char* locale,
                                const char* code, const char* symbol, std::optional<double> price)
{
    CatalogueProduct product;
    const auto text = [](const char* value) {
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    product.contentId = text(id);
    product.title = text(title);
    product.description = text(title != nullptr ? "About it" : nullptr);
    product.displayPrice = text(displayPrice);
    product.locale = text(locale);
    product.currencyCode = text(code);
    product.currencySymbol = text(symbol);
    product.price = price;
    return product;
}

// Answers as told and keeps what it was shown.
class ScriptedConfirmer : public PurchaseConfirmer {
public:
    // Records the question before answering, so captions[i] and texts[i] belong to the same
    // purchase, and empty lists prove that nobody was asked.
    Answer Confirm(const std::string& caption, const std::string& text) override
    {
        captions.push_back(caption);
        texts.push_back(text);
        return answer;
    }

    // Read at the moment of the question. A test that wants a refusal has to set it before running
    // the purchase, because Run carries the request to its end.
    Answer answer = Answer::kOk;
    std::vector<std::string> captions;
    std::vector<std::string> texts;
};

// What one request gave back. The raw strings are kept beside their parsed forms because some
// tests check the exact text, down to the closing newline, and others look at single members.
struct BillingAnswer {
    // Return value of ExecuteRequest. It is separate from the iap_error inside result: a request
    // can be accepted with 0 and still finish with an error.
    int32_t accepted = 0;
    uint32_t requestId = 0;
    std::string result;
    std::string data;
    Json::Value resultValue;
    Json::Value dataValue;
};

// Gives each test a fresh folder, catalogue, confirmer and initialized service, so request ids
// start at 1 and the transaction queue starts empty.
class FakeBillingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before the catalogue is written into it. The setting below holds
        // just the bare file name, which is looked up under the data directory set here.
        folder.MakeDir("data");
        fs.SetDataDir((folder / "data").c_str());
        // The two coin products carry complete currency data. "gold" has no display price, code or
        // symbol, so what tests expect for it (EUR and a formatted 4.5) has to be worked out from
        // its locale and price.
        WriteCatalogue({
            BillingProduct("coins", "Small Coins", "$0.99", "en_US@currency=USD", "USD", "$", 0.99),
            BillingProduct("coins_big", "Big Coins", "$9.99", "en_US@currency=USD", "USD", "$", 9.99),
            BillingProduct("gold", "Gold", nullptr, "en_US@currency=EUR", nullptr, nullptr, 4.5),
        });
        billing.SetConfirmer(&confirmer);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // service that failed to initialize.
        ASSERT_EQ(billing.Initialize("IOSBilling", R"({"ios_fake_billing_data":"catalogue.json"})"), 0);
    }

    // The default name is the one SetUp puts in the settings. Calling this again in a test
    // overwrites the file, and the new content counts from the next load.
    void WriteCatalogue(const std::vector<CatalogueProduct>& products, const std::string& name = "catalogue.json")
    {
        folder.Write("data/" + name, iapdata::WriteCatalogue(products));
    }

    // One request through to its event.
    BillingAnswer Run(const char* request, const std::string& data)
    {
        BillingAnswer answer;
        answer.accepted = billing.ExecuteRequest(request, data.c_str(), 5, answer.requestId);
        billing.Update();
        iap::EventHolder event;
        // The ASSERT macros return without a value and can't be used in a function that returns
        // one. The failure is therefore recorded by hand and the function leaves early, since
        // there is no result to read.
        if (billing.PopEvent(event) != 0) {
            ADD_FAILURE() << "no event for " << request;
            return answer;
        }
        const auto* result = event.GetAs<iap::ResultEvent>();
        EXPECT_EQ(result->m_requestId, answer.requestId);
        EXPECT_EQ(result->m_requesterId, 5u);
        EXPECT_EQ(result->m_serviceName, "IOSBilling");
        // The strings are copied out because event, which owns the result, goes away when this
        // function returns.
        answer.result = result->m_result;
        answer.data = result->m_data;
        answer.resultValue = zkwebtools::JsonReader(answer.result).GetValue();
        answer.dataValue = zkwebtools::JsonReader(answer.data).GetValue();
        EXPECT_FALSE(billing.HasEvent());
        return answer;
    }

    // Members are destroyed in reverse order, so the folder outlives the objects that work with
    // files in it.
    zktest::TempFolder folder{"iap_billing"};
    zkf::Fs fs;
    zkf::FileStreamManager manager;
    ScriptedConfirmer confirmer;
    // Declared last and so destroyed first: the service was given a pointer to confirmer, which
    // has to stay alive as long as the service does.
    IOSFakeBilling billing;
};

// Two kinds of refusal are kept apart. A null name or null settings is an invalid argument, while
// settings that yield no usable path (absent, empty, a number, or not JSON at all) mean the
// service is not available.
TEST(FakeBillingSetupTest, InitializeNeedsTheDataFileSetting)
{
    struct Case {
        const char* name;
        const char* settings;
        int32_t result;
    };
    const Case cases[] = {
        {"IOSBilling", "{}", kBillingNotAvailable},
        {"IOSBilling", R"({"ios_fake_billing_data":""})", kBillingNotAvailable},
        {"IOSBilling", R"({"ios_fake_billing_data":7})", kBillingNotAvailable},
        {"IOSBilling", "not json", kBillingNotAvailable},
        {nullptr, "{}", kBillingInvalidArgument},
        {"IOSBilling", nullptr, kBillingInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings != nullptr ? c.settings : "null");
        LogLines lines;
        // A new service for each case, so that a refused Initialize can't influence the next one.
        IOSFakeBilling billing;
        EXPECT_EQ(billing.Initialize(c.name, c.settings), c.result);
        EXPECT_FALSE(billing.IsInitialized());
        // The log line is checked just for the missing setting; the null argument cases make no
        // statement about logging.
        if (c.result == kBillingNotAvailable) {
            EXPECT_EQ(lines.At(zkwebtools::kLogMajor),
                      std::vector<std::string>{
                          "ios_fake_billing_data settings missing, cannot initialize ios fake billing service"});
        }
    }
    // From here one service is taken through its whole life. Before Initialize, requests,
    // cancellation and PopEvent answer with the invalid state code, whereas Shutdown succeeds even
    // though there is nothing to shut down.
    IOSFakeBilling billing;
    uint32_t id = 0;
    EXPECT_EQ(billing.ExecuteRequest("restore_purchase", "", 1, id), kBillingInvalidState);
    EXPECT_EQ(billing.CancelRequest(1), kBillingInvalidState);
    iap::EventHolder event;
    EXPECT_EQ(billing.PopEvent(event), kBillingInvalidState);
    EXPECT_EQ(billing.Shutdown(0), 0);
    // This test writes no a.json, so success here shows that Initialize stores the path without
    // needing the file. A missing catalogue shows up later, when a request has to load it.
    ASSERT_EQ(billing.Initialize("IOSBilling", R"({"ios_fake_billing_data":"a.json"})"), 0);
    EXPECT_EQ(billing.GetName(), "IOSBilling");
    EXPECT_EQ(billing.GetDataPath(), "a.json");
    // A second Initialize is refused until Shutdown has run; after that the same object can be
    // initialized again with another path.
    EXPECT_EQ(billing.Initialize("IOSBilling", R"({"ios_fake_billing_data":"b.json"})"), kBillingInvalidState);
    EXPECT_EQ(billing.Shutdown(0), 0);
    EXPECT_FALSE(billing.IsInitialized());
    EXPECT_EQ(billing.Initialize("IOSBilling", R"({"ios_fake_billing_data":"b.json"})"), 0);
    EXPECT_EQ(billing.SetSetting("ios_fake_billing_data", "c.json"), 0);
    // An unrelated setting is accepted with 0 as well, but it must leave the path alone, which is
    // why c.json is still expected below.
    EXPECT_EQ(billing.SetSetting("other", "d.json"), 0);
    EXPECT_EQ(billing.GetDataPath(), "c.json");
}

// Names have to match in full and in case. The refused list tries a prefix of two real names, a
// capital letter, a trailing space, the empty string and null.
TEST(FakeBillingSetupTest, SupportsExactlyItsSixRequests)
{
    const IOSFakeBilling billing;
    for (const char* name : {"confirm_product_v2", "confirm_product_crm", "restore_purchase", "get_transaction",
                             "finish_transaction", "buy_product"}) {
        EXPECT_TRUE(billing.IsRequestSupported(name)) << name;
    }
    // The cast is needed for the list to compile: a bare nullptr has its own type, and the element
    // type could not be deduced together with the string literals.
    for (const char* name : {"confirm_product", "Buy_product", "buy_product ", "", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(billing.IsRequestSupported(name)) << (name != nullptr ? name : "null");
    }
}

// When the catalogue can't be loaded, ExecuteRequest returns the error at once and also queues an
// event for it. A caller that only watches events therefore still learns of the failure.
TEST_F(FakeBillingTest, AnUnreadableCatalogueAnswersWithItsPath)
{
    struct Case {
        const char* path;
        const char* content;  // null: no file
        int32_t result;
    };
    const Case cases[] = {
        {"missing.json", nullptr, kBillingUnreadable},
        {"empty.json", "", kBillingUnreadable},
        {"broken.json", "{\"products\": [", kBillingNotJson},
    };
    // A request that fails while loading still uses up an id, so the three cases get 1, 2 and 3.
    uint32_t expectedId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.content != nullptr) {
            folder.Write(std::string("data/") + c.path, c.content);
        }
        // Changes the path on the running service; the next request reads the new file without
        // another Initialize.
        billing.SetSetting("ios_fake_billing_data", c.path);
        LogLines lines;
        uint32_t id = 0;
        EXPECT_EQ(billing.ExecuteRequest("confirm_product_v2", "{}", 5, id), c.result);
        EXPECT_EQ(id, expectedId++);
        const std::string text = std::string("Could not get data from ") + c.path;
        EXPECT_EQ(lines.At(zkwebtools::kLogMinor), std::vector<std::string>{text});
        // Update is not called here. The event is already waiting when ExecuteRequest returns, and
        // no pending request is left behind under that id.
        ASSERT_TRUE(billing.HasEvent());
        EXPECT_FALSE(billing.HasRequest(id));
        iap::EventHolder event;
        ASSERT_EQ(billing.PopEvent(event), 0);
        const auto* result = event.GetAs<iap::ResultEvent>();
        EXPECT_EQ(result->m_requestId, id);
        EXPECT_EQ(result->m_requesterId, 5u);
        EXPECT_EQ(result->m_data, "");
        const Json::Value value = zkwebtools::JsonReader(result->m_result).GetValue();
        EXPECT_EQ(value["iap_error"].asInt(), c.result);
        EXPECT_EQ(value["iap_error_string"].asString(), text);
    }
}

// Six entries go in and three products come out: "free" fails for want of a price, the nameless
// one for want of an id, and the second "coins" takes the place of the first.
TEST_F(FakeBillingTest, LoadsTheCatalogueAndFillsMissingCurrencies)
{
    WriteCatalogue({
        BillingProduct("coins", "Small Coins", "$0.99", "en_US@currency=USD", "USD", "$", 0.99),
        BillingProduct("gold", "Gold", nullptr, "en_US@currency=EUR", nullptr, nullptr, 1234.5),
        // The code alone is not enough: all three are made anew.
        BillingProduct("gems", "Gems", "1,00 kr", "sv_SE@currency=SEK", "SEK", nullptr, 1),
        BillingProduct("free", "Free", nullptr, "en_US@currency=USD", "USD", "$", std::nullopt),
        BillingProduct(nullptr, "Nameless", nullptr, "en_US@currency=USD", nullptr, nullptr, 1),
        BillingProduct("coins", "Coins Again", "$0.49", "en_US@currency=USD", "USD", "$", 0.49),
    });
    LogLines lines;
    ASSERT_EQ(billing.LoadCatalogue(), 0);
    const IOSFakeBilling::Catalogue& catalogue = billing.GetCatalogue();
    ASSERT_EQ(catalogue.size(), 3u);
    const IOSFakeBilling::AppleItemInfo& coins = catalogue.at("coins");
    // Entries are taken in file order and a repeated id overwrites, so the later title and the
    // $0.49 price win.
    EXPECT_EQ(coins.m_title.Get(), "Coins Again");
    EXPECT_EQ(coins.m_price.Get(), "$0.49");
    // Nothing but the price and the locale was given. "en_US@currency=EUR" supplies the currency
    // EUR, the region US and the language en, and 1234.5 is formatted with those three.
    const IOSFakeBilling::AppleItemInfo& gold = catalogue.at("gold");
    EXPECT_EQ(gold.m_currencyCode.Get(), "EUR");
    EXPECT_EQ(gold.m_currencySymbol.Get(), iap::GetCurrencySymbol("EUR"));
    EXPECT_EQ(gold.m_currencySymbol.Get(), "\xe2\x82\xac");
    EXPECT_EQ(gold.m_price.Get(), iap::FormatPrice(1234.5, "EUR", "US", "en"));
    EXPECT_TRUE(gold.m_price.IsSet() && gold.m_currencyCode.IsSet() && gold.m_currencySymbol.IsSet());
    // The entry had a code and the display price "1,00 kr" but no symbol. One gap is enough to
    // discard the given display price too, so the expected text is the formatted one for sv and
    // SE.
    const IOSFakeBilling::AppleItemInfo& gems = catalogue.at("gems");
    EXPECT_EQ(gems.m_currencyCode.Get(), "SEK");
    EXPECT_EQ(gems.m_price.Get(), iap::FormatPrice(1, "SEK", "SE", "sv"));
    // One line per failed entry, in file order, naming the member that stopped the parsing: first
    // the price of "free", then the id of the nameless product.
    const std::vector<std::string> expected = {
        "IOSFakeBilling::AppleItemInfo parse failed [0x80000002] on : "
        "reader >> zkwebtools::ByName(\"price\", m_pricefloat)\n",
        "IOSFakeBilling::AppleItemInfo parse failed [0x80000002] on : "
        "reader >> zkwebtools::ByName(\"content_id\", m_id)\n",
    };
    EXPECT_EQ(lines.At(zkwebtools::kLogMinor), expected);

    // Members of the wrong kind fail the product; a catalogue without
    // products loads empty.
    folder.Write("data/catalogue.json", R"({"products":[{"content_id":"a","locale":"en_US@currency=USD","price":"1"},
        {"content_id":"b","locale":"en_US@currency=USD","price":1,"title":3},
        {"content_id":"c","locale":"en_US@currency=USD","price":1,"title":null}, 7]})");
    // A bad entry doesn't fail the load. Here "a" has its price as a string, "b" a number as
    // title, and 7 is not an object, so just "c" remains; its null title counts as unset, not as a
    // wrong kind. The products of the earlier load are gone, so loading replaces the catalogue
    // instead of adding to it.
    ASSERT_EQ(billing.LoadCatalogue(), 0);
    EXPECT_EQ(billing.GetCatalogue().size(), 1u);
    EXPECT_FALSE(billing.GetCatalogue().at("c").m_title.IsSet());
    folder.Write("data/catalogue.json", "{}");
    ASSERT_EQ(billing.LoadCatalogue(), 0);
    EXPECT_TRUE(billing.GetCatalogue().empty());
}

// Confirming keeps the caller's own members (tag, rank) and adds title, description, locale and
// one billing method from the catalogue. Of four items two come back: the unknown id is dropped
// with a log line, the item without an id is dropped silently.
TEST_F(FakeBillingTest, ConfirmsKnownProductsAtCataloguePrices)
{
    LogLines lines;
    const BillingAnswer answer = Run("confirm_product_v2", R"({"tag":"t","items":[{"id":"coins","rank":2},
        {"id":"unknown"},{"name":"no id"},{"id":"gold","price_promo":null}]})");
    EXPECT_EQ(answer.accepted, 0);
    // The result text ends with a newline, which is part of the exact comparison.
    EXPECT_EQ(answer.result, "{\"iap_error\":0}\n");
    const Json::Value& out = answer.dataValue;
    EXPECT_EQ(out["tag"].asString(), "t");
    ASSERT_EQ(out["items"].size(), 2u);
    const Json::Value& coins = out["items"][0];
    EXPECT_EQ(coins["id"].asString(), "coins");
    EXPECT_EQ(coins["rank"].asInt(), 2);
    EXPECT_EQ(coins["title"].asString(), "Small Coins");
    EXPECT_EQ(coins["description"].asString(), "About it");
    EXPECT_EQ(coins["locale"].asString(), "en_US@currency=USD");
    ASSERT_EQ(coins["billing_methods"].size(), 1u);
    // Both sides are parsed values, so the order of members doesn't matter, but an extra or
    // missing member would fail the comparison.
    EXPECT_EQ(coins["billing_methods"][0], zkwebtools::JsonReader(R"({"type":"ios","name":"ios_v2","currency":"USD",
        "currency_symbol":"$","price":0.99,"display_price":"$0.99","content_id":"coins"})")
                                               .GetValue());
    EXPECT_EQ(out["items"][1]["billing_methods"][0]["currency"].asString(), "EUR");
    // The first line counts the items as given, 4, before any are dropped.
    const std::vector<std::string> info = {
        "[confirm_product] Confirming 4 item(s)...",
        "[confirm_product] Item coins found",
        "[confirm_product] Item gold found",
    };
    EXPECT_EQ(lines.At(zkwebtools::kLogInfo), info);
    EXPECT_EQ(lines.At(zkwebtools::kLogMinor), std::vector<std::string>{"[confirm_product] Item unknown not found"});
}

// Covers input that leaves nothing to confirm. The request itself is accepted with 0 in these
// cases, and the outcome is found in the event.
TEST_F(FakeBillingTest, ConfirmationInputsThatAnswerNothing)
{
    struct Case {
        const char* request;
        const char* input;
        int32_t error;
        const char* errorText;  // null: none
        const char* data;
    };
    const char* const parseError = "[confirm_product] Could not parse input data";
    const char* const noItems = "[confirm_product] Could not get any item to confirm from input data";
    // Three near misses give different answers. If the items are all dropped, "items" becomes
    // null; if the list was empty to begin with, it stays []; if there is no list, the answer has
    // no data but an error text, although iap_error is 0. The crm request reads "prices" instead,
    // so an "items" list there counts as no list.
    const Case cases[] = {
        {"confirm_product_v2", R"({"extra":1,"items":[{"id":"nope"}]})", 0, nullptr, R"({"extra":1,"items":null})"},
        {"confirm_product_v2", R"({"items":[],"extra":1})", 0, nullptr, R"({"extra":1,"items":[]})"},
        {"confirm_product_v2", "not json", kBillingInvalidArgument, parseError, ""},
        {"confirm_product_v2", "", kBillingInvalidArgument, parseError, ""},
        {"confirm_product_v2", "[1,2]", static_cast<int32_t>(0x80000000u), nullptr, ""},
        {"confirm_product_v2", R"({"other":1})", 0, noItems, ""},
        {"confirm_product_v2", R"({"items":null})", 0, noItems, ""},
        {"confirm_product_crm", R"({"extra":1,"prices":[{"billing_methods":[{}]}]})", 0, nullptr,
         R"({"extra":1,"items":null})"},
        {"confirm_product_crm", "[]", static_cast<int32_t>(0x80000000u), nullptr, ""},
        {"confirm_product_crm", R"({"items":[]})", 0, noItems, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const BillingAnswer answer = Run(c.request, c.input);
        EXPECT_EQ(answer.accepted, 0);
        EXPECT_EQ(answer.resultValue["iap_error"].asInt(), c.error);
        // Checks presence as well as content: an array at the root gives an error code with no
        // text, which is different from an empty text.
        EXPECT_EQ(answer.resultValue.isMember("iap_error_string"), c.errorText != nullptr);
        if (c.errorText != nullptr) {
            EXPECT_EQ(answer.resultValue["iap_error_string"].asString(), c.errorText);
        }
        // An empty expectation means no data at all and is compared as it stands, without going
        // through Compact.
        EXPECT_EQ(answer.data, c.data[0] != '\0' ? iap::test::Compact(c.data) : "");
    }
}

// The promotion has to be a number, in the product's own currency, and strictly greater than the
// catalogue price of 0.99. So 1.99 counts, an equal 0.99 does not, and neither does an amount in
// EUR, a string, or a plain 3 in place of the object.
TEST_F(FakeBillingTest, APromotionAboveThePriceReplacesIt)
{
    struct Case {
        const char* promo;
        bool replaced;
    };
    const Case cases[] = {
        {R"({"USD":1.99})", true},  {R"({"USD":0.99})", false},   {R"({"USD":0.5})", false},
        {R"({"EUR":1.99})", false}, {R"({"USD":"1.99"})", false}, {"3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.promo);
        const BillingAnswer answer =
            Run("confirm_product_v2", std::string(R"({"items":[{"id":"coins","price_promo":)") + c.promo + "}]}");
        const Json::Value& method = answer.dataValue["items"][0]["billing_methods"][0];
        EXPECT_EQ(method.isMember("replaced_price"), c.replaced);
        if (c.replaced) {
            EXPECT_EQ(method["replaced_price"].asDouble(), 1.99);
            EXPECT_EQ(method["replaced_display_price"].asString(), iap::FormatPrice(1.99, "USD", "US", "en"));
        }
        // The promotion lands in the replaced_ members; the price to pay stays the catalogue's
        // 0.99 in both outcomes.
        EXPECT_EQ(method["price"].asDouble(), 0.99);
    }
}

// The crm request gets complete billing methods and overwrites their currency, symbol, price and
// display price with those of the product named by content_id. Type and name stay as given.
TEST_F(FakeBillingTest, ConfirmsContentListPrices)
{
    // Deliberately unlike any catalogue entry, so a value such as XXX or 5 in the answer would
    // show that it had not been overwritten. The three entries share it and differ in their
    // content ids.
    const char* const given = R"("type":"crm","name":"store","currency":"XXX","currency_symbol":"x","price":5,
        "display_price":"5 x","replaced_price":7,"replaced_display_price":"7 x")";
    const std::string input = std::string(R"({"prices":{"b":{"rank":1,"billing_methods":[{)") + given +
                              R"(,"content_id":"coins","replaced_content_id":"coins_big"}]},
        "a":{"billing_methods":[{)" +
                              given + R"(,"content_id":"gold","replaced_content_id":""}]},
        "c":{"billing_methods":[{)" +
                              given + R"(,"content_id":"unknown"}]}}})";
    const BillingAnswer answer = Run("confirm_product_crm", input);
    EXPECT_EQ(answer.result, "{\"iap_error\":0}\n");
    const Json::Value& items = answer.dataValue["items"];
    // "c" names an unknown product and is dropped, which leaves two of the three entries.
    ASSERT_EQ(items.size(), 2u);
    // Entries go in key order: "a" (gold) before "b" (coins).
    const Json::Value& gold = items[0];
    // Unlike confirm_product_v2, this request adds no title, though the locale is filled in from
    // the catalogue.
    EXPECT_FALSE(gold.isMember("title"));
    EXPECT_EQ(gold["locale"].asString(), "en_US@currency=EUR");
    // An empty replaced_content_id is left out of the answer, and the replaced price stays as the
    // caller gave it. It is written 7.0 here because Json::Value equality also compares types, and
    // an integer 7 would not equal the real number in the answer.
    EXPECT_EQ(gold["billing_methods"][0],
              zkwebtools::JsonReader(
                  std::string(R"({"type":"crm","name":"store","currency":"EUR","currency_symbol":)") +
                  "\"\xe2\x82\xac\",\"price\":4.5,\"display_price\":\"" + iap::FormatPrice(4.5, "EUR", "US", "en") +
                  R"(","replaced_price":7.0,"replaced_display_price":"7 x","content_id":"gold"})")
                  .GetValue());
    const Json::Value& coins = items[1];
    EXPECT_EQ(coins["rank"].asInt(), 1);
    // Here replaced_content_id names coins_big, so the replaced price is looked up as well: the
    // given 7 and "7 x" become 9.99 and "$9.99".
    EXPECT_EQ(coins["billing_methods"][0],
              zkwebtools::JsonReader(R"({"type":"crm","name":"store","currency":"USD","currency_symbol":"$",
                  "price":0.99,"display_price":"$0.99","replaced_price":9.99,"replaced_display_price":"$9.99",
                  "content_id":"coins","replaced_content_id":"coins_big"})")
                  .GetValue());
}

// The product is in the catalogue file, but buying looks in the list of confirmed items, which is
// still empty. That is reported by text alone, with iap_error 0, and the confirmer is not asked.
TEST_F(FakeBillingTest, BuyingBeforeAnyConfirmationFindsNothing)
{
    const BillingAnswer answer = Run("buy_product", R"({"item":{"billing_methods":[{"type":"ios","name":"ios_v2",
        "currency":"USD","currency_symbol":"$","price":0.99,"display_price":"$0.99","content_id":"coins"}]}})");
    EXPECT_EQ(answer.resultValue["iap_error"].asInt(), 0);
    EXPECT_EQ(answer.resultValue["iap_error_string"].asString(), "[buy_product] Could not get item from confirm list");
    EXPECT_EQ(answer.data, "");
    EXPECT_EQ(billing.GetTransactionCount(), 0u);
    EXPECT_TRUE(confirmer.texts.empty());
}

TEST_F(FakeBillingTest, PurchasesAreConfirmedAndHandedOutInOrder)
{
    // Puts both products on the confirm list; without this step the purchases below would find
    // nothing.
    Run("confirm_product_v2", R"({"items":[{"id":"coins"},{"id":"coins_big"}]})");
    // The ecomm method comes first to show that it is passed over in favour of the ios one. The
    // prices sent are the same for both products.
    const auto buy = [this](const char* id) {
        return Run("buy_product", std::string(R"({"item":{"billing_methods":[
            {"type":"ecomm","name":"card","currency":"USD","currency_symbol":"$","price":1,"display_price":"$1"},
            {"type":"ios","name":"ios_v2","currency":"USD","currency_symbol":"$","price":0.99,
             "display_price":"$0.99","content_id":")") +
                                      id + "\"}]}}");
    };
    confirmer.answer = PurchaseConfirmer::Answer::kOk;
    BillingAnswer answer = buy("coins");
    EXPECT_EQ(answer.result, "{\"iap_error\":0}\n");
    EXPECT_EQ(answer.data, "");
    // Declining is not an error of buy_product: the result is still 0 with empty data. The refusal
    // is queued as a transaction and shows up in get_transaction.
    confirmer.answer = PurchaseConfirmer::Answer::kCancel;
    answer = buy("coins_big");
    EXPECT_EQ(answer.result, "{\"iap_error\":0}\n");
    EXPECT_EQ(confirmer.captions, (std::vector<std::string>{"InApp Store Confirmation", "InApp Store Confirmation"}));
    // The second text says $9.99 although the request said $0.99, so title and price come from the
    // confirmed item and not from what the buyer sends.
    EXPECT_EQ(confirmer.texts, (std::vector<std::string>{"Please confirm purchase of\nSmall Coins\nFor $0.99",
                                                         "Please confirm purchase of\nBig Coins\nFor $9.99"}));
    EXPECT_EQ(billing.GetTransactionCount(), 2u);

    // Transactions leave the queue in the order of purchase, and each get_transaction removes one.
    // The first has payment_state 1 for the accepted purchase.
    const Json::Value first = Run("get_transaction", "").dataValue;
    EXPECT_EQ(first["item_id"].asString(), "coins");
    EXPECT_EQ(first["payment_state"].asInt(), 1);
    EXPECT_EQ(first["quantity"].asInt(), 1);
    EXPECT_EQ(first["billing_type"].asString(), "ios");
    EXPECT_EQ(first["billing_name"].asString(), "ios");
    EXPECT_EQ(first["transaction_identifier"].asString(), "1000000001");
    EXPECT_EQ(first["transaction_receipt"].asString(), "0123456789abcdef");
    EXPECT_EQ(first["transaction_date"].asString(), "01-01-1970 00:00:00Z");
    const Json::Value second = Run("get_transaction", "").dataValue;
    EXPECT_EQ(second["item_id"].asString(), "coins_big");
    // The declined purchase keeps its item id but has a negative payment_state and an error with
    // its text in place of success.
    EXPECT_EQ(second["payment_state"].asInt(), -3);
    EXPECT_EQ(second["error"].asInt(), 2);
    EXPECT_EQ(second["error_string"].asString(), "Cannot connect to iTunes Store");
    // Two transactions were queued and both have been taken, so a third request finishes with the
    // invalid state code.
    const BillingAnswer third = Run("get_transaction", "");
    EXPECT_EQ(third.resultValue["iap_error"].asInt(), kBillingInvalidState);
    EXPECT_EQ(third.resultValue["iap_error_string"].asString(),
              "[get_transaction] Could not get transaction from queue");
}

// Shows how the outcomes of several billing methods combine when none of them leads to a purchase.
TEST_F(FakeBillingTest, PurchasesThatBuyNothing)
{
    Run("confirm_product_v2", R"({"items":[{"id":"coins"}]})");
    // Well formed, but for a product that was never confirmed, so it gets as far as the confirm
    // list and fails there.
    const char* const unknown = R"({"type":"ios","name":"ios_v2","currency":"USD","currency_symbol":"$","price":1,
        "display_price":"$1","content_id":"unknown"})";
    struct Case {
        std::string input;
        int32_t error;
        const char* text;
        bool failureRecord;
    };
    // With two failing methods the last one decides the code. Unknown then {} ends with the
    // invalid argument code, while {} then unknown ends with 0; the confirm list text is reported
    // both times, even when {} comes after it. A failure record in the data accompanies the
    // nonzero codes.
    const Case cases[] = {
        {"{}", kBillingInvalidArgument, "[buy_product] Could not get billing info from data", true},
        {"not json", kBillingInvalidArgument, "[buy_product] Could not get billing info from data", true},
        {R"({"item":{"billing_methods":[]}})", kBillingNothingBought, "[buy_product] Could not buy item", true},
        {R"({"item":{"billing_methods":[{}]}})", kBillingInvalidArgument, "[buy_product] Could not buy item", true},
        {std::string(R"({"item":{"billing_methods":[)") + unknown + ",{}]}}", kBillingInvalidArgument,
         "[buy_product] Could not get item from confirm list", true},
        {std::string(R"({"item":{"billing_methods":[{}, )") + unknown + "]}}", 0,
         "[buy_product] Could not get item from confirm list", false},
        // Only platform methods whose name starts with "ios" are bought.
        {R"({"item":{"billing_methods":[{"type":"ios","name":"store","currency":"USD","currency_symbol":"$",
            "price":1,"display_price":"$1","content_id":"coins"}]}})",
         0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const BillingAnswer answer = Run("buy_product", c.input);
        EXPECT_EQ(answer.resultValue["iap_error"].asInt(), c.error);
        EXPECT_EQ(answer.resultValue.isMember("iap_error_string"), c.text != nullptr);
        if (c.text != nullptr) {
            EXPECT_EQ(answer.resultValue["iap_error_string"].asString(), c.text);
        }
        if (c.failureRecord) {
            // The failure record repeats the code and text of the result, so a reader of the data
            // alone sees the same error.
            EXPECT_EQ(answer.dataValue["error"].asInt(), c.error);
            EXPECT_EQ(answer.dataValue["error_string"].asString(), c.text);
        } else {
            EXPECT_EQ(answer.data, "");
        }
    }
    EXPECT_EQ(billing.GetTransactionCount(), 0u);
    // Even the last case, which names the confirmed "coins", stops before the question is put to
    // the confirmer.
    EXPECT_TRUE(confirmer.texts.empty());
}

// Cancelling has two refusals: a pending request answers with the invalid state code, an id that
// was never given out with the invalid argument code. The refused request then completes on the
// next Update and hands its input back as data.
TEST_F(FakeBillingTest, RequestsRefuseCancellationAndStillComplete)
{
    uint32_t id = 0;
    ASSERT_EQ(billing.ExecuteRequest("finish_transaction", "{\"t\":1}", 5, id), 0);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(billing.HasRequest(id));
    EXPECT_FALSE(billing.HasEvent());
    EXPECT_EQ(billing.CancelRequest(id), kBillingInvalidState);
    EXPECT_EQ(billing.CancelRequest(id + 1), kBillingInvalidArgument);
    billing.Update();
    EXPECT_FALSE(billing.HasRequest(id));
    iap::EventHolder event;
    ASSERT_EQ(billing.PopEvent(event), 0);
    EXPECT_EQ(event.GetAs<iap::ResultEvent>()->m_data, "{\"t\":1}");
    EXPECT_EQ(event.GetAs<iap::ResultEvent>()->m_result, "{\"iap_error\":0}\n");

    EXPECT_EQ(Run("restore_purchase", "x").result, "{\"iap_error\":0}\n");

    LogLines lines;
    uint32_t unused = 99;
    // A refused name uses up no id and leaves the output argument alone, hence the 99 below. The
    // unknown name is logged, the null one is not.
    EXPECT_EQ(billing.ExecuteRequest("refund", "", 5, unused), kBillingInvalidArgument);
    EXPECT_EQ(billing.ExecuteRequest(nullptr, "", 5, unused), kBillingInvalidArgument);
    EXPECT_EQ(unused, 99u);
    EXPECT_EQ(lines.lines, std::vector<std::string>{"Request refund not found"});
    ASSERT_EQ(billing.ExecuteRequest("restore_purchase", nullptr, 5, id), 0);
    // Ids 1 and 2 went to finish_transaction and the restore_purchase in Run. Getting 3 here
    // proves that the two refused calls took none, and null data is accepted.
    EXPECT_EQ(id, 3u);

    // Shutting down drops what is pending and queued.
    EXPECT_EQ(billing.Shutdown(0), 0);
    EXPECT_FALSE(billing.HasRequest(id));
    EXPECT_TRUE(billing.GetCatalogue().empty());
}

// The text may take 255 bytes. When title and price don't fit, the title gives way first so that
// the price stays readable.
TEST(FakeBillingTextTest, ConfirmationTextsFitTheirBuffer)
{
    EXPECT_EQ(IOSFakeBilling::ConfirmationText("Coins", "$1"), "Please confirm purchase of\nCoins\nFor $1");
    std::string title;
    for (int i = 0; i < 120; ++i) {
        title += "\xc3\xa9";  // two bytes each
    }
    const std::string text = IOSFakeBilling::ConfirmationText(title, "9,99 \xe2\x82\xac");
    EXPECT_LE(text.size(), 255u);
    const std::string tail = "\nFor 9,99 \xe2\x82\xac";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The title is cut between characters.
    const size_t titleLength = text.size() - tail.size() - std::string("Please confirm purchase of\n").size();
    EXPECT_EQ(titleLength % 2, 0u);
    // The opening line takes 27 bytes and the tail 13, which leaves 215 for the title. With two
    // bytes per character 214 can be used, so the text comes to 254 bytes; a shorter one would
    // mean more was cut than necessary.
    EXPECT_GE(text.size(), 254u);
    // A display price too long for the buffer is itself cut between characters.
    std::string price;
    for (int i = 0; i < 100; ++i) {
        price += "\xe2\x82\xac";
    }
    const std::string cut = IOSFakeBilling::ConfirmationText("T", price);
    EXPECT_LE(cut.size(), 255u);
    // The text without title and price takes 32 bytes, leaving 223, and 74 whole three-byte signs
    // (222 bytes) fit. The sum also demands that the title is gone: a kept "T" would add one byte
    // and leave a remainder of 1.
    EXPECT_EQ((cut.size() - std::string("Please confirm purchase of\n\nFor ").size()) % 3, 0u);
}

// Just the exact value "ok" accepts a purchase. An unset or empty variable, another word or
// different case cancels, so nothing is bought by default.
TEST(FakeBillingTextTest, TheDefaultConfirmerAnswersFromTheEnvironment)
{
    iap::EnvironmentConfirmer confirmer;
    struct Case {
        const char* value;
        PurchaseConfirmer::Answer answer;
    };
    const Case cases[] = {
        {nullptr, PurchaseConfirmer::Answer::kCancel},  {"ok", PurchaseConfirmer::Answer::kOk},
        {"cancel", PurchaseConfirmer::Answer::kCancel}, {"OK", PurchaseConfirmer::Answer::kCancel},
        {"", PurchaseConfirmer::Answer::kCancel},
    };
    for (const Case& c : cases) {
        zktest::ScopedEnv env("ZK_IAP_CONFIRM", c.value);
        EXPECT_EQ(confirmer.Confirm("caption", "text"), c.answer) << (c.value != nullptr ? c.value : "unset");
    }
}

// Goes through the controller with a service that it creates from the registered factory, not the
// fixture's own object. From the fixture come the data directory and the catalogue file.
TEST_F(FakeBillingTest, RunsUnderTheControllerAsTheStoreRegistersIt)
{
    billing.Shutdown(0);
    iap::Controller controller;
    ASSERT_EQ(controller.RegisterServiceFactory<IOSFakeBilling>(IOSFakeBilling::kFactoryName), 0);
    iap::RuleSet set;
    ASSERT_EQ(iap::test::ReadFromText(set, R"({"name":"default","rules":[
        {"name":"get_product_list","actions":[{"service":"IOSBilling","request":"confirm_product_v2"}]},
        {"name":"get_transaction","actions":[{"service":"IOSBilling","request":"get_transaction"}]}]})"),
              0);
    ASSERT_EQ(controller.AddRuleSet(set), 0);
    // The rules name a service that exists only once the controller is initialized, so the rule
    // set can be added earlier but becomes available after Initialize.
    EXPECT_FALSE(controller.IsRuleSetAvailable("default"));
    ASSERT_EQ(controller.Initialize(R"({"ios_fake_billing_data":"catalogue.json"})"), 0);
    EXPECT_TRUE(controller.IsRuleSetAvailable("default"));
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteCommand("default", "get_product_list", R"({"items":[{"id":"coins"}]})", id), 0);
    ASSERT_EQ(controller.ExecuteCommand("default", "get_transaction", "", id), 0);
    // Two commands are waiting, yet one Update delivers one result. The second needs another
    // Update, which is why HasEvent is false in between.
    EXPECT_EQ(controller.Update(), 0);
    iap::EventHolder event;
    ASSERT_EQ(controller.PopEvent(event), 0);
    const auto* products = event.GetAs<iap::CommandResultEvent>();
    EXPECT_EQ(products->m_id, 1u);
    EXPECT_EQ(products->m_result, "{\"iap_error\":0}\n");
    EXPECT_NE(products->m_data.find("\"content_id\":\"coins\""), std::string::npos);
    EXPECT_FALSE(controller.HasEvent());
    EXPECT_EQ(controller.Update(), 0);
    ASSERT_EQ(controller.PopEvent(event), 0);
    EXPECT_EQ(event.GetAs<iap::CommandResultEvent>()->m_id, 2u);
    // Nothing was bought, so the queue is empty. ExecuteCommand still returned 0, and the failure
    // arrives in the result of the second command.
    EXPECT_NE(event.GetAs<iap::CommandResultEvent>()->m_result.find("Could not get transaction"), std::string::npos);
    EXPECT_EQ(controller.Shutdown(), 0);
}

}  // namespace
