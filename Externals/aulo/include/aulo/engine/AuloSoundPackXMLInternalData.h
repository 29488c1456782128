#pragma once

#include <cstddef>
#include <cstdint>

#include "aulo/engine/SoundPackRecords.h"

namespace aulo {

// The tables of a sound pack and its two label tables. Labels are found by
// the CRC-32 of their lower-cased text in tables sorted by hash; an item whose
// hash is already taken (a repeated label or a collision) is entered under
// the hash of its label followed by one byte 1..255.
class AuloSoundPackXMLInternalData {
public:
    enum ItemTable { kSounds, kEvents };
    static constexpr int kMaxSuffix = 255;

    AuloSoundPackXMLInternalData();
    ~AuloSoundPackXMLInternalData();
    AuloSoundPackXMLInternalData(const AuloSoundPackXMLInternalData&) = delete;
    AuloSoundPackXMLInternalData& operator=(const AuloSoundPackXMLInternalData&) = delete;

    // Empties every table, freeing what the records own.
    void Clear();
    // The config texts, replaced by each load.
    void ClearConfig();

    // The label lower-cased ('A'..'Z' only) in the shared label buffer, valid
    // until the next call; null when the buffer cannot grow.
    const char* GetLowerCaseHashLabel(const char* label);
    // The hash of the lower-cased label, followed by the byte `suffix` when
    // it is not 0; `ok` false when the label buffer cannot grow.
    uint32_t HashLabel(const char* label, int suffix, bool* ok);

    // Sorts a label table by hash and gives repeated hashes suffixed ones.
    void SortItemHashes(ItemTable table);
    // The item a label names, or -1.
    int32_t FindItemIndex(const char* label, ItemTable table);
    // Position of `hash` in a sorted table by bisection, or -1.
    int32_t FindHash(const PackVector<SoundpackItemHash>& hashes, uint32_t hash) const;
    // The item of the first suffixed hash of the label present in the table,
    // or -1.
    int32_t ProbeSuffixedHash(const char* label, ItemTable table);
    // The first suffixed hash of the label not yet in the table; `hash` when
    // all are taken.
    uint32_t MakeUniqueHash(const char* label, uint32_t hash, ItemTable table);

    const char* GetItemLabel(ItemTable table, int32_t index) const;
    PackVector<SoundpackItemHash>& Hashes(ItemTable table) { return table == kSounds ? soundHashes : eventHashes; }

    // ASCII comparison without case; null equals only null.
    static bool SameLabel(const char* a, const char* b);

    int32_t apiVersion[3] = {0, 0, 0};
    char* gameName = nullptr;
    char* console = nullptr;
    char* descriptorVersion = nullptr;
    PackVector<SoundXMLDef> sounds;
    PackVector<GroupXMLDef> groups;
    PackVector<BankXMLDef> banks;
    PackVector<EventXMLDef> events;
    PackVector<SoundpackItemHash> eventHashes;
    PackVector<SoundpackItemHash> soundHashes;
    char* labelBuffer = nullptr;
    int32_t labelCapacity = 0;

private:
    // GetLowerCaseHashLabel, also answering the label's length.
    const char* LowerCase(const char* label, size_t* length);
};

}  // namespace aulo
