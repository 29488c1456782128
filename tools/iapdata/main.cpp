// iapdata: writes the purchase client's local data files: the simulated
// platform billing's catalogue, from a product table, and the offline
// store's initial feed, from the built-in item table:
//   iapdata catalogue <products.csv> <out.json>
//   iapdata feed <out>
//   iapdata minimal <data directory>   (the sample data directory's catalogue
//                                       and initial feed)
//   iapdata ruleset <name> <rules.csv> <out> [--literal]
//     (a rule set; with --literal as a C++ raw string for the build to embed)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Catalogue.h"
#include "Feed.h"
#include "RuleSet.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: iapdata catalogue <products.csv> <out.json>\n"
                 "       iapdata feed <out>\n"
                 "       iapdata minimal <data directory>\n"
                 "       iapdata ruleset <name> <rules.csv> <out> [--literal]\n");
    return 2;
}

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return !in.bad();
}

// Written beside the target and renamed over it, so a failed run never
// leaves half a file.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    return !failed;
}

int WriteCatalogueFile(const std::string& tablePath, const std::string& outPath)
{
    std::string table;
    if (!ReadWhole(tablePath, table)) {
        std::fprintf(stderr, "iapdata: cannot read %s\n", tablePath.c_str());
        return 1;
    }
    std::vector<iapdata::CatalogueProduct> products;
    std::string error;
    if (!iapdata::ReadProductTable(table, products, error)) {
        std::fprintf(stderr, "iapdata: %s: %s\n", tablePath.c_str(), error.c_str());
        return 1;
    }
    if (!WriteWhole(outPath, iapdata::WriteCatalogue(products))) {
        std::fprintf(stderr, "iapdata: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

int WriteRuleSetFile(const std::string& name, const std::string& tablePath, const std::string& outPath, bool literal)
{
    std::string table;
    if (!ReadWhole(tablePath, table)) {
        std::fprintf(stderr, "iapdata: cannot read %s\n", tablePath.c_str());
        return 1;
    }
    std::vector<iapdata::RuleAction> actions;
    std::string error;
    if (!iapdata::ReadRuleTable(table, actions, error)) {
        std::fprintf(stderr, "iapdata: %s: %s\n", tablePath.c_str(), error.c_str());
        return 1;
    }
    const std::string text = iapdata::WriteRuleSet(name, actions);
    if (!WriteWhole(outPath, literal ? iapdata::WrapAsLiteral(text) : text)) {
        std::fprintf(stderr, "iapdata: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

int WriteFeedFile(const std::string& outPath)
{
    if (!WriteWhole(outPath, iapdata::WriteFeed(iapdata::SampleFeed()))) {
        std::fprintf(stderr, "iapdata: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "catalogue") {
        return WriteCatalogueFile(args[1], args[2]);
    }
    if (args.size() == 2 && args[0] == "minimal") {
        std::error_code failed;
        std::filesystem::create_directories(args[1], failed);
        if (failed) {
            std::fprintf(stderr, "iapdata: cannot make %s\n", args[1].c_str());
            return 1;
        }
        const int written = WriteCatalogueFile(std::string(IAPDATA_INPUTS) + "/products.csv",
                                               args[1] + "/" + iapdata::kCatalogueFileName);
        if (written != 0) {
            return written;
        }
        return WriteFeedFile(args[1] + "/" + iapdata::kFeedFileName);
    }
    if (args.size() == 2 && args[0] == "feed") {
        return WriteFeedFile(args[1]);
    }
    if ((args.size() == 4 || (args.size() == 5 && args[4] == "--literal")) && args[0] == "ruleset") {
        return WriteRuleSetFile(args[1], args[2], args[3], args.size() == 5);
    }
    return Usage();
}
