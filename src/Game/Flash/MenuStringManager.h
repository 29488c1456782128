#pragma once

#include <cstdint>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessel::io {
class IFileSystem;
class IReadFile;
}  // namespace tessel::io

// One string table of one language: keys and texts side by side, in the
// file's order. The file has no header and no count; each entry is the key's
// length (u32 LE), the key, the text's length (u32 LE), the UTF-8 text and a
// separator byte that carries nothing.
class MenuStringTable {
public:
    MenuStringTable() = default;
    // The index holds views of the keys: a copy would point into the
    // original, while a move keeps the keys where they are.
    MenuStringTable(const MenuStringTable&) = delete;
    MenuStringTable& operator=(const MenuStringTable&) = delete;
    MenuStringTable(MenuStringTable&&) = default;
    MenuStringTable& operator=(MenuStringTable&&) = default;

    // Reads at most `entryCount` entries of `file` (none without a file),
    // replacing what the table held. An entry cut by the end of the file, or
    // whose length runs past it, ends the table: the entries before it stay.
    // Answers false, with `problem` set, for such a cut table.
    bool Load(tessel::io::IReadFile* file, int32_t entryCount, std::string* problem = nullptr);

    // The count the table was registered with.
    int32_t GetEntryCount() const { return m_entryCount; }
    // The entries actually read.
    size_t GetLoadedCount() const { return m_keys.size(); }

    // The entry whose key equals `key` byte for byte (the first one when a
    // key repeats), or -1.
    int32_t Find(std::string_view key) const;
    const std::string& GetKey(int32_t entry) const { return m_keys[static_cast<size_t>(entry)]; }
    // The stored text of `entry`; French capitals lose their accents in it
    // the first time it is asked for while the language is "FR".
    const char* GetText(int32_t entry, bool frenchCapitals);

private:
    std::vector<std::string> m_keys;
    std::vector<std::string> m_texts;
    // Whether the French rule already ran over a text: it runs once.
    std::vector<uint8_t> m_capitalsDone;
    // Each key's first entry. The views point into m_keys, which stays as
    // it is between loads.
    std::unordered_map<std::string_view, int32_t> m_index;
    int32_t m_entryCount = 0;
};

// The game's localised texts: the current language, the string tables by id
// and the language's number grouping. Process-wide, main thread only. Each
// table is read from the file table name + "_" + language code through the
// engine's file system.
class MenuStringManager {
public:
    // The codes a language can be, in the game's order.
    static constexpr const char* kLanguages[] = {"EN", "FR", "DE", "IT", "ES", "JA", "KO", "CN", "BR", "RU"};

    // The one manager, made on first use; DestroyInstance forgets every
    // table and the language.
    static MenuStringManager* GetInstance();
    static void DestroyInstance();
    MenuStringManager() = default;
    ~MenuStringManager() = default;
    MenuStringManager(const MenuStringManager&) = delete;
    MenuStringManager& operator=(const MenuStringManager&) = delete;

    // The file system the tables are read from; without one, the game's
    // device's.
    static void SetFileSystem(tessel::io::IFileSystem* files);

    // Upper-cases `code`; a code outside kLanguages is ignored. A new code
    // reloads every table: a table without a file in the new language keeps
    // to the previous language's file, though the new code is current.
    static void SetLanguage(const char* code);
    // The current code, two upper-case letters; empty until SetLanguage.
    static const std::string& GetLanguage();

    // The id of table `name`: its bytes as signed 8-bit values summed, less
    // one. A table already under that id is kept and nothing is read;
    // otherwise up to `entryCount` entries are read in the current language.
    static int32_t RegisterTable(const char* name, int32_t entryCount);
    // The id RegisterTable gives `name`, without registering it.
    static int32_t TableId(const char* name);

    // The text of `key` in table `table`, valid until the table is reloaded;
    // "error" without such a table or key. In French, accented capitals are
    // given as plain letters.
    static const char* GetString(const char* key, int32_t table);
    // The text of `key` in the game's own table (kGameTable), or the key
    // itself when that table does not hold it: names kept as keys (a
    // vehicle's display name) read as the key rather than as "error".
    static std::string GetGameText(const std::string& key);
    static constexpr const char* kGameTable = "ZEPH_TEXT";

    // `value` in decimal with the grouping of the current language: at most
    // two separators, "," in English, Japanese, Chinese and Korean, "." in
    // German, Portuguese and Italian, a space in Spanish, French and Russian
    // (where four digits stay whole); none below 1000 or before a language.
    static void FormatNumber(std::string& out, int64_t value);
    static std::string FormatNumber(int64_t value);

    // The table under `table`, or null.
    static MenuStringTable* GetTable(int32_t table);

    // French texts show capitals without accents: each of À Â É È Ê Ë Î Ï Ô
    // Ù Û Ç (two UTF-8 bytes, C3 and one more) becomes its plain ASCII
    // letter; every other byte is kept as it is. Answers the new length,
    // never more than `length`.
    static size_t DropCapitalAccents(char* text, size_t length);

    // The start-up's older names: CreateTable registers, and the tables are
    // read by then, so LoadStrings reads nothing.
    int32_t CreateTable(const char* name, int32_t entryCount) { return RegisterTable(name, entryCount); }
    bool LoadStrings(int32_t /*entryCount*/) { return true; }

private:
    struct Registered {
        std::string name;
        MenuStringTable table;
    };

    static MenuStringManager& State();
    // Reads the table in the current language; with `keepPrevious`, a
    // language without the table's file reads the previous language's.
    void Load(int32_t id, Registered& registered, bool keepPrevious);
    tessel::io::IFileSystem* Files() const;

    std::string m_language;
    std::string m_previousLanguage;
    // The language is "FR": every lookup asks.
    bool m_french = false;
    std::map<int32_t, Registered> m_tables;
    tessel::io::IFileSystem* m_files = nullptr;
};
