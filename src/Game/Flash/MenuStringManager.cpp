/*
 * Reads per-language string tables from files and answers text lookups by key and table id.
 * RegisterTable derives an id from the name and loads the table, SetLanguage reloads the
 * registered ones, and GetString goes from id to table to entry to text. One lazily made manager
 * holds the language, the tables and the file system, which the static calls reach through State.
 * A file system or language set after a table is registered does not affect that table until the
 * next change of language. The language also decides the accent rule and the grouping of numbers.
 */
#include "Game/Flash/MenuStringManager.h"

#include <algorithm>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "tessel/IDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "zkf/core/Console.h"

namespace {

MenuStringManager* sMenuStringManagerInstance = nullptr;

constexpr const char* kMissingText = "error";

// The smallest entry on file: two lengths and the separator.
constexpr size_t kSmallestEntry = 4 + 4 + 1;

// The plain letter of each capital the French texts show without its
// accent, by the second byte of its UTF-8 form (C3 80 to C3 9F); 0 keeps it.
constexpr char kPlainCapitals[32] = {
    'A', 0,   'A', 0,   0,   0, 0,   'C',  // C3 80..87: À, Â, Ç
    'E', 'E', 'E', 'E', 0,   0, 'I', 'I',  // C3 88..8F: È, É, Ê, Ë, Î, Ï
    0,   0,   0,   0,   'O', 0, 0,   0,    // C3 90..97: Ô
    0,   'U', 0,   'U', 0,   0, 0,   0,    // C3 98..9F: Ù, Û
};

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of `at`
// matters: 05 01 00 00 reads as 5 + 256 = 261. The caller makes sure four bytes are there.
uint32_t ReadU32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

}  // namespace

