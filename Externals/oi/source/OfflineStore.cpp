/*
 * Holds the one process-wide store, which owns an item list and a promotion, both read from the
 * same feed text. GetInstance creates the store on first use, Init fills it, Reset empties it for
 * another Init, and DestroyInstance deletes it so that the next GetInstance starts afresh. CallLog
 * outlives the store and records its construction, Init calls and destruction.
 */
#include "oi/OfflineStore.h"

#include "zkwebtools/Log.h"
#include "zkwebtools/Result.h"

namespace oi {

namespace {

OfflineStore* sInstance = nullptr;

}  // namespace

std::vector<std::string>& CallLog()
{
    static std::vector<std::string> log;
    return log;
}

OfflineStore* OfflineStore::GetInstance()
{
    if (sInstance == nullptr) {
        sInstance = new OfflineStore();
    }
    return sInstance;
}

bool OfflineStore::DestroyInstance()
{
    if (sInstance == nullptr) {
        return false;
    }
    sInstance->Reset();
    delete sInstance;
    sInstance = nullptr;
    return true;
}

OfflineStore::OfflineStore()
{
    CallLog().push_back("OfflineStore::OfflineStore");
}

OfflineStore::~OfflineStore()
{
    Reset();
    CallLog().push_back("OfflineStore::~OfflineStore");
}

int32_t OfflineStore::Init(const std::string& text)
{
    // Logged before the state check, so a refused Init appears too; \"feed\" gives
    // "OfflineStore::Init 4".
    CallLog().push_back("OfflineStore::Init " + std::to_string(text.size()));
    if (m_initialized) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Offline Store is already initialized.");
        return zkwebtools::kResultInvalidState;
    }
    // What a failed Init left attached goes here, before the new read.
    m_items = std::make_unique<StoreOfflineItemArray>();
    m_promotion = std::make_unique<PromotionOI>();
    const int32_t result = ParseBuffers(text);
    if (result != zkwebtools::kResultOk) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Offline Store failed to parse the initial buffer.");
        return result;
    }
    // Set after both parses succeed, so a failed Init can be repeated without Reset, while a
    // successful one cannot.
    m_initialized = true;
    return zkwebtools::kResultOk;
}

// Items go first and a failure stops there; if the promotion fails instead, the items already read
// stay attached.
int32_t OfflineStore::ParseBuffers(const std::string& text)
{
    // One text serves as the items buffer and as the promotion buffer.
    int32_t result = m_items->ParseText(text);
    if (result != zkwebtools::kResultOk) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Offline Store failed to parse the items buffer.");
        return result;
    }
    result = m_promotion->ParseText(text);
    if (result != zkwebtools::kResultOk) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Offline Store failed to parse the promotion buffer.");
        return result;
    }
    return zkwebtools::kResultOk;
}

int32_t OfflineStore::Reset()
{
    m_initialized = false;
    // The pointers are null before the first Init and after a Reset, and DestroyInstance gets here
    // twice: directly and through the destructor.
    if (m_items != nullptr) {
        m_items->Clear();
    }
    if (m_promotion != nullptr) {
        m_promotion->Clear();
    }
    m_items.reset();
    m_promotion.reset();
    return zkwebtools::kResultOk;
}

}  // namespace oi
