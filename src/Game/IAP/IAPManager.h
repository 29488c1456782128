#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace iap {
class Store;
class StoreItemLegacyArray;
struct TransactionInfoLegacy;
}  // namespace iap

// The game's glue to the purchase store: configures it once with the
// product's identity and the device's data, drives it every frame and turns
// each transaction it reports into calls of the game's callbacks,
// completing or reprocessing the transaction. Main thread only.
class IAPManager {
public:
    enum State : int32_t {
        kStateStopped = 0,
        kStateConfigure = 1,
        kStateRefresh = 2,
        kStateWaitProducts = 3,
        kStateRunning = 7,
    };

    // The store advances by this step every frame, whatever the frame time.
    static constexpr int32_t kFrameStepMs = 33;

    // Our identity with the purchase back end.
    // The e-commerce service reads the promotion short code under this key.
    static constexpr const char* kPromotionCodeKey = "QPR_shortcode";
    static constexpr const char* kPromotionCode = "ZKTR";
    static constexpr const char* kBundleName = "org.zk.tycoonracing";
    static constexpr const char* kPlaceholderCredential = "linux:player";
    // The simulated platform billing's catalogue, in the data directory.
    static constexpr const char* kBillingDataFile = "FakeIOSBillingData_V2.json";

    using StateCallback = std::function<void(int32_t state)>;
    using ResultCallback = std::function<void(bool success, const std::string& transactionId)>;
    // Answers whether the transaction is to be completed.
    using TransactionCallback = std::function<bool(iap::TransactionInfoLegacy transaction)>;

    // The manager, made on first use.
    static IAPManager* GetInstance();
    static void DestroyInstance();
    // Replaces the manager by one over `store` (tests drive the game's own
    // manager over a store double).
    static IAPManager* CreateInstance(std::unique_ptr<iap::Store> store);

    // Running (state 7), without callbacks.
    IAPManager();
    // The same over the given store.
    explicit IAPManager(std::unique_ptr<iap::Store> store);
    ~IAPManager();
    IAPManager(const IAPManager&) = delete;
    IAPManager& operator=(const IAPManager&) = delete;

    // The next update configures the store.
    void Start() { m_state = kStateConfigure; }
    // One frame: nothing while stopped; otherwise the store advances and the
    // state's work is done, at most one transaction a frame while running.
    void Update();

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    void SetStateCallback(StateCallback callback) { m_stateCallback = std::move(callback); }
    void SetResultCallback(ResultCallback callback) { m_resultCallback = std::move(callback); }
    // Configuring installs one that accepts every transaction: the game
    // credits nothing through it.
    void SetTransactionCallback(TransactionCallback callback) { m_transactionCallback = std::move(callback); }

    iap::Store* GetStore() const { return m_store.get(); }
    const iap::StoreItemLegacyArray* GetProducts() const { return m_products.get(); }
    const std::string& GetProductListText() const { return m_productListText; }
    // The framework's home directory and a slash, set when configuring.
    const std::string& GetSavePath() const { return m_savePath; }

    // The store's configuration for this device: a JSON object with its
    // members in the back end's order, the billing catalogue's full path
    // last. Without an adapter address the device id is empty too.
    static std::string MakeConfiguration(const std::string& macAddress, const std::string& savePath,
                                         const std::string& billingDataPath = "");

private:
    void Configure();
    void WaitForProducts();
    void HandleTransaction();

    StateCallback m_stateCallback;
    ResultCallback m_resultCallback;
    std::unique_ptr<iap::Store> m_store;
    std::unique_ptr<iap::StoreItemLegacyArray> m_products;
    int32_t m_state = kStateRunning;
    std::string m_productListText;
    StateCallback m_configuredStateCallback;
    TransactionCallback m_transactionCallback;
    std::string m_savePath;
};