// Reads the rest of the file into memory, then cuts it into entries. The index is built only once
// all keys are in place, because its views would dangle if m_keys grew afterwards. A null file
// still stores the count and leaves the table empty.
bool MenuStringTable::Load(tessel::io::IReadFile* file, int32_t entryCount, std::string* problem)
{
    m_entryCount = std::max<int32_t>(entryCount, 0);
    m_keys.clear();
    m_texts.clear();
    m_capitalsDone.clear();
    m_index.clear();
    if (file == nullptr || m_entryCount == 0) {
        return true;
    }
    const int32_t size = file->getSize() - file->getPos();
    if (size <= 0) {
        return true;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    const int32_t read = file->read(bytes.data(), static_cast<uint32_t>(size));
    // A short read shrinks the buffer to what arrived, and a negative result empties it, so
    // parsing never sees bytes that were not read.
    bytes.resize(static_cast<size_t>(std::max<int32_t>(read, 0)));

    // The count is the caller's, not the file's: room for more entries than
    // the file can hold is never taken.
    const size_t room = std::min<size_t>(static_cast<size_t>(m_entryCount), bytes.size() / kSmallestEntry);
    // With 1000 entries asked for and 90 bytes read, room is 90 / 9 = 10.
    m_keys.reserve(room);
    m_texts.reserve(room);
    // Reads one length-prefixed string and moves `at` past it. Since `at` never exceeds the buffer
    // size, comparing against the bytes left cannot wrap around, whereas adding a huge length to
    // `at` might.
    const auto field = [&](size_t& at, std::string& out) {
        if (bytes.size() - at < 4) {
            return false;
        }
        const uint32_t length = ReadU32(bytes.data() + at);
        at += 4;
        if (bytes.size() - at < length) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
        return true;
    };
    size_t at = 0;
    bool whole = true;
    std::string key;
    std::string text;
    while (m_keys.size() < static_cast<size_t>(m_entryCount) && at < bytes.size()) {
        // Reaching the end after both fields means the separator is missing, which counts as a cut
        // entry too. Key "AB" with text "Hi" takes 4 + 2 + 4 + 2 + 1 = 13 bytes.
        if (!field(at, key) || !field(at, text) || at == bytes.size()) {
            whole = false;
            break;
        }
        ++at;  // the separator
        m_keys.push_back(std::move(key));
        m_texts.push_back(std::move(text));
    }
    m_capitalsDone.assign(m_keys.size(), 0);
    m_index.reserve(m_keys.size());
    for (size_t entry = 0; entry < m_keys.size(); ++entry) {
        // emplace leaves an existing key alone, so the first of several equal keys wins.
        m_index.emplace(m_keys[entry], static_cast<int32_t>(entry));
    }
    if (!whole && problem != nullptr) {
        *problem = "cut short in entry " + std::to_string(m_keys.size() + 1) + " (byte " + std::to_string(at) + " of " +
                   std::to_string(bytes.size()) + "); the " + std::to_string(m_keys.size()) +
                   " entries before it are kept";
    }
    return whole;
}

int32_t MenuStringTable::Find(std::string_view key) const
{
    const auto found = m_index.find(key);
    return found != m_index.end() ? found->second : -1;
}

// `entry` must come from a successful Find, as it is not range-checked here. The accents are
// dropped in the stored text itself, so they return only when the table is loaded again, which
// also clears the flags.
const char* MenuStringTable::GetText(int32_t entry, bool frenchCapitals)
{
    const auto at = static_cast<size_t>(entry);
    std::string& text = m_texts[at];
    if (frenchCapitals && m_capitalsDone[at] == 0) {
        text.resize(MenuStringManager::DropCapitalAccents(text.data(), text.size()));
        m_capitalsDone[at] = 1;
    }
    return text.c_str();
}

MenuStringManager* MenuStringManager::GetInstance()
{
    if (sMenuStringManagerInstance == nullptr) {
        sMenuStringManagerInstance = new MenuStringManager();
    }
    return sMenuStringManagerInstance;
}

// Pointers and references handed out earlier (tables, texts, the language) die with the manager.
// The next static call that needs it makes a fresh one, without the file system set before.
void MenuStringManager::DestroyInstance()
{
    delete sMenuStringManagerInstance;
    sMenuStringManagerInstance = nullptr;
}

MenuStringManager& MenuStringManager::State()
{
    return *GetInstance();
}

void MenuStringManager::SetFileSystem(tessel::io::IFileSystem* files)
{
    State().m_files = files;
}

tessel::io::IFileSystem* MenuStringManager::Files() const
{
    if (m_files != nullptr) {
        return m_files;
    }
    Game* game = Game::GetInstance();
    tessel::IDevice* device = game != nullptr ? game->GetDevice() : nullptr;
    return device != nullptr ? device->getFileSystem() : nullptr;
}

void MenuStringManager::SetLanguage(const char* code)
{
    if (code == nullptr) {
        return;
    }
    std::string upper(code);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const auto* known = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                     [&](const char* language) { return upper == language; });
    MenuStringManager& state = State();
    // Setting the current language again must stop here, or it would overwrite the previous code
    // with the current one and reread every table.
    if (known == std::end(kLanguages) || upper == state.m_language) {
        return;
    }
    // Both codes have to be in place before the loop, since Load builds its file names from them.
    state.m_previousLanguage = state.m_language;
    state.m_language = upper;
    state.m_french = upper == "FR";
    for (auto& [id, registered] : state.m_tables) {
        state.Load(id, registered, true);
    }
}

const std::string& MenuStringManager::GetLanguage()
{
    return State().m_language;
}

void MenuStringManager::Load(int32_t id, Registered& registered, bool keepPrevious)
{
    tessel::io::IFileSystem* files = Files();
    std::string name = registered.name + "_" + m_language;
    boost::intrusive_ptr<tessel::io::IReadFile> file;
    if (files != nullptr) {
        // A language without its own file keeps the previous one's texts.
        if (keepPrevious && !files->existFile(name)) {
            name = registered.name + "_" + m_previousLanguage;
        }
        file = files->createAndOpenFile(name.c_str());
    }
    if (!file) {
        zkf::Console::PrintLn("Strings: no table %s for table %d; its texts show as \"%s\"", name.c_str(),
                              static_cast<int>(id), kMissingText);
    }
    std::string problem;
    // Without a file this call empties the table, so its lookups miss. The count passed back in is
    // the registered one, which keeps the limit the same across reloads.
    if (!registered.table.Load(file.get(), registered.table.GetEntryCount(), &problem)) {
        zkf::Console::PrintLn("Strings: %s is %s", name.c_str(), problem.c_str());
    }
}

