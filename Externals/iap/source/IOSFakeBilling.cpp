/*
 * Answers in-app purchase requests from a local JSON product file instead of a store.
 * ExecuteRequest turns a request name into a queued Request; the next Update runs its step and
 * moves the answer into a result queue, which PopEvent empties. Requests share two pieces of state
 * in the service: the catalogue, loaded when a confirmation is accepted, and the queue of
 * transactions. The order of calls therefore matters: a confirmation has to fill the catalogue
 * before a purchase can find its product, and Update has to step that purchase before
 * get_transaction can fetch the outcome.
 */
#include "iap/IOSFakeBilling.h"

#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "iap/PendingRequest.h"
#include "iap/PlatformBillingMethod.h"
#include "iap/PlatformTransactionInfo.h"
#include "iap/PriceText.h"
#include "iap/Result.h"
#include "zkwebtools/ExtendedFields.h"
#include "zkwebtools/FileAdapter.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

using zkwebtools::JsonReader;
using zkwebtools::JsonWriter;
using zkwebtools::kLogInfo;
using zkwebtools::kLogMajor;
using zkwebtools::kLogMinor;

constexpr int32_t kDataUnreadable = static_cast<int32_t>(0x80001002u);
constexpr int32_t kDataNotJson = static_cast<int32_t>(0x80001006u);
constexpr int32_t kNothingBought = static_cast<int32_t>(0x80002001u);

// The request names, in the order of the request kinds.
constexpr const char* kFakeBillingRequests[] = {
    "confirm_product_v2", "confirm_product_crm", "restore_purchase",
    "get_transaction",    "finish_transaction",  "buy_product",
};
// The values double as indexes: FakeRequestKindOf casts a position in kFakeBillingRequests to this
// type, and ExecuteRequest picks a line of kAllocationLines by kind. A new kind has to go in at
// the same position in all three, ahead of kUnknown. For example, "finish_transaction" is at index
// 4 and kFinish has the value 4.
enum class FakeRequestKind { kConfirmV2, kConfirmCrm, kRestore, kGetTransaction, kFinish, kBuy, kUnknown };

// The match is exact and case-sensitive. The name must not be null; both callers test that first.
FakeRequestKind FakeRequestKindOf(const char* name)
{
    for (size_t i = 0; i < std::size(kFakeBillingRequests); ++i) {
        if (std::strcmp(name, kFakeBillingRequests[i]) == 0) {
            return static_cast<FakeRequestKind>(i);
        }
    }
    return FakeRequestKind::kUnknown;
}

void LogAppleItemFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(kLogMinor, "IOSFakeBilling::AppleItemInfo parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

// Characters [first, first + count) of the locale, as far as it has them.
std::string LocalePart(const std::string& locale, size_t first, size_t count)
{
    return first < locale.size() ? locale.substr(first, count) : std::string();
}

std::string LocaleLanguage(const std::string& locale)
{
    return LocalePart(locale, 0, 2);
}

// Takes the two characters after a two-letter language and a separator: "en_US" gives "US", while
// "en" gives an empty string because position 3 lies beyond its end.
std::string LocaleCountry(const std::string& locale)
{
    return LocalePart(locale, 3, 2);
}

// Relies on a locale that ends in its currency code: "en_US@currency=USD" gives "USD". A text
// shorter than three characters comes back whole.
std::string LocaleCurrency(const std::string& locale)
{
    return locale.size() >= 3 ? locale.substr(locale.size() - 3) : locale;
}

// The length of at most `limit` bytes of the text that ends on a UTF-8
// character boundary.
size_t Utf8Cut(const std::string& text, size_t limit)
{
    if (limit >= text.size()) {
        return text.size();
    }
    size_t cut = limit;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back until the byte
    // behind it starts one. For the bytes 61 C3 A9 and a limit of 2, text[2] is A9, so the cut
    // becomes 1; text[1] is C3, a start, and just the 61 is kept. The early return above keeps
    // text[cut] inside the text.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    return cut;
}

// A product as the confirmation requests answer it: the kept members first,
// then the named fields, which replace kept members of their names.
struct ConfirmedProduct {
    zkwebtools::ExtendedFields extras;
    // ConfirmCrm clears this; its answer then has a title or description only if the request's
    // entry brought one along among the kept members.
    bool withTexts = true;
    std::string title;
    std::string description;
    std::string locale;
    PlatformBillingMethod billing;

    void Write(JsonWriter& writer) const
    {
        writer.SetObject();
        writer << extras;
        if (withTexts) {
            writer.Insert("title", title);
            writer.Insert("description", description);
        }
        writer.Insert("locale", locale);
        JsonWriter method;
        billing.write(method);
        JsonWriter methods = writer.Member("billing_methods");
        methods.SetArray();
        methods.Append(method);
    }
};

}  // namespace

