/*
 * Keeps the purchase ledger as one string in memory and in a save file, and splits such a text
 * into fields. LoadPurchaseLedger initialises the shared save manager, which SavePurchaseLedger
 * does not do itself. SetPurchaseLedger writes only when the text differs from the one in memory.
 */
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
    // A ledger that cannot be opened counts as a successful load of the default one; only a failed
    // Init returns false.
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

bool Game::ParsePurchaseLedger(const std::string& text, PurchaseLedgerFields& fields)
{
    // "#5#100#20#2#a#b#" gives cash 5, coins 100, fuel 20 and the items a and b. The last "#" is
    // required, since each field ends at one.
    if (text.empty() || text[0] != '#') {
        return false;
    }
    size_t position = 1;
    // The text up to the next "#", moving past it; false when there is none.
    auto next = [&text, &position](std::string& out) {
        const size_t end = text.find('#', position);
        if (end == std::string::npos) {
            return false;
        }
        out = text.substr(position, end - position);
        position = end + 1;
        return true;
    };
    PurchaseLedgerFields parsed;
    std::string count;
    if (!next(parsed.cash) || !next(parsed.coins) || !next(parsed.fuel) || !next(count)) {
        return false;
    }
    // A count that is not a number reads as 0, leaving the item list empty.
    const int items = std::atoi(count.c_str());
    for (int i = 0; i < items; ++i) {
        std::string item;
        if (!next(item)) {
            return false;
        }
        parsed.items.push_back(item);
    }
    // Copied only after everything was parsed, so a failure leaves the caller's fields unchanged.
    fields = parsed;
    return true;
}
