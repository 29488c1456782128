#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/core/RecordList.h"

namespace aulo {

class EmitterObj;
class PriorityBank;
struct PriorityBankParams;

// The table of priority banks (index = bank id; bank 0, "default", always
// exists) and the mutex under which every bank and every emitter's admitted
// flag changes. The mutex sits inside the emitter lock and outside the
// emitters' own mutexes and the engine mutex; it is recursive, so a caller
// may hold it across a removal and a new admission.
class PriorityBankManager {
public:
    static constexpr int32_t kMaxBanks = 32;

    PriorityBankManager();
    ~PriorityBankManager();
    PriorityBankManager(const PriorityBankManager&) = delete;
    PriorityBankManager& operator=(const PriorityBankManager&) = delete;

    // -1 for a null label, a parent outside the table or no memory.
    int AddPriorityBank(const PriorityBankParams& params);
    bool SetPriorityBank(int bank, const PriorityBankParams& params);
    // Case-insensitive; -1 when none matches or the label is null.
    int GetPriorityBankId(const char* label);
    // False for a bank outside the table, a null emitter or one already
    // admitted.
    bool AdmitEmitter(int bank, EmitterObj* emitter);
    // Takes an admitted emitter out of its chain without stopping it.
    bool RemoveEmitter(int bank, EmitterObj* emitter);
    // Drops the emitters that stopped playing on their own from every bank.
    void Update();
    // True when b is a or one of its ancestors.
    bool IsAncestor(int a, int b);

    int GetBankCount();
    // The bank, for inspection under the mutex; null outside the table.
    PriorityBank* GetBank(int bank);
    Mutex& GetMutex() { return mMutex; }

private:
    RecordList<PriorityBank*> mBanks;
    Mutex mMutex;
};

}  // namespace aulo
