#include "Game/GameData/DataManager.h"

namespace {

DataManager* sDataManager = nullptr;

}  // namespace

DataManager* DataManager::GetInstance()
{
    if (sDataManager == nullptr) {
        sDataManager = new DataManager();
    }
    return sDataManager;
}

void DataManager::DestroyInstance()
{
    delete sDataManager;
    sDataManager = nullptr;
}
