// mkdata archives in.json DIR
// Input: {"archives": [{"name": "<archive file>", "files": {"<entry>":
// "<text>" | {"copy": "<file beside the input>"}}}]}. The name is the
// expansion archive of the Android package or one of the numbered archives,
// "<base>.bar" or "<base>_<version>.bar". Each is a zip of stored entries in
// name order with fixed times, so the same input gives the same bytes.
#include <json/json.h>

#include <array>
#include <filesystem>
#include <string_view>

#include "Mkdata.h"
#include "bdae/Writer.h"

namespace mkdata {

namespace {

constexpr std::string_view kPackageArchive = "main.2.com.zerkanto.android.QDRT.ZkantTRBX.obb";
// The base names of the numbered archives, by index.
constexpr std::array<std::string_view, 17> kArchiveBases = {
    "zeph_strings",  "Images",   "effects",     "options", "raccoon",         "Buildings",
    "Zeph",          "Costumes", "Decorations", "Roads",   "particlesystems", "debugtextures",
    "Special_Roads", "swfs",     "swf_images",  "fonts",   "garage"};

// "<base>.bar" or "<base>_<digits>.bar" with a known base.
bool IsArchiveName(const std::string& name)
{
    if (name == kPackageArchive) {
        return true;
    }
    constexpr std::string_view kSuffix = ".bar";
    if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return false;
    }
    const std::string stem = name.substr(0, name.size() - kSuffix.size());
    for (const std::string_view base : kArchiveBases) {
        if (stem == base) {
            return true;
        }
        if (stem.size() > base.size() + 1 && stem.compare(0, base.size(), base) == 0 && stem[base.size()] == '_' &&
            stem.find_first_not_of("0123456789", base.size() + 1) == std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

void WriteArchives(const Json::Value& input, const std::string& inputDirectory, const std::string& directory)
{
    if (!input.isObject() || !input["archives"].isArray()) {
        throw Failure("the archives input wants an array \"archives\"");
    }
    MakeDirectories(directory);
    for (const Json::Value& archive : input["archives"]) {
        const std::string name = archive["name"].asString();
        if (!IsArchiveName(name)) {
            throw Failure("\"" + name + "\" is not an expansion archive name");
        }
        const Json::Value& files = archive["files"];
        if (!files.isObject()) {
            throw Failure(name + ": want an object \"files\"");
        }
        std::vector<std::pair<std::string, Bytes>> entries;
        for (const std::string& entry : files.getMemberNames()) {  // sorted
            const Json::Value& content = files[entry];
            if (entry.empty() || entry.size() > 0xFFFF) {
                throw Failure(name + ": bad entry name");
            }
            if (content.isString()) {
                const std::string text = content.asString();
                entries.emplace_back(entry, Bytes(text.begin(), text.end()));
            } else if (content.isObject() && content["copy"].isString()) {
                entries.emplace_back(entry, ReadWholeFile(inputDirectory + "/" + content["copy"].asString()));
            } else {
                throw Failure(name + ": entry " + entry + " wants a text or {\"copy\": file}");
            }
        }
        if (entries.size() > 0xFFFF) {
            throw Failure(name + ": more entries than a zip directory counts");
        }
        WriteWholeFile(directory + "/" + name, bdae::writeStoredZip(entries));
    }
}

int RunArchives(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) {
        throw Failure("usage: mkdata archives in.json DIR");
    }
    std::string inputDirectory = std::filesystem::path(arguments[0]).parent_path().string();
    WriteArchives(ReadJsonFile(arguments[0]), inputDirectory.empty() ? "." : inputDirectory, arguments[1]);
    return 0;
}

}  // namespace mkdata