// One accepted request: its step runs in the first update after it was
// accepted ("get_transaction" takes its transaction when it is made).
class IOSFakeBilling::Request : public PendingRequest {
public:
    Request(FakeRequestKind kind, uint32_t id, uint32_t requesterId, IOSFakeBilling& owner)
        : PendingRequest(id, requesterId), m_kind(kind), m_owner(owner)
    {
        // Taking the transaction here rather than in Step settles which one is handed out at the
        // moment of the call. A get_transaction made right after a buy_product, with no Update in
        // between, does not see that purchase, whose entry is queued in its step. m_input is still
        // empty here, as ExecuteRequest fills it after construction.
        if (kind == FakeRequestKind::kGetTransaction) {
            TakeTransaction();
        }
    }

    void Step()
    {
        switch (m_kind) {
        case FakeRequestKind::kConfirmV2:
            ConfirmV2();
            break;
        case FakeRequestKind::kConfirmCrm:
            ConfirmCrm();
            break;
        case FakeRequestKind::kRestore:
            m_result.m_errorCode = 0;
            break;
        case FakeRequestKind::kFinish:
            m_result.m_errorCode = 0;
            m_response = m_input;
            break;
        case FakeRequestKind::kBuy:
            Buy();
            break;
        case FakeRequestKind::kGetTransaction:
        case FakeRequestKind::kUnknown:
            break;
        }
        m_done = true;
    }

    // The request never lets itself be cancelled.
    int32_t Cancel() { return zkwebtools::kResultInvalidState; }
    bool IsDone() const { return m_done; }

    // To be called once, after Step: the answer text is moved into the event and is gone from the
    // request afterwards. Without memory the result is null, and Update then drops the request
    // with no event.
    std::unique_ptr<ResultEvent> MakeEvent()
    {
        std::unique_ptr<ResultEvent> event(new (std::nothrow) ResultEvent());
        if (event == nullptr) {
            return nullptr;
        }
        JsonWriter writer;
        m_result.write(writer);
        event->m_requestId = GetId();
        event->m_requesterId = GetRequesterId();
        event->m_serviceName = m_owner.GetName();
        event->m_data = std::move(m_response);
        event->m_result = writer.ToString();
        return event;
    }

    std::string m_input;

private:
    void SetError(int32_t code, const char* text)
    {
        m_result.m_errorCode = code;
        m_result.m_errorString.Set(text);
    }

    void TakeTransaction()
    {
        if (m_owner.m_transactions.empty()) {
            SetError(zkwebtools::kResultInvalidState, "[get_transaction] Could not get transaction from queue");
            return;
        }
        m_response = std::move(m_owner.m_transactions.front());
        m_owner.m_transactions.pop_front();
        m_result.m_errorCode = 0;
    }

