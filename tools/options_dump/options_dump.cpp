// Prints the resolved game options of an options folder:
//   options_dump <folder> <device> <gpu> <cores> <frequency> <memory> <width> <height>
// Loads the game's twelve groups and the hardware profiles as the game does
// at start, then writes one line per option ("name = value", by name) to
// standard output; the loader's trace lines go to standard error.
#include <boost/intrusive_ptr.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GameOptions/GameOptions.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"

namespace {

// The order is the load order: main passes these names to LoadGroup front to back, so an option
// found in two groups can depend on which comes later.
constexpr const char* kGroups[] = {"Gameplay", "Shader", "Debug",     "PostEffect", "Nitroboost", "Driving",
                                   "AI",       "Race",   "Expansion", "Tycoon",     "Sound",      "Social"};

void TraceToStandardError(const char* line, void*)
{
    std::fputs(line, stderr);
}

// The whole text must be one decimal number: "12x" stops at the x and empty text consumes nothing,
// and both are refused with value left untouched.
bool ReadNumber(const char* text, int* value)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// The holder carries an untyped pointer, so its type tag alone decides which cast is valid; a new
// option type needs its own case here or its options print nothing.
void PrintOption(const std::string& name, const GameOptionsRegistry::Holder& holder)
{
    switch (holder.type) {
    case GameOptionsRegistry::kInt:
        std::printf("%s = %d\n", name.c_str(), *static_cast<int32_t*>(holder.value));
        break;
    case GameOptionsRegistry::kFloat:
        // %g drops trailing zeros, so 1.0 prints as 1.
        std::printf("%s = %g\n", name.c_str(), static_cast<double>(*static_cast<float*>(holder.value)));
        break;
    case GameOptionsRegistry::kString:
        std::printf("%s = \"%s\"\n", name.c_str(), static_cast<std::string*>(holder.value)->c_str());
        break;
    case GameOptionsRegistry::kBool:
        std::printf("%s = %s\n", name.c_str(), *static_cast<bool*>(holder.value) ? "true" : "false");
        break;
    case GameOptionsRegistry::kColor:
        // Packs the channels as alpha, red, green, blue from the top byte down: alpha 0x80 with
        // full red prints #80FF0000.
        std::printf("%s = #%08X\n", name.c_str(), [&holder] {
            const auto* color = static_cast<tessel::video::SColor*>(holder.value);
            return (color->getAlpha() << 24) | (color->getRed() << 16) | (color->getGreen() << 8) | color->getBlue();
        }());
        break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int numbers[5] = {};
    bool valid = argc == 9;
    // The argument count is tested first, so argv[4] to argv[8] are read only when they exist, and
    // the loop stops at the first bad number.
    for (int i = 0; valid && i < 5; ++i) {
        valid = ReadNumber(argv[4 + i], &numbers[i]);
    }
    if (!valid) {
        std::fprintf(stderr,
                     "usage: options_dump <folder> <device> <gpu> <cores> <frequency> <memory> <width> <height>\n");
        return 2;
    }
    // Set before any loading, so that no trace line of the groups mixes with the dump.
    ZKLegacy::Api::SetTraceSink(&TraceToStandardError, nullptr);
    zkf::Fs fs;
    fs.SetDataDir(argv[1]);
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&fs));
    {
        // The inner block ends the options' life before the file system they were given.
        GameOptions options(fileSystem.get());
        for (const char* group : kGroups) {
            options.LoadGroup(group, "", 0, 0);
        }
        options.SelectProfiles(argv[2], argv[3], numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]);
        for (const auto& [name, holder] : GameOptionsRegistry::GetInstance().GetOptions()) {
            PrintOption(name, holder);
        }
    }
    return 0;
}