// "AB" gives 65 + 66 - 1 = 130, and a byte of C3 counts as -61. A null or empty name gives -1.
int32_t MenuStringManager::TableId(const char* name)
{
    int32_t sum = 0;
    for (const char* at = name; at != nullptr && *at != '\0'; ++at) {
        sum += static_cast<int8_t>(*at);
    }
    return sum - 1;
}

int32_t MenuStringManager::RegisterTable(const char* name, int32_t entryCount)
{
    const int32_t id = TableId(name);
    MenuStringManager& state = State();
    const auto [at, added] = state.m_tables.try_emplace(id);
    if (!added) {
        return id;
    }
    at->second.name = name != nullptr ? name : "";
    // The count is kept by the table; the first load stores it.
    at->second.table.Load(nullptr, entryCount);
    state.Load(id, at->second, false);
    return id;
}

MenuStringTable* MenuStringManager::GetTable(int32_t table)
{
    MenuStringManager& state = State();
    const auto found = state.m_tables.find(table);
    // The map's nodes stay put, so this pointer survives the registration of further tables.
    return found != state.m_tables.end() ? &found->second.table : nullptr;
}

const char* MenuStringManager::GetString(const char* key, int32_t table)
{
    MenuStringTable* strings = key != nullptr ? GetTable(table) : nullptr;
    if (strings == nullptr) {
        return kMissingText;
    }
    const int32_t entry = strings->Find(key);
    if (entry < 0) {
        return kMissingText;
    }
    return strings->GetText(entry, State().m_french);
}

std::string MenuStringManager::GetGameText(const std::string& key)
{
    MenuStringTable* strings = GetTable(TableId(kGameTable));
    const int32_t entry = strings != nullptr ? strings->Find(key.c_str()) : -1;
    // The result is a copy, so unlike GetString's pointer it outlives a reload.
    return entry < 0 ? key : std::string(strings->GetText(entry, State().m_french));
}

// Works in place: `out` never passes `at`, as two bytes become one or one stays one. É (C3 89)
// picks index 9 and becomes E, while é (C3 A9) lies outside the table and is kept. A lone C3 at
// the end is copied.
size_t MenuStringManager::DropCapitalAccents(char* text, size_t length)
{
    size_t out = 0;
    for (size_t at = 0; at < length; ++at) {
        const auto byte = static_cast<uint8_t>(text[at]);
        if (byte == 0xC3 && at + 1 < length) {
            const auto next = static_cast<uint8_t>(text[at + 1]);
            if (next >= 0x80 && next < 0xA0 && kPlainCapitals[next - 0x80] != 0) {
                text[out++] = kPlainCapitals[next - 0x80];
                ++at;
                continue;
            }
        }
        text[out++] = text[at];
    }
    return out;
}

void MenuStringManager::FormatNumber(std::string& out, int64_t value)
{
    out = std::to_string(value);
    // Negative numbers leave here as well, so the insertions below never have to deal with a sign.
    if (value < 1000) {
        return;
    }
    const std::string& language = State().m_language;
    char separator = 0;
    bool groupFourDigits = true;
    if (language == "EN" || language == "JA" || language == "CN" || language == "KO") {
        separator = ',';
    } else if (language == "DE" || language == "BR" || language == "IT") {
        separator = '.';
    } else if (language == "ES" || language == "FR" || language == "RU") {
        separator = ' ';
        groupFourDigits = false;
    }
    if (separator == 0) {
        return;
    }
    // The separators go in from the end, so the millions' one first; a
    // number past the millions keeps its higher digits together.
    if (value >= 1000000) {
        // 1234567 first becomes "1,234567" and then "1,234,567"; the last three digits are still
        // counted from the end, so the first insertion does not disturb the second.
        out.insert(out.size() - 6, 1, separator);
    }
    // In French 1234 stays whole, while 12345 becomes "12 345".
    if (groupFourDigits || value >= 10000) {
        out.insert(out.size() - 3, 1, separator);
    }
}

std::string MenuStringManager::FormatNumber(int64_t value)
{
    std::string out;
    FormatNumber(out, value);
    return out;
}
