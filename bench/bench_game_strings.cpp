// The menu strings: the texts of the game's 778 keys looked up through the
// string manager, from the table it read through the engine's file system,
// beside the same texts in a std::unordered_map looked up by the same
// zero-terminated keys without a copy. A list or a per-frame label asks for
// its text every time it is drawn, so the lookup is what counts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/MenuStringManager.h"
#include "platform/PeerFiles.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"

namespace bench_game_strings {

namespace {

constexpr int kEntries = 778;

// Keys shaped as the game's, which share long prefixes.
const std::vector<std::string>& Keys()
{
    static const std::vector<std::string> keys = [] {
        static const char* const kGroups[] = {"MENU_HUD.EDT_", "ELEMENTS.TRK_", "MESSAGE.", "TUTORIAL.Intro_",
                                              "DIALOG.IntroFPP_"};
        std::vector<std::string> made;
        for (int i = 0; i < kEntries; ++i) {
            char key[64];
            std::snprintf(key, sizeof key, "%sEntry%03d.text", kGroups[i % 5], i);
            made.emplace_back(key);
        }
        return made;
    }();
    return keys;
}

std::string TextOf(int entry)
{
    return "The text of entry " + std::to_string(entry) + ", in a sentence of menu length.";
}

// "ZEPH_TEXT_EN" of the 778 entries in a scratch folder, gone at exit.
struct TableFolder {
    std::string path;
    TableFolder() : path(zkbench::MakeScratchFolder("bench-game-strings"))
    {
        std::string bytes;
        const auto length = [&](size_t value) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes += static_cast<char>((value >> shift) & 0xFF);
            }
        };
        for (int i = 0; i < kEntries; ++i) {
            const std::string text = TextOf(i);
            length(Keys()[static_cast<size_t>(i)].size());
            bytes += Keys()[static_cast<size_t>(i)];
            length(text.size());
            bytes += text;
            bytes += '\0';
        }
        FILE* file = std::fopen((path + "/ZEPH_TEXT_EN").c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    ~TableFolder()
    {
        zkbench::RemoveFile(path + "/ZEPH_TEXT_EN");
        zkbench::RemoveEmptyFolder(path);
    }
};

const std::string& Folder()
{
    static const TableFolder folder;
    return folder.path;
}

// The manager with the table registered for one run, emptied after it.
struct RegisteredTable {
    zkf::Fs fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> files{new tessel::io::CFileSystem(&fs)};
    int32_t id = -1;
    RegisteredTable()
    {
        MenuStringManager::DestroyInstance();
        files->addFolderFileArchive(Folder().c_str());
        MenuStringManager::SetFileSystem(files.get());
        MenuStringManager::SetLanguage("EN");
        id = MenuStringManager::RegisterTable("ZEPH_TEXT", kEntries);
    }
    ~RegisteredTable() { MenuStringManager::DestroyInstance(); }
};

void BM_MenuStringsGetString(benchmark::State& state)
{
    const RegisteredTable table;
    if (std::string_view(MenuStringManager::GetString(Keys().back().c_str(), table.id)) != TextOf(kEntries - 1)) {
        state.SkipWithError("the table was not read");
        return;
    }
    for (auto _ : state) {
        for (const std::string& key : Keys()) {
            benchmark::DoNotOptimize(MenuStringManager::GetString(key.c_str(), table.id));
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MenuStringsGetString);

// Hashing a view of the caller's key, so that a lookup copies nothing.
struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

void BM_MenuStringsUnorderedMapPeer(benchmark::State& state)
{
    std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>> texts;
    texts.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        texts.emplace(Keys()[static_cast<size_t>(i)], TextOf(i));
    }
    for (auto _ : state) {
        for (const std::string& key : Keys()) {
            const auto found = texts.find(std::string_view(key.c_str()));
            benchmark::DoNotOptimize(found != texts.end() ? found->second.c_str() : "error");
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MenuStringsUnorderedMapPeer);

}  // namespace

}  // namespace bench_game_strings