    // Steps 1 to 4 shared by both confirmations: the input parsed, its other
    // members kept. False when the request ends here.
    bool StartConfirmation(JsonReader& input, const char* listName, JsonWriter& output)
    {
        const int32_t parsed = input.Parse(m_input);
        if (parsed != 0) {
            SetError(parsed, "[confirm_product] Could not parse input data");
            zkwebtools::Log(kLogMajor, "%s", "[confirm_product] Could not parse input data");
            return false;
        }
        const JsonReader list = input.GetMember(listName);
        // An empty list is kept with the other members.
        const char* const excluded[] = {listName};
        zkwebtools::ExtendedFields extras;
        // The two pointers form the range of names to leave out. A list with elements makes it one
        // name long; an empty or absent list makes it empty, so no member is left out. With
        // "items" as the list name, {"user":1,"items":[]} keeps both members, while a filled
        // "items" leaves just "user".
        const int32_t collected = input >> zkwebtools::ExcludeItems<zkwebtools::ExtendedFields>(
                                               excluded, excluded + (list.Size() != 0 ? 1 : 0), extras);
        if (collected != 0) {
            // Not an object: no answer and the code as it was.
            return false;
        }
        output.SetObject();
        output << extras;
        if (!list.IsNotNull()) {
            SetError(parsed, "[confirm_product] Could not get any item to confirm from input data");
            zkwebtools::Log(kLogMajor, "%s", "[confirm_product] Could not get any item to confirm from input data");
            return false;
        }
        return true;
    }

    // Also reached when no product matched: such elements were skipped, and the request still
    // succeeds with whatever the list holds.
    void EndConfirmation(const JsonWriter& output)
    {
        m_response = output.ToString();
        m_result.m_errorCode = 0;
    }

    void ConfirmV2()
    {
        JsonReader input;
        JsonWriter output;
        if (!StartConfirmation(input, "items", output)) {
            return;
        }
        const JsonReader items = input.GetMember("items");
        zkwebtools::Log(kLogInfo, "[confirm_product] Confirming %d item(s)...", static_cast<int>(items.Size()));
        JsonWriter list = output.Member("items");
        for (const JsonReader element : items) {
            std::string id;
            if ((element >> JsonReader::ByName<std::string>("id", id)) != 0) {
                continue;
            }
            const auto found = m_owner.m_catalogue.find(id);
            if (found == m_owner.m_catalogue.end()) {
                zkwebtools::Log(kLogMinor, "[confirm_product] Item %s not found", id.c_str());
                continue;
            }
            const AppleItemInfo& product = found->second;
            ConfirmedProduct confirmed;
            element >> confirmed.extras;
            confirmed.title = product.m_title.Get();
            confirmed.description = product.m_description.Get();
            confirmed.locale = product.m_locale.Get();
            PlatformBillingMethod& billing = confirmed.billing;
            billing.m_type.Set("ios");
            billing.m_name.Set("ios_v2");
            billing.m_currency.Set(product.m_currencyCode.Get());
            billing.m_currency_symbol.Set(product.m_currencySymbol.Get());
            billing.m_price.Set(product.m_pricefloat.Get());
            billing.m_display_price.Set(product.m_price.Get());
            billing.m_content_id.Set(id);
            const JsonReader promo = element.GetMember("price_promo");
            double promoPrice = 0.0;
            // price_promo maps currency codes to amounts, so the product's own code picks the
            // entry. The amount counts if it is above the product's price: for a price of 0.99 in
            // USD, {"USD": 1.99} makes 1.99 the replaced price next to the 0.99, whereas {"USD":
            // 0.99} adds nothing.
            if (promo.IsNotNull() &&
                (promo >> JsonReader::ByName<double>(product.m_currencyCode.Get(), promoPrice)) == 0 &&
                product.m_pricefloat.Get() < promoPrice) {
                const std::string& locale = product.m_locale.Get();
                const std::string text = FormatPrice(promoPrice, product.m_currencyCode.Get().c_str(),
                                                     LocaleCountry(locale).c_str(), LocaleLanguage(locale).c_str());
                // The two replaced fields are set together or not at all, so an amount for which
                // FormatPrice yields no text is left out.
                if (!text.empty()) {
                    billing.m_replaced_display_price.Set(text);
                    billing.m_replaced_price.Set(promoPrice);
                }
            }
            JsonWriter one;
            confirmed.Write(one);
            list.Append(one);
            zkwebtools::Log(kLogInfo, "[confirm_product] Item %s found", id.c_str());
        }
        EndConfirmation(output);
    }

