#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "iap/Event.h"
#include "iap/PurchaseConfirmer.h"
#include "iap/RecordFields.h"
#include "iap/Service.h"

namespace zkwebtools {
class JsonReader;
}

namespace iap {

class PendingRequest;

// The platform's app store on the desktop: products and prices come from a
// local JSON catalogue (the setting "ios_fake_billing_data"), a purchase is
// confirmed through a PurchaseConfirmer and yields a dummy transaction with
// fixed identifier, receipt and date. Nothing goes over the network. Every
// accepted request completes in the next Update.
class IOSFakeBilling : public Service {
public:
    // The name the store registers the factory under.
    static constexpr const char* kFactoryName = "IOSBilling";
    static constexpr const char* kDataSetting = "ios_fake_billing_data";
    static constexpr const char* kConfirmCaption = "InApp Store Confirmation";
    // The placeholders every simulated purchase carries.
    static constexpr const char* kTransactionIdentifier = "1000000001";
    static constexpr const char* kTransactionReceipt = "0123456789abcdef";
    static constexpr const char* kTransactionDate = "01-01-1970 00:00:00Z";

    // One product of the catalogue.
    class AppleItemInfo {
    public:
        // A failure is logged ("IOSFakeBilling::AppleItemInfo parse failed
        // ...") and resets the record; an absent or null optional member
        // leaves its field unset.
        int32_t read(const zkwebtools::JsonReader& reader);
        void Reset();

        RequiredText m_id;
        OptionalText m_title;
        OptionalText m_description;
        // The display price.
        OptionalText m_price;
        RequiredText m_locale;
        OptionalText m_currencyCode;
        OptionalText m_currencySymbol;
        zkwebtools::RequiredField<double, zkwebtools::PositiveRealCheck> m_pricefloat;
    };
    using Catalogue = std::map<std::string, AppleItemInfo>;

    IOSFakeBilling();
    ~IOSFakeBilling() override;

    int32_t Initialize(const char* name, const char* settings) override;
    int32_t Shutdown(int32_t reason) override;
    bool IsInitialized() const override { return m_initialized; }
    int32_t SetSetting(const std::string& key, const std::string& value) override;
    int32_t ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                           uint32_t& requestId) override;
    int32_t CancelRequest(uint32_t requestId) override;
    bool IsRequestSupported(const char* requestName) const override;
    bool HasRequest(uint32_t requestId) const override;
    int32_t Update() override;
    bool HasEvent() const override { return m_initialized && !m_results.empty(); }
    int32_t PopEvent(EventHolder& out) override;

    // Reads the catalogue anew from the data file: 0 (also without
    // "products"); 0x80001002 when the file cannot be read whole; 0x80001006
    // when it is not JSON.
    int32_t LoadCatalogue();
    const Catalogue& GetCatalogue() const { return m_catalogue; }
    const std::string& GetDataPath() const { return m_dataPath; }
    size_t GetTransactionCount() const { return m_transactions.size(); }

    // Not owned; null restores the environment's answer.
    void SetConfirmer(PurchaseConfirmer* confirmer);

    // The confirmation text of a product, cut to 255 bytes in the title
    // (then, if still too long, at the end) at a UTF-8 character boundary.
    static std::string ConfirmationText(const std::string& title, const std::string& displayPrice);

private:
    class Request;

    std::list<std::unique_ptr<Request>> m_requests;
    std::deque<EventHolder> m_results;
    std::deque<std::string> m_transactions;
    Catalogue m_catalogue;
    uint32_t m_nextRequestId = 1;
    bool m_initialized = false;
    std::string m_dataPath;
    EnvironmentConfirmer m_defaultConfirmer;
    PurchaseConfirmer* m_confirmer;
};

}  // namespace iap
