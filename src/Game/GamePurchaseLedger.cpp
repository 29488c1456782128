#include <cstdlib>
#include <string>

#include "Game/Game.h"
#include "savegamelib/SaveGameManager.h"

bool Game::LoadPurchaseLedger()
{
    savegamelib::SaveGameManager* saves = savegamelib::SaveGameManager::GetInstance();
    if (!saves->Init(kOnlineClientId)) {
        return false;
    }
    if (saves->BeginLoad(kPurchaseLedgerFile) != 0) {
        m_purchaseLedger = kDefaultPurchaseLedger;
        return true;
    }
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    const int32_t read = saves->LoadObject(&bytes, &size);
    const int32_t closed = saves->EndLoad();
    // A damaged ledger reads as the default one; the file stays as it is
    // until the ledger is next written.
    m_purchaseLedger =
        read == 0 && closed == 0 ? std::string(reinterpret_cast<char*>(bytes), size) : kDefaultPurchaseLedger;
    std::free(bytes);
    return true;
}

bool Game::SavePurchaseLedger()
{
    savegamelib::SaveGameManager* saves = savegamelib::SaveGameManager::GetInstance();
    if (saves->BeginSave(kPurchaseLedgerFile) != 0) {
        return false;
    }
    if (saves->SaveObject(m_purchaseLedger.data(), static_cast<uint32_t>(m_purchaseLedger.size())) != 0) {
        return false;
    }
    return saves->EndSave("", false, nullptr, nullptr) == 0;
}

bool Game::SetPurchaseLedger(const std::string& ledger)
{
    if (ledger == m_purchaseLedger) {
        return true;
    }
    m_purchaseLedger = ledger;
    return SavePurchaseLedger();
}