    // Reads the list "prices" but answers under "items". An entry is identified by the content id
    // of its first billing method; further methods in it are not looked at. Type, name and content
    // ids are carried over from that method, while prices come from the catalogue where it has
    // them.
    void ConfirmCrm()
    {
        JsonReader input;
        JsonWriter output;
        if (!StartConfirmation(input, "prices", output)) {
            return;
        }
        const Catalogue& catalogue = m_owner.m_catalogue;
        JsonWriter list = output.Member("items");
        for (const JsonReader entry : input.GetMember("prices")) {
            PlatformBillingMethod given;
            if ((entry.GetMember("billing_methods").GetElement(0) >> given) != 0) {
                continue;
            }
            const std::string& id = given.m_content_id.Get();
            const auto found = catalogue.find(id);
            if (found == catalogue.end()) {
                zkwebtools::Log(kLogMinor, "[confirm_product] Item %s not found", id.c_str());
                continue;
            }
            const AppleItemInfo& product = found->second;
            ConfirmedProduct confirmed;
            confirmed.withTexts = false;
            const char* const excluded[] = {"billing_methods"};
            entry >> zkwebtools::ExcludeItems<zkwebtools::ExtendedFields>(excluded, excluded + 1, confirmed.extras);
            confirmed.locale = product.m_locale.Get();
            PlatformBillingMethod& billing = confirmed.billing;
            billing.m_type = given.m_type;
            billing.m_name = given.m_name;
            if (given.m_content_id.IsSet()) {
                billing.m_content_id = given.m_content_id;
            }
            if (given.m_replaced_content_id.IsSet()) {
                billing.m_replaced_content_id = given.m_replaced_content_id;
            }
            const std::string& replacedId = given.m_replaced_content_id.Get();
            // The end iterator stands both for "no usable id given" and for "id not in the
            // catalogue"; the branches below separate the two where it matters.
            const auto replacement = given.m_replaced_content_id.IsSet() && !replacedId.empty()
                                         ? catalogue.find(replacedId)
                                         : catalogue.end();
            // LoadCatalogue derives a missing code from the locale, so an empty one here means
            // that the data gave an empty code or that the locale is empty too. With a code,
            // prices are copied as they stand, zero included; without one, the other branch treats
            // zero as "no price" and leaves the fields unset.
            if (!product.m_currencyCode.Get().empty()) {
                billing.m_currency.Set(product.m_currencyCode.Get());
                billing.m_currency_symbol.Set(product.m_currencySymbol.Get());
                billing.m_price.Set(product.m_pricefloat.Get());
                billing.m_display_price.Set(product.m_price.Get());
                if (replacement != catalogue.end()) {
                    billing.m_replaced_price.Set(replacement->second.m_pricefloat.Get());
                    billing.m_replaced_display_price.Set(replacement->second.m_price.Get());
                } else if (given.m_replaced_content_id.IsSet() && replacedId.empty()) {
                    // With an id that is present but empty there is no product to ask, so the
                    // replaced price sent with the request passes through. A non-empty id that the
                    // catalogue lacks sets no replaced price.
                    billing.m_replaced_price = given.m_replaced_price;
                    billing.m_replaced_display_price = given.m_replaced_display_price;
                }
            } else {
                if (product.m_pricefloat.Get() != 0.0) {
                    billing.m_price.Set(product.m_pricefloat.Get());
                    billing.m_display_price.Set(product.m_price.Get());
                }
                if (replacement != catalogue.end() && replacement->second.m_pricefloat.Get() != 0.0) {
                    billing.m_replaced_price.Set(replacement->second.m_pricefloat.Get());
                    billing.m_replaced_display_price.Set(replacement->second.m_price.Get());
                }
            }
            JsonWriter one;
            confirmed.Write(one);
            list.Append(one);
            zkwebtools::Log(kLogInfo, "[confirm_product] Item %s found", id.c_str());
        }
        EndConfirmation(output);
    }

