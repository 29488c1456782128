#pragma once

#include <cstdint>

namespace aulo {

class AuloSoundPackXMLInternalData;
struct DataSourceParams;
struct EmitterParams;
struct GroupParams;
struct PriorityBankParams;

// A sound pack: one XML descriptor declaring the sound groups, priority
// banks, sounds and events of a game. It registers the groups and banks with
// the engine, answers per sound the records the engine loads and plays it
// with, and resolves event labels to sounds (random without repeat,
// playlists, cooldowns, play probability).
//
// One pack serves one thread: lookups share a label buffer and resolving an
// event changes the event's state.
class AuloSoundPackXML {
public:
    AuloSoundPackXML();
    ~AuloSoundPackXML();
    AuloSoundPackXML(const AuloSoundPackXML&) = delete;
    AuloSoundPackXML& operator=(const AuloSoundPackXML&) = delete;

    // Reads the descriptor through the engine's file system (the name is
    // taken exactly as given). False, with every table empty, for a file that
    // cannot be read, text that does not parse, or a descriptor missing a
    // section or its "size", with a negative "size", a "size" beyond the
    // descriptor's length, or more items than its "size".
    bool LoadXML(const char* fileName);
    // The same for descriptor text in memory.
    bool LoadXMLText(const char* text);

    // Pack group 0 replaces the engine's master group, the others are added
    // in order (so pack group i is engine group i); false when the engine
    // refuses one.
    bool RegisterGroups();
    // The same for the banks and the engine's default bank.
    bool RegisterBanks();
    bool GetGroupParams(int32_t index, GroupParams& params) const;
    bool GetBankParams(int32_t index, PriorityBankParams& params) const;

    int32_t GetSoundCount() const;
    int32_t GetGroupCount() const;
    int32_t GetBankCount() const;
    int32_t GetEventCount() const;
    // The record that loads the sound's file; it borrows the pack's texts.
    bool GetDataSourceParams(int32_t sound, DataSourceParams& params) const;
    // The record that plays the sound; group and bank ids are asked of the
    // engine by name.
    bool GetEmitterParams(int32_t sound, EmitterParams& params) const;

    // Finds the event and picks its sound: false for an unknown event or one
    // without candidates; true with `sound` set to the pick, or to -1 when a
    // cooldown or the play probability suppresses the trigger. An event of
    // no known type answers true and leaves `sound` alone.
    bool GetSoundIndexFromEvent(const char* label, int32_t& sound);
    bool ResolveEvent(int32_t event, int32_t& sound);

    // The tables, for tools and tests; null when construction ran out of
    // memory.
    AuloSoundPackXMLInternalData* GetInternalData() const { return mData; }

private:
    AuloSoundPackXMLInternalData* mData;
};

// Parses descriptor text into the tables (which the caller has emptied);
// false for text that does not parse or a descriptor that breaks the rules
// above.
bool LoadXML_Tiny(const char* text, AuloSoundPackXMLInternalData& data);

}  // namespace aulo
