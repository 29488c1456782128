#include "Game/IAP/IAPManager.h"

#include <json/writer.h>

#include <utility>

#include "Game/Game.h"
#include "ZKLegacy/Commons.h"
#include "iap/Store.h"
#include "iap/StoreItemLegacyArray.h"
#include "iap/TransactionInfoLegacy.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Md5.h"
#include "zkwebtools/NetworkAdapters.h"

namespace {

IAPManager* sIAPManager = nullptr;

// One "key":"value" member of the configuration, the value quoted as JSON.
void AppendConfigurationMember(std::string& text, const char* key, const std::string& value)
{
    text += text.size() > 1 ? "," : "";
    text += Json::valueToQuotedString(key);
    text += ':';
    text += Json::valueToQuotedString(value.c_str());
}

}  // namespace

IAPManager* IAPManager::GetInstance()
{
    if (sIAPManager == nullptr) {
        sIAPManager = new IAPManager();
    }
    return sIAPManager;
}

IAPManager* IAPManager::CreateInstance(std::unique_ptr<iap::Store> store)
{
    delete sIAPManager;
    sIAPManager = new IAPManager(std::move(store));
    return sIAPManager;
}

void IAPManager::DestroyInstance()
{
    delete sIAPManager;
    sIAPManager = nullptr;
}

IAPManager::IAPManager() : IAPManager(std::make_unique<iap::Store>()) {}

IAPManager::IAPManager(std::unique_ptr<iap::Store> store)
    : m_store(std::move(store)), m_products(std::make_unique<iap::StoreItemLegacyArray>())
{
}

IAPManager::~IAPManager() = default;

std::string IAPManager::MakeConfiguration(const std::string& macAddress, const std::string& savePath,
                                          const std::string& billingDataPath)
{
    std::string deviceId;
    char digest[32];
    if (zkwebtools::Md5Hex(macAddress.data(), macAddress.size(), digest)) {
        deviceId.assign(digest, sizeof digest);
    }
    // The back end reads the members in this order, which a JSON value's
    // sorted members would lose: the text is written member by member.
    std::string text = "{";
    AppendConfigurationMember(text, kPromotionCodeKey, kPromotionCode);
    AppendConfigurationMember(text, "app_version", "0.0.1");
    AppendConfigurationMember(text, "client_id", "4096:80417:0.0.1:ios");
    AppendConfigurationMember(text, "save_path", savePath);
    AppendConfigurationMember(text, "bundle_name", kBundleName);
    AppendConfigurationMember(text, "device_type", "7604");
    AppendConfigurationMember(text, "ggi", "80417");
    AppendConfigurationMember(text, "federation_credential", kPlaceholderCredential);
    AppendConfigurationMember(text, "device_uuid", deviceId);
    AppendConfigurationMember(text, "mac_address", macAddress);
    AppendConfigurationMember(text, "language", "en");
    AppendConfigurationMember(text, "default_ruleset", "ios_ios_v2");
    // Without it the simulated billing, and with it the store, would not
    // initialise.
    AppendConfigurationMember(text, "ios_fake_billing_data", billingDataPath);
    text += '}';
    return text;
}

void IAPManager::Update()
{
    if (m_state == kStateStopped) {
        return;
    }
    m_store->Update(kFrameStepMs);
    switch (m_state) {
    case kStateConfigure:
        Configure();
        break;
    case kStateRefresh:
        m_state = m_store->Refresh() != 0 ? kStateStopped : kStateWaitProducts;
        break;
    case kStateWaitProducts:
        WaitForProducts();
        break;
    case kStateRunning:
        HandleTransaction();
        break;
    default:
        break;  // idle: the store's update only
    }
}

void IAPManager::Configure()
{
    m_configuredStateCallback = m_stateCallback;
    m_transactionCallback = &Game::AcceptTransaction;
    std::string macAddress;
    zkwebtools::GetMacAddress(0, macAddress);
    m_savePath = std::string(zkf::GetHomeDir()) + "/";
    // A failed initialisation still leaves the manager running: the store
    // retries on its own.
    char billingDataPath[1024] = "";
    zkf::ResolvePath(kBillingDataFile, zkf::FsLocation::Data, billingDataPath, sizeof billingDataPath);
    m_store->Initialize(MakeConfiguration(macAddress, m_savePath, billingDataPath));
    m_state = kStateRunning;
}

void IAPManager::WaitForProducts()
{
    // The product list is ready once the refresh is over; an initialised
    // store is the normal case and no reason to wait.
    if (m_store->IsRefreshing()) {
        return;
    }
    std::string text;
    if (m_store->GetData(text) != 0) {
        m_store->GetRefreshResult(text);
    }
    m_productListText = text;
    // A text without products keeps the previous list.
    m_products->ReadText(m_productListText);
    m_state = kStateRunning;
    if (m_stateCallback) {
        m_stateCallback(kStateRunning);
    }
}

void IAPManager::HandleTransaction()
{
    if (!m_store->HasTransaction()) {
        return;
    }
    std::string text;
    if (m_store->PopTransaction(text) != 0) {
        return;
    }
    ZKLegacy::Api::debug_out("Processing transaction : %s\n", text.c_str());
    iap::TransactionInfoLegacy transaction;
    zkwebtools::JsonReader reader;
    if (reader.Parse(text) != 0 || transaction.read(reader) != 0) {
        ZKLegacy::Api::debug_out("Error while parsing transaction : %s\n", text.c_str());
        return;
    }
    transaction.Print();
    const int32_t status = transaction.GetStatus();
    const std::string id = transaction.GetTransactionId();
    // The store's commands take the whole transaction text, not its id.
    if (status == iap::TransactionInfoLegacy::kStatusReprocess) {
        m_store->ReprocessTransaction(text);
        return;
    }
    if ((status > 0 || status == iap::TransactionInfoLegacy::kStatusFailed) && m_resultCallback) {
        m_resultCallback(status > 0, id);
    }
    if (!m_transactionCallback || m_transactionCallback(transaction)) {
        m_store->CompleteTransaction(text);
    }
}