    // Goes through the item's billing methods in order and purchases by the first one that is
    // meant for this service and whose content id is in the catalogue. Confirmations fill the
    // catalogue, so a purchase made before the first of them finds no product.
    void Buy()
    {
        JsonReader input;
        input.Parse(m_input);
        const JsonReader methods = input.GetMember("item").GetMember("billing_methods");
        int32_t code = zkwebtools::kResultInvalidArgument;
        std::string text;
        if (!methods.IsNotNull()) {
            text = "[buy_product] Could not get billing info from data";
            FailPurchase(code, text);
            return;
        }
        code = kNothingBought;
        bool any = false;
        for (const JsonReader element : methods) {
            any = true;
            PlatformBillingMethod method;
            code = element >> method;
            // The type has to match in full, the name just in its first three characters, so both
            // "ios" and the "ios_v2" that ConfirmV2 hands out pass. On a shorter name, compare
            // uses what is there and does not throw.
            if (code != 0 || !method.m_type.IsSet() || method.m_type.Get() != "ios" || !method.m_name.IsSet() ||
                method.m_name.Get().compare(0, 3, "ios") != 0) {
                continue;
            }
            const auto found = m_owner.m_catalogue.find(method.m_content_id.Get());
            if (found == m_owner.m_catalogue.end()) {
                text = "[buy_product] Could not get item from confirm list";
                continue;
            }
            Purchase(found->second);
            return;
        }
        if (any && code == 0) {
            m_result.m_errorCode = 0;
            if (!text.empty()) {
                m_result.m_errorString.Set(text);
            }
            return;
        }
        if (text.empty()) {
            text = "[buy_product] Could not buy item";
        }
        FailPurchase(any ? code : kNothingBought, text);
    }

    // Asks the confirmer, which holds up Update until it answers, and queues a transaction either
    // way. A refusal is not a failed request: m_errorCode is 0, and the refusal is told by the
    // payment state and error fields inside the transaction, which the app sees once it sends
    // get_transaction.
    void Purchase(const AppleItemInfo& product)
    {
        const PurchaseConfirmer::Answer answer = m_owner.m_confirmer->Confirm(
            kConfirmCaption, ConfirmationText(product.m_title.Get(), product.m_price.Get()));
        PlatformTransactionInfo transaction;
        transaction.m_billing_type = "ios";
        transaction.m_billing_name = "ios";
        transaction.m_itemId = product.m_id.Get();
        transaction.m_quantity = 1;
        transaction.m_transactionIdentifier = kTransactionIdentifier;
        transaction.m_transactionReceipt = kTransactionReceipt;
        transaction.m_transactionDate = kTransactionDate;
        if (answer == PurchaseConfirmer::Answer::kOk) {
            transaction.m_paymentState = 1;
        } else {
            transaction.m_paymentState = -3;
            transaction.m_error = 2;
            transaction.m_errorString = "Cannot connect to iTunes Store";
        }
        JsonWriter writer;
        transaction.write(writer);
        m_owner.m_transactions.push_back(writer.ToString());
        m_result.m_errorCode = 0;
    }

    // Puts the same code and text both into the answer and into the request's result, so a
    // receiver that reads one of them still learns of the failure. No transaction is queued.
    void FailPurchase(int32_t code, const std::string& text)
    {
        TransactionInfo failure;
        failure.m_error = code;
        failure.m_errorString = text;
        JsonWriter writer;
        failure.write(writer);
        m_response = writer.ToString();
        m_result.m_errorCode = code;
        m_result.m_errorString.Set(text);
    }

    FakeRequestKind m_kind;
    IOSFakeBilling& m_owner;
    Result m_result;
    std::string m_response;
    bool m_done = false;
};

