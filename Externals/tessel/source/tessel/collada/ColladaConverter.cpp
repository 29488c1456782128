/*
 * Finds the external Collada converter and runs it on one input file. The program's path is looked
 * up in the environment first and in the settings file second, then cached in a string that a
 * mutex guards until it is told to forget it. A conversion fetches that path, waits for the
 * program to end and reduces the outcome to 0 or -1.
 */
#include "tessel/collada/ColladaConverter.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "tessel/os/Printer.h"
#include "tessel/platform/ProcessCalls.h"
#include "zkf/io/Fs.h"

namespace tessel::collada {

namespace {

std::mutex sConverterLock;
std::string sConverterPath;

constexpr const char* SettingsFile = "settings.ini";
constexpr const char* SettingsKey = "ColladaConverter";

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    // substr throws when its start is npos, so text made up of blanks alone has to leave here.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of `key` in the "key = value" lines of the settings file in the
// home directory; empty when there is none.
std::string fromSettings(const char* key)
{
    zkf::Fs* fs = zkf::Fs::GetInstance();
    const char* home = fs != nullptr ? fs->GetHomeDir() : nullptr;
    if (home == nullptr || home[0] == 0) {
        return {};
    }
    std::ifstream settings(std::string(home) + "/" + SettingsFile);
    std::string line;
    while (std::getline(settings, line)) {
        const size_t equals = line.find('=');
        // The first '=' splits the line, so a value may hold more of them: "ColladaConverter =
        // /a=b" gives "/a=b". The first line with the key decides, even when its value is empty.
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == key) {
            return trimmed(line.substr(equals + 1));
        }
    }
    return {};
}

}  // namespace

std::string getColladaConverterPath()
{
    std::lock_guard<std::mutex> guard(sConverterLock);
    // A failed search leaves the cache empty, so the next call searches and logs again.
    if (sConverterPath.empty()) {
        const char* configured = std::getenv("ZK_COLLADA_CONVERTER");
        sConverterPath = configured != nullptr && configured[0] != 0 ? configured : fromSettings(SettingsKey);
        if (sConverterPath.empty()) {
            os::Printer::log(
                "Could not find the Collada converter (ZK_COLLADA_CONVERTER, or ColladaConverter in the "
                "home directory's settings.ini).",
                ELL_ERROR);
            return {};
        }
    }
    return sConverterPath;
}

void forgetColladaConverterPath()
{
    std::lock_guard<std::mutex> guard(sConverterLock);
    sConverterPath.clear();
}

s32 runColladaConverter(const char* input, const char* output)
{
    os::Printer::logf(ELL_INFORMATION, "Converting %s... (this may take a while)", input);
    // This is a copy, so the lock is not held while the converter runs.
    const std::string converter = getColladaConverterPath();
    int error = 0;
    const int status = converter.empty()
                           ? -1
                           : platform::RunProgramAndWait(
                                 converter, {"-i", input, "-o", output, "-little_endian", "-quantized"}, error);
    if (status != 0) {
        os::Printer::logf(ELL_ERROR, "DAE Convertion failed (%d)\n", status < 0 ? error : status);
        return -1;
    }
    return 0;
}

}  // namespace tessel::collada
