#include "oi/OfflineStore.h"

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

void OfflineStore::DestroyInstance()
{
    if (sInstance == nullptr) {
        return;
    }
    delete sInstance;
    sInstance = nullptr;
}

OfflineStore::OfflineStore()
{
    CallLog().push_back("OfflineStore::OfflineStore");
}

OfflineStore::~OfflineStore()
{
    CallLog().push_back("OfflineStore::~OfflineStore");
}

bool OfflineStore::Init(const std::string& feed)
{
    CallLog().push_back("OfflineStore::Init " + std::to_string(feed.size()));
    return true;
}

}  // namespace oi