// Reads field after field and stops at the first failure, since a term of the || chain runs only
// after the previous one gave 0. Reset then clears what was already filled, so an item is either
// fully read or blank. A field added to this chain has to be added to Reset as well.
int32_t IOSFakeBilling::AppleItemInfo::read(const zkwebtools::JsonReader& reader)
{
    const auto step = [&reader](const char* key, const char* statement, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        const int32_t result = reader >> JsonReader::ByName<Field>(key, field);
        if (result != 0) {
            LogAppleItemFailure(result, statement);
        }
        return result;
    };
    int32_t result = 0;
    if ((result = step("content_id", "reader >> zkwebtools::ByName(\"content_id\", m_id)", m_id)) != 0 ||
        (result = step("title", "reader >> zkwebtools::ByName(\"title\", m_title)", m_title)) != 0 ||
        (result = step("description", "reader >> zkwebtools::ByName(\"description\", m_description)", m_description)) !=
            0 ||
        (result = step("display_price", "reader >> zkwebtools::ByName(\"display_price\", m_price)", m_price)) != 0 ||
        (result = step("locale", "reader >> zkwebtools::ByName(\"locale\", m_locale)", m_locale)) != 0 ||
        (result = step("currency_code", "reader >> zkwebtools::ByName(\"currency_code\", m_currencyCode)",
                       m_currencyCode)) != 0 ||
        (result = step("currency_symbol", "reader >> zkwebtools::ByName(\"currency_symbol\", m_currencySymbol)",
                       m_currencySymbol)) != 0 ||
        (result = step("price", "reader >> zkwebtools::ByName(\"price\", m_pricefloat)", m_pricefloat)) != 0) {
        Reset();
    }
    return result;
}

void IOSFakeBilling::AppleItemInfo::Reset()
{
    m_id.Reset();
    m_title.Reset();
    m_description.Reset();
    m_price.Reset();
    m_locale.Reset();
    m_currencyCode.Reset();
    m_currencySymbol.Reset();
    m_pricefloat.Reset();
}

IOSFakeBilling::IOSFakeBilling() : m_confirmer(&m_defaultConfirmer) {}

IOSFakeBilling::~IOSFakeBilling()
{
    Shutdown(0);
}

void IOSFakeBilling::SetConfirmer(PurchaseConfirmer* confirmer)
{
    // Null brings back the built-in confirmer, so Purchase can use m_confirmer without a test. The
    // service does not take ownership: a confirmer passed in has to outlive the purchases that use
    // it.
    m_confirmer = confirmer != nullptr ? confirmer : &m_defaultConfirmer;
}

