/*
 * Owns the records of a parsed sound pack and finds sounds and events by label through sorted hash
 * tables. Labels are hashed in lower case, so lookups ignore the case of ASCII letters. The parser
 * writes one hash per labelled item, then SortItemHashes orders the table and gives clashing
 * entries a new hash made from the label plus a suffix byte; FindItemIndex relies on that order.
 * Hashing goes through one shared label buffer, so even a lookup writes to the object and two
 * threads must not look up at once.
 */
#include "aulo/engine/AuloSoundPackXMLInternalData.h"

#include <algorithm>
#include <cstring>

#include "aulo/core/Memory.h"
#include "zkf/io/CrcList.h"

namespace aulo {

namespace {

constexpr int32_t kInitialLabelCapacity = 64;

void FreeCustomParameters(int32_t& count, char**& list)
{
    // PackCustomParameters puts all the texts in one buffer that begins at the first pointer, so
    // two frees release the whole list.
    if (list) {
        MemoryImpl::Free(list[0]);
        MemoryImpl::Free(list);
    }
    list = nullptr;
    count = 0;
}

void FreeText(char*& text)
{
    MemoryImpl::Free(text);
    text = nullptr;
}

bool HashBelow(const SoundpackItemHash& a, const SoundpackItemHash& b)
{
    return a.hash < b.hash;
}

}  // namespace

AuloSoundPackXMLInternalData::AuloSoundPackXMLInternalData()
{
    labelBuffer = static_cast<char*>(AULO_ALLOC(kInitialLabelCapacity));
    labelCapacity = labelBuffer ? kInitialLabelCapacity : 0;
}

AuloSoundPackXMLInternalData::~AuloSoundPackXMLInternalData()
{
    Clear();
    ClearConfig();
    FreeText(labelBuffer);
}

// The records hold raw pointers that are freed by hand, so each text must go before its vector is
// emptied. The config texts are left for ClearConfig, which the parser calls when it reads a new
// config.
void AuloSoundPackXMLInternalData::Clear()
{
    soundHashes.clear();
    eventHashes.clear();
    for (EventXMLDef& event : events) {
        FreeText(event.label);
        FreeCustomParameters(event.customParameterCount, event.customParameters);
    }
    events.clear();
    for (BankXMLDef& bank : banks) {
        FreeText(bank.label);
    }
    banks.clear();
    for (GroupXMLDef& group : groups) {
        FreeText(group.name);
        FreeText(group.bus);
    }
    groups.clear();
    for (SoundXMLDef& sound : sounds) {
        FreeText(sound.label);
        FreeText(sound.fileName);
        FreeText(sound.bus);
        FreeCustomParameters(sound.customParameterCount, sound.customParameters);
    }
    sounds.clear();
}

void AuloSoundPackXMLInternalData::ClearConfig()
{
    FreeText(gameName);
    FreeText(console);
    FreeText(descriptorVersion);
    apiVersion[0] = apiVersion[1] = apiVersion[2] = 0;
}

// The result lives in the shared buffer and is overwritten by the next call that lower-cases or
// hashes a label.
const char* AuloSoundPackXMLInternalData::GetLowerCaseHashLabel(const char* label)
{
    size_t length = 0;
    return LowerCase(label, &length);
}

// The label must not be null or point into labelBuffer, which growth frees before the label is
// copied. The initial 64 bytes take labels of up to 62 characters; one of 63 needs 65 bytes and a
// new block. Returns null when that block is refused, with the old buffer intact.
const char* AuloSoundPackXMLInternalData::LowerCase(const char* label, size_t* lengthOut)
{
    const size_t length = std::strlen(label);
    *lengthOut = length;
    // Room for a suffix byte and the terminator.
    if (length + 2 > static_cast<size_t>(labelCapacity)) {
        if (length + 2 > 0x7fffffff) {
            return nullptr;
        }
        char* grown = static_cast<char*>(AULO_ALLOC(length + 2));
        if (!grown) {
            return nullptr;
        }
        MemoryImpl::Free(labelBuffer);
        labelBuffer = grown;
        labelCapacity = static_cast<int32_t>(length + 2);
    }
    for (size_t i = 0; i <= length; ++i) {
        const char c = label[i];
        labelBuffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return labelBuffer;
}

uint32_t AuloSoundPackXMLInternalData::HashLabel(const char* label, int suffix, bool* ok)
{
    size_t length = 0;
    const char* lower = LowerCase(label, &length);
    if (!lower) {
        *ok = false;
        return 0;
    }
    *ok = true;
    if (suffix != 0) {
        // The suffix takes the terminator's place, which works because the CRC is given an
        // explicit length: "ab" with suffix 1 hashes three bytes.
        labelBuffer[length++] = static_cast<char>(suffix);
    }
    return zkf::CrcList::Crc32(lower, length, 0);
}

const char* AuloSoundPackXMLInternalData::GetItemLabel(ItemTable table, int32_t index) const
{
    if (index < 0) {
        return nullptr;
    }
    if (table == kSounds) {
        return static_cast<size_t>(index) < sounds.size() ? sounds[index].label : nullptr;
    }
    return static_cast<size_t>(index) < events.size() ? events[index].label : nullptr;
}

bool AuloSoundPackXMLInternalData::SameLabel(const char* a, const char* b)
{
    if (!a || !b) {
        return a == b;
    }
    for (;; ++a, ++b) {
        char x = *a;
        char y = *b;
        x = x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x;
        y = y >= 'A' && y <= 'Z' ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

int32_t AuloSoundPackXMLInternalData::FindHash(const PackVector<SoundpackItemHash>& hashes, uint32_t hash) const
{
    // Bisection without branches on the comparison (every lookup of a
    // played sound comes here): narrows to the last entry not above `hash`.
    size_t count = hashes.size();
    if (count == 0) {
        return -1;
    }
    const SoundpackItemHash* base = hashes.data();
    while (count > 1) {
        const size_t half = count / 2;
        base = base[half].hash <= hash ? base + half : base;
        count -= half;
    }
    // With hashes 3, 7, 9, 12 and a search for 9, base moves by 2 to the 9, stays there as 12 is
    // too high, and 2 is returned. A search for 1 never moves base and fails this test.
    return base->hash == hash ? static_cast<int32_t>(base - hashes.data()) : -1;
}

// Tries suffixes from 1 to kMaxSuffix until the search no longer finds the hash in the table. When
// none qualifies or the label can't be lower-cased, the given hash comes back unchanged.
uint32_t AuloSoundPackXMLInternalData::MakeUniqueHash(const char* label, uint32_t hash, ItemTable table)
{
    const PackVector<SoundpackItemHash>& hashes = Hashes(table);
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        bool ok = false;
        const uint32_t candidate = HashLabel(label, suffix, &ok);
        if (!ok) {
            return hash;
        }
        if (FindHash(hashes, candidate) < 0) {
            return candidate;
        }
    }
    return hash;
}

void AuloSoundPackXMLInternalData::SortItemHashes(ItemTable table)
{
    PackVector<SoundpackItemHash>& hashes = Hashes(table);
    // The stable sort keeps labelled items with equal hashes in XML order, so the first of them
    // keeps the plain hash and later ones are changed.
    std::stable_sort(hashes.begin(), hashes.end(), HashBelow);
    const size_t count = hashes.size();
    if (count < 2) {
        return;
    }
    bool resort = false;
    bool runOpen = false;
    uint32_t runHash = 0;
    for (size_t i = 1; i < count; ++i) {
        if (!runOpen && hashes[i].hash == hashes[i - 1].hash) {
            runOpen = true;
            // The run's hash is kept aside because the entry before i may already have a new one.
            // For hashes 5, 5, 5, 8 the second and third are replaced and the 8 closes the run.
            runHash = hashes[i - 1].hash;
        }
        if (!runOpen) {
            continue;
        }
        if (hashes[i].hash != runHash) {
            runOpen = false;
            // This entry may open the next run with its successor.
            continue;
        }
        const char* label = GetItemLabel(table, hashes[i].index);
        if (!label) {
            continue;
        }
        hashes[i].hash = MakeUniqueHash(label, hashes[i].hash, table);
        // A new hash can land out of order, and the bisection needs sorted entries.
        if (hashes[i].hash < hashes[i - 1].hash || (i + 1 < count && hashes[i].hash > hashes[i + 1].hash)) {
            resort = true;
        }
    }
    if (resort) {
        std::stable_sort(hashes.begin(), hashes.end(), HashBelow);
    }
}

int32_t AuloSoundPackXMLInternalData::ProbeSuffixedHash(const char* label, ItemTable table)
{
    const PackVector<SoundpackItemHash>& hashes = Hashes(table);
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        bool ok = false;
        const uint32_t hash = HashLabel(label, suffix, &ok);
        if (!ok) {
            return -1;
        }
        const auto found = std::lower_bound(hashes.begin(), hashes.end(), SoundpackItemHash{hash, -1}, HashBelow);
        if (found != hashes.end() && found->hash == hash) {
            return found->index;
        }
    }
    return -1;
}

int32_t AuloSoundPackXMLInternalData::FindItemIndex(const char* label, ItemTable table)
{
    if (!label) {
        return -1;
    }
    bool ok = false;
    const uint32_t hash = HashLabel(label, 0, &ok);
    const PackVector<SoundpackItemHash>& hashes = Hashes(table);
    const int32_t position = ok ? FindHash(hashes, hash) : -1;
    if (position < 0) {
        return -1;
    }
    const int32_t index = hashes[position].index;
    // Different labels can share a CRC, so the label itself is compared; only on a mismatch are
    // the suffixed hashes tried.
    if (SameLabel(GetItemLabel(table, index), label)) {
        return index;
    }
    const int32_t probed = ProbeSuffixedHash(label, table);
    return probed >= 0 ? probed : index;
}

}  // namespace aulo
