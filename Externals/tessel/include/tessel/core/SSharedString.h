#pragma once

#include "tessel/IReferenceCountedBase.h"

namespace tessel::core {

// One interned text: its count of handles, then the text with its terminator
// in the same block. The count is the only member; the text follows it.
struct SSharedStringEntry : IReferenceCountedBase {
    constexpr explicit SSharedStringEntry(int32_t initialCount = 0) noexcept : IReferenceCountedBase(initialCount) {}

    const char* text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    char* text() noexcept { return reinterpret_cast<char*>(this + 1); }
};

static_assert(sizeof(SSharedStringEntry) == 4, "the text starts right after the count");

// A handle to a text interned in the shared string heap. Handles of equal
// text hold the same entry, so comparing handles compares pointers; copying
// one counts a reference. A handle holds no entry ("null") when it was made
// without text, or when the text was unknown and not to be created.
class SSharedString {
public:
    SSharedString() noexcept = default;
    // Interns `text`, or only looks it up when `create` is false.
    explicit SSharedString(const char* text, bool create = true);

    SSharedString(const SSharedString& other) noexcept : m_entry(other.m_entry)
    {
        if (m_entry != nullptr) {
            m_entry->grab();
        }
    }
    SSharedString(SSharedString&& other) noexcept : m_entry(other.m_entry) { other.m_entry = nullptr; }
    SSharedString& operator=(const SSharedString& other) noexcept;
    SSharedString& operator=(SSharedString&& other) noexcept;
    ~SSharedString() { reset(); }

    // Lets go of the entry; the handle becomes null.
    void reset() noexcept;

    // The text, or null for a null handle.
    const char* c_str() const noexcept { return m_entry != nullptr ? m_entry->text() : nullptr; }
    bool isNull() const noexcept { return m_entry == nullptr; }
    const SSharedStringEntry* getEntry() const noexcept { return m_entry; }

    // Byte-wise order of the texts (unsigned bytes); a null handle orders as
    // the empty text.
    int compare(const SSharedString& other) const noexcept;

    bool operator==(const SSharedString& other) const noexcept { return m_entry == other.m_entry; }

private:
    SSharedStringEntry* m_entry = nullptr;
};

}  // namespace tessel::core