// Expects JSON text with a non-empty path under kDataSetting. The path is merely stored; the file
// is first opened by LoadCatalogue, so a wrong path shows up at a confirmation and not here.
// Members change after all checks have passed, so a failed call leaves the service as it was.
int32_t IOSFakeBilling::Initialize(const char* name, const char* settings)
{
    if (name == nullptr || settings == nullptr) {
        return zkwebtools::kResultInvalidArgument;
    }
    if (m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    JsonReader reader;
    std::string path;
    if (reader.Parse(settings) != 0 || (reader >> JsonReader::ByName<std::string>(kDataSetting, path)) != 0 ||
        path.empty()) {
        zkwebtools::Log(kLogMajor, "%s",
                        "ios_fake_billing_data settings missing, cannot initialize ios fake billing service");
        return zkwebtools::kResultNotRunning;
    }
    m_dataPath = path;
    m_name = name;
    m_initialized = true;
    return 0;
}

// Results not yet taken by PopEvent are lost along with pending requests and transactions. Cancel
// just returns a code for these requests; clearing the list is what ends them. m_nextRequestId is
// not reset, so ids keep counting up if the service is initialized again.
int32_t IOSFakeBilling::Shutdown(int32_t)
{
    if (!m_initialized) {
        return 0;
    }
    for (const std::unique_ptr<Request>& request : m_requests) {
        request->Cancel();
    }
    m_requests.clear();
    m_results.clear();
    m_transactions.clear();
    m_catalogue.clear();
    m_initialized = false;
    return 0;
}

// A new path takes effect at the next confirmation, when the file is opened again; products
// already loaded stay. Other keys are ignored and also return 0.
int32_t IOSFakeBilling::SetSetting(const std::string& key, const std::string& value)
{
    if (key == kDataSetting) {
        m_dataPath = value;
    }
    return 0;
}

// Empties the catalogue before reading, so after a failure there are no products left, neither for
// purchases nor for confirmations that still wait for their step. An item that cannot be read is
// skipped and does not fail the load.
int32_t IOSFakeBilling::LoadCatalogue()
{
    m_catalogue.clear();
    std::string text;
    {
        zkwebtools::FileAdapter file;
        if (!file.Open(m_dataPath.c_str(), zkwebtools::FileAdapter::kRead)) {
            return kDataUnreadable;
        }
        const uint32_t size = file.GetSize();
        if (size == 0) {
            return kDataUnreadable;
        }
        char* bytes = new (std::nothrow) char[size];
        if (bytes == nullptr) {
            return kDataUnreadable;
        }
        const int32_t read = file.Read(bytes, size);
        // The sign is tested before the cast, because -1 would become 4294967295. A failed or
        // short read leaves text empty, and as size is not zero here, the length test catches it
        // after the buffer has been freed.
        if (read >= 0 && static_cast<uint32_t>(read) == size) {
            text.assign(bytes, size);
        }
        delete[] bytes;
        if (text.size() != size) {
            return kDataUnreadable;
        }
    }
    JsonReader document;
    if (document.Parse(text) != 0) {
        return kDataNotJson;
    }
    for (const JsonReader element : document.GetMember("products")) {
        AppleItemInfo product;
        if (product.read(element) != 0) {
            continue;
        }
        // If one of the three is missing, all three are rebuilt from the locale so that they
        // agree. With "en_US@currency=USD" and a price of 0.99, the code becomes "USD" and the
        // price text is formatted for country "US" and language "en".
        if (!product.m_currencyCode.IsSet() || !product.m_currencySymbol.IsSet() || !product.m_price.IsSet()) {
            const std::string& locale = product.m_locale.Get();
            const std::string currency = LocaleCurrency(locale);
            product.m_currencyCode.Set(currency);
            product.m_currencySymbol.Set(GetCurrencySymbol(currency.c_str()));
            product.m_price.Set(FormatPrice(product.m_pricefloat.Get(), currency.c_str(), LocaleCountry(locale).c_str(),
                                            LocaleLanguage(locale).c_str()));
        }
        const std::string id = product.m_id.Get();
        // When two products in the file share an id, the later one replaces the earlier.
        m_catalogue[id] = std::move(product);
    }
    return 0;
}

int32_t IOSFakeBilling::ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                                       uint32_t& requestId)
{
    if (!m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    if (requestName == nullptr) {
        return zkwebtools::kResultInvalidArgument;
    }
    const FakeRequestKind kind = FakeRequestKindOf(requestName);
    if (kind == FakeRequestKind::kConfirmV2 || kind == FakeRequestKind::kConfirmCrm) {
        const int32_t loaded = LoadCatalogue();
        if (loaded != 0) {
            // The failure still answers, under an id of its own, so the
            // command learns why.
            requestId = m_nextRequestId++;
            Result result;
            result.m_errorCode = loaded;
            result.m_errorString.Set("Could not get data from " + m_dataPath);
            zkwebtools::Log(kLogMinor, "%s", result.m_errorString.Get().c_str());
            std::unique_ptr<ResultEvent> event(new (std::nothrow) ResultEvent());
            if (event != nullptr) {
                JsonWriter writer;
                result.write(writer);
                event->m_requestId = requestId;
                event->m_requesterId = requesterId;
                event->m_serviceName = m_name;
                event->m_result = writer.ToString();
                m_results.emplace_back(std::move(event));
            }
            return loaded;
        }
    }
    if (kind == FakeRequestKind::kUnknown) {
        zkwebtools::Log(kLogMinor, "Request %s not found", requestName);
        return zkwebtools::kResultInvalidArgument;
    }
    std::unique_ptr<Request> request(new (std::nothrow) Request(kind, m_nextRequestId, requesterId, *this));
    if (request == nullptr) {
        static constexpr const char* kAllocationLines[] = {
            "[confirm_product] Could not create request object",    "[confirm_product] Could not create request object",
            "[restore_purchase] Could not create request object",   "[get_transaction] Could not create request object",
            "[finish_transaction] Could not create request object", "[buy_product] Could not create request object",
        };
        // kUnknown has returned above, so the index lies between 0 and 5 and fits the six lines.
        zkwebtools::Log(kLogMinor, "%s", kAllocationLines[static_cast<size_t>(kind)]);
        return zkwebtools::kResultOutOfMemory;
    }
    // The counter moves on after the allocation has succeeded, so a failed one uses up no id.
    requestId = m_nextRequestId++;
    if (data != nullptr) {
        request->m_input = data;
    }
    m_requests.push_back(std::move(request));
    return 0;
}

// The code tells two cases apart: a pending request refuses with kResultInvalidState, while an id
// that is not pending, such as that of a finished request, gives kResultInvalidArgument.
int32_t IOSFakeBilling::CancelRequest(uint32_t requestId)
{
    if (!m_initialized) {
        return zkwebtools::kResultInvalidState;
    }
    for (const std::unique_ptr<Request>& request : m_requests) {
        if (request->GetId() == requestId) {
            return request->Cancel();
        }
    }
    return zkwebtools::kResultInvalidArgument;
}

bool IOSFakeBilling::IsRequestSupported(const char* requestName) const
{
    return requestName != nullptr && FakeRequestKindOf(requestName) != FakeRequestKind::kUnknown;
}

// True from acceptance until the Update that steps the request; a result still waiting for
// PopEvent does not count.
bool IOSFakeBilling::HasRequest(uint32_t requestId) const
{
    if (!m_initialized) {
        return false;
    }
    for (const std::unique_ptr<Request>& request : m_requests) {
        if (request->GetId() == requestId) {
            return true;
        }
    }
    return false;
}

int32_t IOSFakeBilling::Update()
{
    if (!m_initialized) {
        return 0;
    }
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        Request& request = **it;
        request.Step();
        if (!request.IsDone()) {
            ++it;
            continue;
        }
        // The event has to be made before the erase, which destroys the request and the answer it
        // holds; the reference must not be used after that.
        std::unique_ptr<ResultEvent> event = request.MakeEvent();
        if (event != nullptr) {
            m_results.emplace_back(std::move(event));
        }
        it = m_requests.erase(it);
    }
    return 0;
}

