#include <cstdlib>
#include <string>
#include <utility>

#include "tessel/io/CWriteFile.h"
#include "tessel/os/Printer.h"
#include "tessel/platform/TemporaryFiles.h"

namespace tessel::io {

namespace {

constexpr char kNameCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kNameCharacterCount = sizeof(kNameCharacters) - 1;
constexpr size_t kRandomLength = 14;
// A name that was free when drawn can be taken before the file is made; a
// few fresh draws get past such a race, more would only hide a fault.
constexpr int kCreateAttempts = 16;

TemporaryNameRandomSource g_randomSource;

std::string temporaryFolder()
{
    const char* directory = std::getenv("TMPDIR");
    std::string folder = directory && *directory ? directory : "/tmp";
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

int drawRandom()
{
    if (g_randomSource) {
        return g_randomSource();
    }
    // Names another local process cannot guess: it could not take them
    // ahead of us and make every creation fail. rand is only the fallback.
    unsigned value = 0;
    if (platform::FillRandomBytes(reinterpret_cast<unsigned char*>(&value), sizeof value)) {
        return static_cast<int>(value & 0x7FFFFFFFu);
    }
    return std::rand();
}

}  // namespace

void setTemporaryNameRandomSource(TemporaryNameRandomSource source)
{
    g_randomSource = std::move(source);
}

std::string makeTemporaryFileName()
{
    const std::string folder = temporaryFolder();
    std::string name;
    do {
        name = folder + "tmp";
        for (size_t i = 0; i < kRandomLength; ++i) {
            // A negative draw from a substituted source must still index the
            // alphabet.
            const unsigned value = static_cast<unsigned>(drawRandom());
            name += kNameCharacters[value % kNameCharacterCount];
        }
    } while (platform::FileExists(name.c_str()));
    return name;
}

boost::intrusive_ptr<IWriteFile> createTemporaryWriteFile()
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string path = makeTemporaryFileName();
        // The name was free a moment ago; only an exclusive create makes it
        // ours, and never opens a file (or link) that appeared meanwhile.
        if (!platform::CreateExclusiveFile(path.c_str())) {
            if (platform::FileExists(temporaryFolder().c_str())) {
                continue;
            }
            break;
        }
        boost::intrusive_ptr<IWriteFile> file = createWriteFile(path.c_str(), false, false);
        if (!file) {
            platform::RemoveFile(path.c_str());
        }
        return file;
    }
    os::Printer::logf(ELL_ERROR, "Cannot create a temporary file in %s", temporaryFolder().c_str());
    return nullptr;
}

}  // namespace tessel::io
