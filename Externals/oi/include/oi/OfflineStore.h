#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oi/PromotionOI.h"
#include "oi/StoreOfflineItemArray.h"

namespace oi {

// The offline store: the process-wide holder of the catalogue the game
// sells without a connection, filled once from the initial feed's text.
// Main thread only; nothing is locked.
class OfflineStore {
public:
    // The store, made empty on first use.
    static OfflineStore* GetInstance();
    // Resets and destroys the store; false when there is none.
    static bool DestroyInstance();

    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // Reads the items and the promotion from one JSON text. 0x80000003 when
    // the store is already initialised (nothing changes); a failed read
    // leaves the store not initialised, so a later Init may try again.
    int32_t Init(const std::string& text);
    // Forgets the catalogue; always 0.
    int32_t Reset();
    // Init's reading step: the items, then the promotion, from the text.
    int32_t ParseBuffers(const std::string& text);

private:
    // The tests look at the catalogue through this; the game has no reader
    // of it.
    friend struct OfflineStoreInspector;

    OfflineStore();
    ~OfflineStore();

    std::unique_ptr<StoreOfflineItemArray> m_items;
    std::unique_ptr<PromotionOI> m_promotion;
    bool m_initialized = false;
};

// One line per creation, Init and destruction of the store, in order
// (tests read and clear it).
std::vector<std::string>& CallLog();

}  // namespace oi
