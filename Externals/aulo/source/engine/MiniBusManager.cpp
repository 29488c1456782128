#include "aulo/engine/MiniBusManager.h"

#include <atomic>

namespace aulo {

namespace {

std::atomic<MiniBusManager*> sMiniBusManager{nullptr};

bool SameBusName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        if (x != *b) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

}  // namespace

MiniBusManager* MiniBusManager::GetInstance()
{
    return sMiniBusManager.load();
}

void MiniBusManager::DestroyInstance()
{
    delete sMiniBusManager.exchange(nullptr);
}

int MiniBusManager::BusIndexOf(const char* name)
{
    if (!name) {
        return kDry;
    }
    if (SameBusName(name, "AUX1")) {
        return kAux1;
    }
    return SameBusName(name, "AUX2") ? kAux2 : kDry;
}

}  // namespace aulo
