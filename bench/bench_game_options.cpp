// The game options: loading twelve option groups of a few hundred options
// each beside TinyXML parsing the same files alone, and an option read by
// name beside a std::unordered_map lookup.
#include <benchmark/benchmark.h>

#include <tinyxml.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameOptions/GameOptions.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"

namespace bench_game_options {

namespace {

constexpr const char* kGroups[] = {"Gameplay", "Shader", "Debug",     "PostEffect", "Nitroboost", "Driving",
                                   "AI",       "Race",   "Expansion", "Tycoon",     "Sound",      "Social"};
constexpr int kOptionsPerGroup = 300;

// The group name leads the option's, so index 0 gives GameplayOption0 in one group and
// ShaderOption0 in another, and names stay distinct in the single registry the groups load into.
// LookupNames builds its names here too, so they match those in the files.
std::string OptionName(const std::string& group, int index)
{
    return group + "Option" + std::to_string(index);
}

// A folder of option files like the game's: per group a defaults file in
// nested groups with every type, a selection and a profile that overrides
// a tenth of the options.
class OptionFiles {
public:
    OptionFiles()
    {
        // The random suffix keeps two runs at the same time out of each other's folder, which the
        // destructor deletes whole.
        mPath =
            std::filesystem::temp_directory_path() / ("bench_game_options_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(mPath);
        // The order is tied to the i % 5 tests below: 3 must stay bool and 4 color for the values
        // to fit, and LookupNames counts on 1 being float.
        static constexpr const char* kTypes[] = {"int", "float", "string", "bool", "color"};
        for (const char* group : kGroups) {
            std::ostringstream defaults;
            defaults << "<?xml version=\"1.0\"?>\n<gameoptions>\n<defaults>\n";
            std::ostringstream overrides;
            overrides << "<?xml version=\"1.0\"?>\n<overrides>\n<profile name=\"High\">\n";
            for (int i = 0; i < kOptionsPerGroup; ++i) {
                // Every fiftieth option closes the open group and starts the next, so 300 options
                // fall into Part0 to Part5. At 0 there is nothing to close, and the last group is
                // closed after the loop.
                if (i % 50 == 0) {
                    defaults << (i ? "</group>\n" : "") << "<group name=\"Part" << i / 50 << "\">\n";
                }
                const char* type = kTypes[i % 5];
                defaults << "  <" << type << " name=\"" << OptionName(group, i) << "\" value=\""
                         << (i % 5 == 4   ? "FF102030"
                             : i % 5 == 3 ? "true"
                                          : std::to_string(i))
                         << "\" range=\"[0,1000]\" desc=\"Option " << i << " of the group\"/>\n";
                // The overrides take indices 0, 10, 20 up to 290, thirty per group. Each value is
                // one above the default: option 10 goes from 10 to 11.
                if (i % 10 == 0 && i % 5 != 4) {
                    overrides << "  <" << type << " name=\"" << OptionName(group, i) << "\" value=\"" << i + 1
                              << "\"/>\n";
                }
            }
            defaults << "</group>\n</defaults>\n</gameoptions>\n";
            overrides << "</profile>\n</overrides>\n";
            Write(std::string(group) + "_Options.xml", defaults.str());
            Write(std::string(group) + "_Overrides.xml", overrides.str());
            // The second selection carries no name and picks High, the one profile the overrides
            // file defines.
            Write(std::string(group) + "_Selection.xml",
                  "<profiles><selection name=\"Other\" max1=\"-1\" max2=\"-1\" profile=\"Low\"/>"
                  "<selection max1=\"-1\" max2=\"-1\" profile=\"High\"/></profiles>");
        }
    }
    ~OptionFiles() { std::filesystem::remove_all(mPath); }

    std::string Path() const { return mPath.string(); }
    const std::vector<std::string>& Files() const { return mFiles; }

private:
    // The stream is a temporary, closed at the end of its statement, so the file is complete on
    // disk before its path is listed.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(mPath / name, std::ios::binary) << text;
        mFiles.push_back((mPath / name).string());
    }

    std::filesystem::path mPath;
    std::vector<std::string> mFiles;
};

// Built on the first call and shared by the benchmarks that read the files, then removed at
// program exit.
OptionFiles& Files()
{
    static OptionFiles files;
    return files;
}

void Quiet(const char*, void*) {}

void LoadTwelveGroups(benchmark::State& state)
{
    // The sink drops trace lines, so printing them does not count in the load time. It is reset
    // after the loop for the benchmarks that follow.
    ZKLegacy::Api::SetTraceSink(&Quiet, nullptr);
    zkf::Fs fs;
    fs.SetDataDir(Files().Path().c_str());
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&fs));
    for (auto _ : state) {
        // The registry outlives the iteration, so without this later passes would load over
        // options already there.
        GameOptionsRegistry::GetInstance().Clear();
        GameOptions options(fileSystem.get());
        for (const char* group : kGroups) {
            options.LoadGroup(group, "", 0, 0);
        }
        benchmark::DoNotOptimize(GameOptions::GetInt("GameplayOption0"));
    }
    // Clear runs at the start of a pass, not at its end, so the last load is still there to count.
    // The files name 12 x 300 = 3,600 options.
    state.counters["options"] = static_cast<double>(GameOptionsRegistry::GetInstance().GetOptions().size());
    ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
}
BENCHMARK(LoadTwelveGroups)->Unit(benchmark::kMillisecond);

// The peer: TinyXML reading and parsing the same 36 files, nothing more.
void TinyXmlParseAlone(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& path : Files().Files()) {
            // A fresh document per file puts the freeing of its tree inside the timing as well.
            TiXmlDocument document;
            std::ifstream in(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
            benchmark::DoNotOptimize(document.RootElement());
        }
    }
}
BENCHMARK(TinyXmlParseAlone)->Unit(benchmark::kMillisecond);

// Indices 1, 6, 11 up to 296 give 60 names per group, 720 in all.
std::vector<std::string> LookupNames()
{
    std::vector<std::string> names;
    for (const char* group : kGroups) {
        for (int i = 1; i < kOptionsPerGroup; i += 5) {  // the floats
            names.push_back(OptionName(group, i));
        }
    }
    return names;
}

void GetFloatByName(benchmark::State& state)
{
    // Empties what an earlier benchmark left in the shared registry, so it holds just these 720
    // floats.
    GameOptionsRegistry::GetInstance().Clear();
    const std::vector<std::string> names = LookupNames();
    for (const std::string& name : names) {
        GameOptionsRegistry::GetInstance().AddFloat(name, 1.5f);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameOptions::GetFloat(names[i].c_str()));
        // Wraps with a comparison rather than a modulo, which keeps a division out of the timed
        // loop.
        i = i + 1 == names.size() ? 0 : i + 1;
    }
}
BENCHMARK(GetFloatByName);

// The peer: the same names in a hash map.
void UnorderedMapLookup(benchmark::State& state)
{
    // Same names, order and value as GetFloatByName, so the two differ in the lookup alone.
    const std::vector<std::string> names = LookupNames();
    std::unordered_map<std::string, float> map;
    for (const std::string& name : names) {
        map[name] = 1.5f;
    }
    size_t i = 0;
    for (auto _ : state) {
        // Built from the C string, as a caller with a name in hand does.
        auto found = map.find(std::string(names[i].c_str()));
        benchmark::DoNotOptimize(found == map.end() ? 0.0f : found->second);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
}
BENCHMARK(UnorderedMapLookup);

}  // namespace

}  // namespace bench_game_options
