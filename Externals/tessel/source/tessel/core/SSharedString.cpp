#include "tessel/core/SSharedString.h"

#include <utility>

#include "tessel/core/CSharedStringHeap.h"

namespace tessel::core {

SSharedString::SSharedString(const char* text, bool create) : m_entry(CSharedStringHeap::get(text, create)) {}

SSharedString& SSharedString::operator=(const SSharedString& other) noexcept
{
    // Copy first: the new entry gains its reference before the old one is
    // let go, so self-assignment is safe.
    SSharedString copy(other);
    std::swap(m_entry, copy.m_entry);
    return *this;
}

SSharedString& SSharedString::operator=(SSharedString&& other) noexcept
{
    if (this != &other) {
        reset();
        std::swap(m_entry, other.m_entry);
    }
    return *this;
}

void SSharedString::reset() noexcept
{
    SSharedStringEntry* entry = m_entry;
    if (entry == nullptr) {
        return;
    }
    m_entry = nullptr;
    // Any decrement that leaves a reference is done here without the lock.
    // The one that would reach zero is done by the heap under its write lock:
    // otherwise a lookup could revive the entry between the decrement and the
    // removal, and both releases would free it.
    for (int32_t count = entry->getReferenceCount(); count > 1; count = entry->getReferenceCount()) {
        if (entry->compareExchangeReferenceCount(count, count - 1)) {
            return;
        }
    }
    CSharedStringHeap::release(entry);
}

int SSharedString::compare(const SSharedString& other) const noexcept
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_entry != nullptr ? m_entry->text() : "");
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(other.m_entry != nullptr ? other.m_entry->text() : "");
    if (a == b) {
        return 0;
    }
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return int(*a) - int(*b);
}

}  // namespace tessel::core
