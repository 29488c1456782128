#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace bdae {
struct Scene;
}

// The content tool's shared pieces: its failure, little-endian byte building,
// whole files and JSON input. Every command reports bad input by throwing
// `Failure`; `main` prints its message and exits with 1.
namespace mkdata {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Bytes = std::vector<uint8_t>;

// Every track template of the catalogue has a dirt form of the same shape,
// named with this suffix and of element type 1, in which an expansion's
// pieces are written until they are built.
inline constexpr const char* kDirtSuffix = "_DIRT";
inline constexpr int kDirtTrackType = 1;

void PutU8(Bytes& out, uint8_t value);
void PutU16(Bytes& out, uint16_t value);
void PutS32(Bytes& out, int32_t value);
void PutS64(Bytes& out, int64_t value);
void PutF32(Bytes& out, float value);
void PutF64(Bytes& out, double value);
void PutS32At(Bytes& out, size_t at, int32_t value);
void PutF32At(Bytes& out, size_t at, float value);
// `text` in a zero-padded field of `width` bytes; texts longer than the field
// are refused (`what` names it in the message).
void PutText(Bytes& out, const std::string& text, uint32_t width, const std::string& what);
void PutTextAt(Bytes& out, size_t at, const std::string& text, uint32_t width, const std::string& what);

Bytes ReadWholeFile(const std::string& path);
std::string ReadTextFile(const std::string& path);
void WriteWholeFile(const std::string& path, const Bytes& bytes);
void WriteTextFile(const std::string& path, const std::string& text);
// Makes `path` and its parents.
void MakeDirectories(const std::string& path);

Json::Value ParseJson(const std::string& text, const std::string& what);
Json::Value ReadJsonFile(const std::string& path);
// A JSON document in the tool's one layout: two-space indent, keys sorted.
std::string WriteJson(const Json::Value& value);

// Whole numbers of the command line and of CSV cells.
int64_t ParseInteger(const std::string& text, const std::string& what);
double ParseReal(const std::string& text, const std::string& what);

// The rows of a CSV text: cells split at commas; a cell in double quotes may
// hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

// Runs a program (searched in PATH) with `arguments`, the first being the
// program, and waits for it; a program that cannot start or fails throws.
void RunTool(const std::vector<std::string>& arguments);

// The commands (arguments after the command name); each returns the exit code.
int RunList(const std::vector<std::string>& arguments);
int RunSave(const std::vector<std::string>& arguments);
int RunDump(const std::vector<std::string>& arguments);
int RunOptions(const std::vector<std::string>& arguments);
int RunArchives(const std::vector<std::string>& arguments);
int RunMinimal(const std::vector<std::string>& arguments);
int RunStrings(const std::vector<std::string>& arguments);

// The builders behind the commands, for `minimal`.
Bytes BuildList(const std::string& listName, const std::string& csv, int64_t recordSize, bool force);
void WriteOptionFiles(const Json::Value& input, const std::string& directory);
void WriteArchives(const Json::Value& input, const std::string& inputDirectory, const std::string& directory);
// A map file from its JSON input; `templatesCsv` is the element templates'
// CSV its objects are made of.
Bytes BuildMapFile(const Json::Value& input, const std::string& templatesCsv);
// The string table of a source of "KEY<TAB>TEXT" lines (`what` names it in
// messages), and the table "ZEPH_TEXT_<code>" written into `directory` from
// the source file "<code>.txt"; answers the table's path.
Bytes BuildStringTable(const std::string& source, const std::string& what);
std::string WriteStringTable(const std::string& sourcePath, const std::string& directory);

// The town's effect file: the effect "Buildings" with the parameters
// "materialColor" (white), "Lightmap_Direction" (1, 0, 0, 0: the first
// rotation's channel) and "darknessParameter" (1, full brightness), and
// the techniques "Buildings" (0: the colour lit by the lightmap channel,
// times the darkness) and "Buildings_NO_LIGHTMAP_OR_SPEC" (1: the colour
// times the darkness), both over "Buildings.vsh" and "Buildings.fsh".
inline constexpr const char* kBuildingsEffectFile = "Buildings.bdae";
inline constexpr const char* kBuildingsEffect = "Buildings";
inline constexpr const char* kBuildingsPlainTechnique = "Buildings_NO_LIGHTMAP_OR_SPEC";
inline constexpr const char* kBuildingsVertexShader = "Buildings.vsh";
inline constexpr const char* kBuildingsFragmentShader = "Buildings.fsh";
bdae::Scene BuildingsEffect();

}  // namespace mkdata
