/*
 * Plays whole purchases through the store: refresh the product list, buy a product, wait for the
 * poll, take its transaction and complete it. The store uses its own services with simulated
 * billing, while a loopback back end answers and logs the e-commerce requests, which the tests
 * then read back. Time is simulated by the milliseconds handed to Store::Update, so the poll is
 * reached without waiting for it in real time. The fixture must have reset the back end and
 * written the catalogue before a store is initialised.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "PurchaseBackEnd.h"
#include "iap/Controller.h"
#include "iap/IOSFakeBilling.h"
#include "iap/PurchaseConfirmer.h"
#include "iap/ServiceMap.h"
#include "iap/Store.h"
#include "iap/TransactionInfoLegacy.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Time.h"

namespace iap::test {
namespace {

using Parameters = std::map<std::string, std::string>;

// The back end's content list: the platform product with a placeholder
// price, which the simulated billing replaces by its catalogue's.
constexpr const char* kContentList =
    R"({"prices":{"coins":{"rank":1,"billing_methods":[{"type":"ios","name":"ios_v2","currency":"XXX",)"
    R"("currency_symbol":"x","price":1,"display_price":"1 x","content_id":"coins"}]}}})";
// What the back end delivers with a paid receipt.
constexpr const char* kDeliveredItem = R"({"id":"coins","type":"cash","amount":100})";

// Stands in for the player: it answers at once with the preset answer and keeps the texts it was
// shown, so a test can check the wording and how often it was asked.
class AnsweringConfirmer : public PurchaseConfirmer {
public:
    Answer Confirm(const std::string&, const std::string& text) override
    {
        texts.push_back(text);
        return answer;
    }
    Answer answer = Answer::kOk;
    std::vector<std::string> texts;
};

// Returns 0 to 15 for a hexadecimal digit of either case and -1 for other characters, which the
// decoder uses to recognise a broken escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decodes "%2B" as 2 * 16 + 11 = 43, which is "+". A "%" without two hexadecimal digits after it
// is kept as it stands, and a plain "+" is not turned into a space.
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // With the loop's own increment this passes the three characters of the escape, so
            // decoded text is not decoded a second time.
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The query's and the form's parameters of a logged request.
Parameters ParametersOf(const zkwebtools::JsonReader& entry)
{
    // Query and form share one map, and the form is read second, so its value wins where both hold
    // the same name.
    Parameters parameters;
    for (const char* part : {"query", "form"}) {
        std::string text;
        entry.GetMemberString(part, text);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('&', start);
            // The last piece has no "&" after it and runs to the end of the text.
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string piece = text.substr(start, end - start);
            const size_t equals = piece.find('=');
            // Names and values are decoded after the splitting, so an encoded "&" or "=" inside a
            // value does not cut it. A piece without "=" becomes a name with an empty value.
            parameters[PercentDecoded(piece.substr(0, equals))] =
                equals == std::string::npos ? "" : PercentDecoded(piece.substr(equals + 1));
            start = end + 1;
        }
    }
    return parameters;
}

// The game's store over its own services, the built-in rule set and the
// loopback back end, counting its 33 ms updates as the game makes them.
class PurchaseEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetBackEnd();
        folder.MakeDir("data");
        // The catalogue is written below this folder, and Settings names the same file to the
        // billing service.
        fs.SetDataDir((folder / "data").c_str());
        iapdata::CatalogueProduct product;
        product.contentId = "coins";
        product.title = "Small Coins";
        product.description = "A pack of coins";
        product.displayPrice = "$0.99";
        product.locale = "en_US@currency=USD";
        product.currencyCode = "USD";
        product.currencySymbol = "$";
        product.price = 0.99;
        folder.Write(std::string("data/") + iapdata::kCatalogueFileName, iapdata::WriteCatalogue({product}));
    }

    // Sets the content list again after the reset, so a test does not depend on what the reset
    // leaves in place. The list goes in as a string member, and the writer escapes its quotes.
    void ResetBackEnd()
    {
        backEnd.Reset();
        zkwebtools::JsonWriter content;
        content.Insert("body", kContentList);
        backEnd.Control("/__content", content.ToString());
    }

    // The creation settings the game writes, with the token, and the back
    // end's address and CA in place of the real ones.
    std::string Settings() const
    {
        zkwebtools::JsonWriter writer;
        writer.Insert("QPR_shortcode", std::string("ZKTR"));
        writer.Insert("app_version", std::string("0.0.1"));
        writer.Insert("client_id", std::string("4096:80417:0.0.1:ios"));
        writer.Insert("save_path", folder.Path() + "/");
        writer.Insert("bundle_name", std::string("org.zk.tycoonracing"));
        writer.Insert("device_type", std::string("7604"));
        writer.Insert("ggi", std::string("80417"));
        writer.Insert("federation_credential", std::string("linux:player"));
        writer.Insert("device_uuid", std::string("1570599BC3812946215469983DDD8621"));
        writer.Insert("mac_address", std::string("02:42:AC:11:00:0B"));
        writer.Insert("language", std::string("en"));
        writer.Insert("default_ruleset", std::string("ios_ios_v2"));
        writer.Insert("ios_fake_billing_data", folder / (std::string("data/") + iapdata::kCatalogueFileName));
        // "+", "/" and "=" have a meaning of their own in a query or form, so this token shows
        // whether the store encodes its parameters.
        writer.Insert("access_token", std::string("token+/="));
        writer.Insert("crm_bootstrap_host", std::string("127.0.0.1"));
        writer.Insert("crm_bootstrap_port", backEnd.Port("bootstrap"));
        writer.Insert("crm_ca_bundle", backEnd.CaPath());
        return writer.ToString();
    }

    // A new store, initialised, its purchases confirmed by `confirmer`.
    void Start()
    {
        // Replacing the store destroys the previous one, and the frame count restarts with it, so
        // that `updates` counts from this store's initialisation.
        storeOwner = std::make_unique<Store>();
        updates = 0;
        ASSERT_EQ(store().Initialize(Settings()), 0);
        Service* billing = nullptr;
        ASSERT_EQ(store().GetController()->GetServices().Find("IOSBilling", billing), 0);
        // The dynamic cast proves the type that the static cast below relies on.
        ASSERT_NE(dynamic_cast<IOSFakeBilling*>(billing), nullptr);
        static_cast<IOSFakeBilling*>(billing)->SetConfirmer(&confirmer);
    }

    // One frame of the game.
    void Frame()
    {
        store().Update(33);
        ++updates;
    }

    // Frames until `done` holds, giving the back end's threads time; false
    // after ten seconds.
    template <typename Condition>
    bool FramesUntil(Condition done)
    {
        // The condition is tested before the first frame, so nothing is updated if it already
        // holds. Each round gives the store 33 ms but sleeps only 5, and its frames count towards
        // `updates`.
        const uint64_t deadline = zkwebtools::GetTimeMs() + 10000;
        while (!done()) {
            if (zkwebtools::GetTimeMs() > deadline) {
                return false;
            }
            Frame();
            zkwebtools::Sleep(5);
        }
        return true;
    }

    // No command is running in the controller; the tests use it to wait until follow-up requests
    // have been sent and answered.
    bool Idle() { return store().GetController()->GetRunningCommandCount() == 0; }

    // The parameters of every e-commerce exchange with that action.
    std::vector<Parameters> Sent(const std::string& action)
    {
        // Reads the log anew at each call, so the result covers what was sent up to now, in the
        // back end's order.
        std::vector<Parameters> sent;
        for (const zkwebtools::JsonReader& entry : backEnd.LogOf("ecomm")) {
            std::string path;
            entry.GetMemberString("path", path);
            Parameters parameters = ParametersOf(entry);
            // A request without an action gets an empty one here from the map's operator[], which
            // matches none of the actions asked for.
            if (path == "/partners/crm/" && parameters["action"] == action) {
                sent.push_back(std::move(parameters));
            }
        }
        return sent;
    }

    // Refreshes and reads the product list: its first product.
    zkwebtools::JsonReader RefreshedProduct()
    {
        EXPECT_EQ(store().Refresh(), 0);
        // Waits for the running commands as well as the refresh, because the limitation check goes
        // out after the product list.
        EXPECT_TRUE(FramesUntil([this] { return !store().IsRefreshing() && Idle(); }));
        std::string data;
        EXPECT_EQ(store().GetData(data), 0);
        return zkwebtools::JsonReader(data).GetMember("items").GetElement(0);
    }

    // Starts "buy_product" for the product, as the game's shop would, and
    // waits for both of its actions.
    void Buy(const zkwebtools::JsonReader& product)
    {
        // Builds {"billing":{"name":"ios_v2"},"item":...} with the product exactly as the store
        // listed it.
        zkwebtools::JsonWriter data;
        data.Member("billing").Insert("name", std::string("ios_v2"));
        data.Member("item").SetValue(product.GetValue());
        uint32_t id = 0;
        ASSERT_EQ(store().GetController()->ExecuteCommand(store().GetDefaultRuleSetName().c_str(), "buy_product",
                                                          data.ToString().c_str(), id),
                  0);
        ASSERT_TRUE(FramesUntil([this] { return Idle(); }));
    }

    // Frames until the poll's transaction arrives, then pops it.
    std::string PolledTransaction()
    {
        std::string text;
        EXPECT_TRUE(FramesUntil([this] { return store().HasTransaction(); }));
        EXPECT_EQ(store().PopTransaction(text), 0);
        return text;
    }

    PurchaseBackEnd& backEnd = BackEnd();
    zktest::TempFolder folder{"iap_purchase"};
    zkf::Fs fs;
    zkf::FileStreamManager manager;
    // Declared before the store, so it is destroyed after it: the billing service holds a pointer
    // to this object.
    AnsweringConfirmer confirmer;
    std::unique_ptr<Store> storeOwner = std::make_unique<Store>();
    Store& store() { return *storeOwner; }
    int updates = 0;
};

TEST_F(PurchaseEndToEndTest, AConfirmedPurchaseIsDeliveredAndCompleted)
{
    // Tells the back end that the simulated billing's receipt is paid and what to deliver for it.
    // The receipt is pasted in as a quoted string and the item as a JSON object. It has to follow
    // the reset in SetUp.
    backEnd.Control("/__paid", std::string(R"({"receipt":")") + IOSFakeBilling::kTransactionReceipt + R"(","info":)" +
                                   kDeliveredItem + "}");
    Start();

    // The product list comes through the content list and the simulated
    // billing, priced from its catalogue; its limitation check follows.
    const zkwebtools::JsonReader product = RefreshedProduct();
    std::string displayPrice;
    product.GetMember("billing_methods").GetElement(0).GetMemberString("display_price", displayPrice);
    // The content list itself says "1 x", so this text can only have come from the catalogue.
    EXPECT_EQ(displayPrice, "$0.99");
    std::string contentId;
    product.GetMember("billing_methods").GetElement(0).GetMemberString("content_id", contentId);
    EXPECT_EQ(contentId, "coins");
    ASSERT_EQ(Sent("check_limit").size(), 1u);
    EXPECT_EQ(Sent("check_limit")[0]["shop"], "ios_v2");
    EXPECT_TRUE(store().GetLimitationsEnabled());

    // Buying registers the purchase with the product as "cinfo", then asks
    // the player.
    Buy(product);
    const std::vector<Parameters> registrations = Sent("pre_transaction");
    ASSERT_EQ(registrations.size(), 1u);
    const Parameters& registration = registrations[0];
    EXPECT_EQ(registration.at("shop"), "ios_v2");
    EXPECT_EQ(registration.at("token"), "token+/=");
    // The buffer is first given the length computed from the encoded text, then cut to the count
    // the decoder returns.
    std::string cinfo(zkwebtools::Base64DecodedLength(registration.at("cinfo"), false), '\0');
    cinfo.resize(zkwebtools::Base64Decode(registration.at("cinfo").data(), registration.at("cinfo").size(),
                                          cinfo.data(), cinfo.size(), false));
    // Compared as JSON values, so differences in spacing or member order do not matter.
    EXPECT_EQ(zkwebtools::JsonReader(cinfo).GetValue(), product.GetValue());
    EXPECT_EQ(confirmer.texts, std::vector<std::string>{"Please confirm purchase of\nSmall Coins\nFor $0.99"});

    // The poll goes out on the 910th frame after initialisation, not before.
    ASSERT_LT(updates, 909) << "the refresh and the purchase took too many frames";
    // 909 frames of 33 ms make 29,997 ms and the next makes 30,030, so the poll is expected to
    // start within that one step. These frames need no sleep, since no answer is awaited.
    while (updates < 909) {
        Frame();
    }
    EXPECT_FALSE(store().IsPolling());
    EXPECT_FALSE(store().HasTransaction());
    Frame();
    EXPECT_TRUE(store().IsPolling());

    const std::string text = PolledTransaction();
    // The receipt is verified during the poll, not during the purchase, and exactly once.
    const std::vector<Parameters> verifications = Sent("transaction");
    ASSERT_EQ(verifications.size(), 1u);
    EXPECT_EQ(verifications[0].at("rdata"), IOSFakeBilling::kTransactionReceipt);
    EXPECT_EQ(verifications[0].at("cid"), "coins");
    TransactionInfoLegacy transaction;
    ASSERT_EQ(transaction.read(zkwebtools::JsonReader(text)), 0) << text;
    // State 3 is what a delivered purchase reads as; the test below expects 1 for one that is
    // accepted but not delivered and -3 for a failed one.
    EXPECT_EQ(transaction.m_transactionState, 3);
    EXPECT_EQ(transaction.m_error, 0);
    EXPECT_EQ(transaction.m_contentId.Get(), "coins");
    EXPECT_EQ(transaction.m_itemId.Get(), "coins");
    EXPECT_EQ(transaction.m_amount.Get(), 100u);
    // Popping took the transaction out, so the same delivery is not handed over twice.
    EXPECT_FALSE(store().HasTransaction());

    // Completing it ends the transaction with the back end.
    ASSERT_EQ(store().CompleteTransaction(text), 0);
    ASSERT_TRUE(FramesUntil([this] { return Idle(); }));
    const std::vector<Parameters> ends = Sent("end_transaction");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].at("rdata"), IOSFakeBilling::kTransactionReceipt);
    EXPECT_EQ(ends[0].at("content_id"), "coins");
}

// Runs a purchase that goes wrong in four ways and checks that none of them ends in the delivered
// state 3.
TEST_F(PurchaseEndToEndTest, OnlyADeliveredAnswerCreditsTheTransaction)
{
    struct Case {
        const char* what;
        PurchaseConfirmer::Answer answer;
        const char* script;  // the answer to "transaction", or empty for the back end's own
        int32_t state;
        int32_t error;
        size_t verifications;
    };
    // The refusal's own "code" 12 becomes the transaction's error. The unpaid case scripts
    // nothing: the receipt was not marked as paid, so the back end's own answer yields error 4. A
    // cancelled purchase gives error 2 and sends no verification, yet still reaches the game as a
    // transaction.
    const Case cases[] = {
        {"refused receipt", PurchaseConfirmer::Answer::kOk,
         R"({"path":"/partners/crm/","action":"transaction","status":403,)"
         R"("body":"{\"code\":12,\"code_str\":\"refused\",\"message\":\"receipt refused\"}"})",
         -3, 12, 1},
        {"unpaid receipt", PurchaseConfirmer::Answer::kOk, "", -3, 4, 1},
        {"accepted but not delivered", PurchaseConfirmer::Answer::kOk,
         R"({"path":"/partners/crm/","action":"transaction","status":200,"body":"{\"status\":\"paid\"}"})", 1, 0, 1},
        {"cancelled by the player", PurchaseConfirmer::Answer::kCancel, "", -3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The request counts below are per case, so the requests of the previous case must be gone
        // from the log.
        ResetBackEnd();
        if (c.script[0] != '\0') {
            backEnd.Control("/__script", c.script);
        }
        Start();
        // The confirmer is shared by the cases, so its answer is set anew before the purchase asks
        // for it.
        confirmer.answer = c.answer;
        Buy(RefreshedProduct());
        // The purchase is registered before the player is asked, so even the cancelled case sends
        // this request.
        ASSERT_EQ(Sent("pre_transaction").size(), 1u);

        // One update longer than the poll period makes the poll due at once, in place of hundreds
        // of frames. It does not go through Frame, so `updates` does not count it.
        store().Update(Store::kPollPeriodMs + 1);
        const std::string text = PolledTransaction();
        // Lets the remaining commands finish first, so that a verification still on its way cannot
        // be missed by the count.
        ASSERT_TRUE(FramesUntil([this] { return Idle(); }));
        EXPECT_EQ(Sent("transaction").size(), c.verifications);
        TransactionInfoLegacy transaction;
        ASSERT_EQ(transaction.read(zkwebtools::JsonReader(text)), 0) << text;
        EXPECT_EQ(transaction.m_transactionState, c.state) << text;
        EXPECT_EQ(transaction.m_error, c.error) << text;
    }
}

}  // namespace
}  // namespace iap::test
