/*
 * Owns the banks and hands them out by id, which is the index in mBanks. The public calls take the
 * mutex and then work on the bank tree, whose own methods do no locking. AdmitEmitter and
 * RemoveEmitter keep an emitter's admitted flag in step with its entries, and Update, meant to be
 * called repeatedly, clears out emitters that have stopped playing.
 */
#include "aulo/engine/PriorityBankManager.h"

#include <strings.h>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/EmitterObj.h"
#include "aulo/engine/PriorityBank.h"
#include "aulo/engine/PriorityBankParams.h"
#include "zkf/core/Console.h"

namespace aulo {

PriorityBankManager::PriorityBankManager()
{
    mBanks.Reserve(kMaxBanks);
    PriorityBankParams defaults;
    defaults.label = "default";
    // Bank 0 always exists; without memory for it the engine works without
    // admissions (every start is refused).
    if (PriorityBank* bank = AULO_NEW(PriorityBank, defaults, nullptr)) {
        if (!mBanks.Append(bank)) {
            Delete(bank);
        }
    }
}

PriorityBankManager::~PriorityBankManager()
{
    // Any order will do, since a bank's destructor frees its label and does not touch its parent.
    for (int32_t i = 0; i < mBanks.Count(); ++i) {
        Delete(mBanks[i]);
    }
}

int PriorityBankManager::AddPriorityBank(const PriorityBankParams& params)
{
    ScopedLock lock(mMutex);
    // Without bank 0 no parent index is in range, so every call ends here.
    if (!params.label || params.parent < 0 || params.parent >= mBanks.Count()) {
        return -1;
    }
    PriorityBank* bank = AULO_NEW(PriorityBank, params, mBanks[params.parent]);
    // A null label here means its copy failed, since a missing one was refused above. A bank
    // without a label could not be found by name.
    if (!bank || !bank->GetLabel()) {
        Delete(bank);
        return -1;
    }
    const int id = mBanks.Count();
    if (!mBanks.Append(bank)) {
        Delete(bank);
        return -1;
    }
    return id;
}

bool PriorityBankManager::SetPriorityBank(int id, const PriorityBankParams& params)
{
    ScopedLock lock(mMutex);
    if (id < 0 || id >= mBanks.Count()) {
        return false;
    }
    PriorityBank* bank = mBanks[id];
    bank->SetLabel(params.label);
    // Bank 0 stays the root. A parent that is out of range or the bank itself is ignored, and the
    // other values are still applied.
    if (id != 0 && params.parent >= 0 && params.parent < mBanks.Count() && params.parent != id) {
        PriorityBank* parent = mBanks[params.parent];
        // Refuses a cycle: with 2 under 1 under 0, moving 1 under 2 finds 1 on the way up from 2
        // and keeps the old parent. IsAncestor locks the mutex again, so it must let its holder do
        // so.
        if (parent != bank->GetParent() && !IsAncestor(params.parent, id)) {
            // Its emitters held places in the old ancestors: they stop.
            bank->RemoveAll();
            bank->SetParent(parent);
        }
    }
    bank->SetValues(params);
    return true;
}

int PriorityBankManager::GetPriorityBankId(const char* label)
{
    if (!label) {
        return -1;
    }
    ScopedLock lock(mMutex);
    for (int32_t i = 0; i < mBanks.Count(); ++i) {
        const char* own = mBanks[i]->GetLabel();
        if (own && strcasecmp(own, label) == 0) {
            // The lowest id wins when labels repeat.
            return i;
        }
    }
    return -1;
}

bool PriorityBankManager::AdmitEmitter(int id, EmitterObj* emitter)
{
    ScopedLock lock(mMutex);
    if (!emitter || emitter->IsAdmitted()) {
        return false;
    }
    if (id < 0 || id >= mBanks.Count()) {
        zkf::Console::PrintLn("aulo: no priority bank %d for an emitter", id);
        return false;
    }
    // The null child marks this bank as the emitter's entry point, where Remove later resets its
    // state.
    if (!mBanks[id]->Admit(emitter, nullptr, emitter->GetPriority())) {
        return false;
    }
    emitter->SetAdmitted(true);
    return true;
}

bool PriorityBankManager::RemoveEmitter(int id, EmitterObj* emitter)
{
    ScopedLock lock(mMutex);
    if (id < 0 || id >= mBanks.Count() || !emitter || !emitter->IsAdmitted()) {
        return false;
    }
    mBanks[id]->Remove(emitter, false, true, true);
    emitter->SetAdmitted(false);
    return true;
}

void PriorityBankManager::Update()
{
    ScopedLock lock(mMutex);
    for (int32_t i = 0; i < mBanks.Count(); ++i) {
        mBanks[i]->DropFinished();
    }
}

bool PriorityBankManager::IsAncestor(int a, int b)
{
    ScopedLock lock(mMutex);
    if (a < 0 || a >= mBanks.Count() || b < 0 || b >= mBanks.Count()) {
        return false;
    }
    // Starts at a itself, so a bank counts as its own ancestor; b is the one looked for above a.
    for (PriorityBank* bank = mBanks[a]; bank; bank = bank->GetParent()) {
        if (bank == mBanks[b]) {
            return true;
        }
    }
    return false;
}

int PriorityBankManager::GetBankCount()
{
    ScopedLock lock(mMutex);
    return mBanks.Count();
}

PriorityBank* PriorityBankManager::GetBank(int id)
{
    ScopedLock lock(mMutex);
    return id >= 0 && id < mBanks.Count() ? mBanks[id] : nullptr;
}

}  // namespace aulo
