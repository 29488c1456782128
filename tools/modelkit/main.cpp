// modelkit: writes the game's models (".bdae" scenes) from small JSON
// descriptions of boxes on named nodes, materials, clips and events.
// README.md describes the input.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Modelkit.h"
#include "bdae/Writer.h"

namespace {

using modelkit::Failure;

// Goes out alone when the command word is missing or unknown. For bad arguments it is joined to
// the end of a Failure text, so it has to read well after another message.
const char* const kUsage =
    "usage: modelkit build MODEL.json OUT.bdae [--colour MATERIAL=R,G,B[,A]]... [--no-meshes]\n"
    "                                  [--no-events]\n"
    "       modelkit town TOWN.json OUTDIR [--catalogue CATALOGUE.json]\n";

std::string ReadText(const std::string& path)
{
    // Binary mode hands the bytes to the parser as they stand, with no line-ending translation on
    // platforms that do it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure("cannot open " + path);
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw Failure("cannot read " + path);
    }
    return text;
}

// Written beside the target and renamed over it, so that a failed write
// never leaves half a model behind.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Same folder as the target, so the rename below stays within one file system and needs no
    // copy.
    const std::string partial = path + ".partial";
    {
        // The inner block ends the stream's life before the file is renamed.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, and a full disk may only show up then. The
        // stream is therefore checked after the close, not after the write.
        out.close();
        if (!out) {
            // The error_code overload doesn't throw, so a failed clean-up can't replace the
            // Failure that names the target.
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw Failure("cannot write " + path);
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        // Reuses the variable, since its value was already tested and the message doesn't carry
        // it.
        std::filesystem::remove(partial, error);
        throw Failure("cannot write " + path);
    }
}

int Build(const std::vector<std::string>& words)
{
    // Options may stand before, between or after the two paths. They are only collected here,
    // because a colour can't be applied until the model is parsed.
    std::vector<std::string> positional;
    std::vector<std::string> colours;
    bool meshes = true;
    bool events = true;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--no-meshes") {
            meshes = false;
        } else if (words[i] == "--no-events") {
            events = false;
        } else if (words[i] == "--colour") {
            if (i + 1 >= words.size()) {
                throw Failure("--colour wants a value\n" + std::string(kUsage));
            }
            // Stepping past the value here keeps the loop from reading it as an option or a path.
            colours.push_back(words[++i]);
        } else if (words[i].size() > 1 && words[i][0] == '-') {
            throw Failure("unknown option " + words[i] + "\n" + kUsage);
        } else {
            positional.push_back(words[i]);
        }
    }
    if (positional.size() != 2) {
        throw Failure(std::string("build wants a model and an output file\n") + kUsage);
    }
    modelkit::Model model = modelkit::ParseModel(ReadText(positional[0]), positional[0]);
    // Applied in command-line order, before meshes or events are dropped.
    for (const std::string& colour : colours) {
        modelkit::SetMaterialColour(model, colour);
    }
    if (!meshes) {
        modelkit::DropMeshes(model);
    }
    if (!events) {
        modelkit::DropEvents(model);
    }
    // The arguments are evaluated first, so the whole package is in memory before the output is
    // touched. An exception while building leaves an earlier output file as it was.
    WriteBytes(positional[1], bdae::writePackage(bdae::buildResource(modelkit::BuildScene(model))));
    return 0;
}

// Every town model of the description, written as "<template>.bdae" into
// the folder once all of them are built.
int Town(const std::vector<std::string>& words)
{
    std::vector<std::string> positional;
    // The default comes from a macro set outside this file. Each --catalogue replaces it, so the
    // last one given counts.
    std::string catalogue = MKTRACK_CATALOGUE;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--catalogue") {
            if (i + 1 >= words.size()) {
                throw Failure("--catalogue wants a file\n" + std::string(kUsage));
            }
            catalogue = words[++i];
        } else if (words[i].size() > 1 && words[i][0] == '-') {
            throw Failure("unknown option " + words[i] + "\n" + kUsage);
        } else {
            positional.push_back(words[i]);
        }
    }
    if (positional.size() != 2) {
        throw Failure(std::string("town wants a description and an output folder\n") + kUsage);
    }
    // Holds each package in memory, so a model that fails to build stops the run before the folder
    // is made or any file is replaced.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, model] : modelkit::TownModels(ReadText(positional[0]), positional[0], catalogue)) {
        files.emplace_back(name, bdae::writePackage(bdae::buildResource(modelkit::BuildScene(model))));
    }
    std::error_code error;
    // A folder that already exists is no error here, so a town can be written again into the same
    // place.
    std::filesystem::create_directories(positional[1], error);
    if (error) {
        throw Failure("cannot make the folder " + positional[1] + ": " + error.message());
    }
    // Files are replaced one at a time. If a write fails, those written before it stay.
    for (const auto& [name, bytes] : files) {
        WriteBytes(positional[1] + "/" + name + ".bdae", bytes);
    }
    return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when a command throws, 2 when the command word is missing or
// unknown.
int main(int argc, char** argv)
{
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || (words[0] != "build" && words[0] != "town")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        // Drops the command word, so both commands see only their own options and paths.
        const std::vector<std::string> rest(words.begin() + 1, words.end());
        return words[0] == "build" ? Build(rest) : Town(rest);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "modelkit: %s\n", failure.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "modelkit: %s\n", error.what());
    }
    // Reached only from the handlers above, after the message was printed.
    return 1;
}