// Hands over the oldest result first. An empty queue and an uninitialized service give the same
// code, so a caller can repeat the call until it is non-zero to drain the results.
int32_t IOSFakeBilling::PopEvent(EventHolder& out)
{
    if (!m_initialized || m_results.empty()) {
        return zkwebtools::kResultInvalidState;
    }
    out = std::move(m_results.front());
    m_results.pop_front();
    return 0;
}

// Shortens the title so that the price stays whole. The head takes 27 bytes and the middle 5; with
// the price "$0.99" that makes 37 fixed bytes and leaves 218 for the title.
std::string IOSFakeBilling::ConfirmationText(const std::string& title, const std::string& displayPrice)
{
    // The text fits the 256-byte buffer it was always composed in.
    static constexpr size_t kLimit = 255;
    static const std::string head = "Please confirm purchase of\n";
    static const std::string middle = "\nFor ";
    const size_t fixed = head.size() + middle.size() + displayPrice.size();
    // Without the comparison, the unsigned subtraction would wrap to a huge number for a very long
    // price text.
    const size_t room = fixed < kLimit ? kLimit - fixed : 0;
    std::string text = head + title.substr(0, Utf8Cut(title, room)) + middle + displayPrice;
    // Has an effect when the fixed parts alone exceed the limit: the title is then already gone
    // and the end of the price is cut. Otherwise the text fits and keeps its length.
    text.resize(Utf8Cut(text, kLimit));
    return text;
}

}  // namespace iap
