#include <cstdlib>
#include <string>

#include "tessel/io/CWriteFile.h"
#include "tessel/os/Printer.h"
#include "tessel/platform/TemporaryFiles.h"

namespace tessel::io {

namespace {

constexpr char kNameCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kNameCharacterCount = sizeof(kNameCharacters) - 1;
constexpr size_t kRandomLength = 14;
// The system draws the last characters itself.
constexpr size_t kTemplateLength = platform::kTemporaryTemplateLength;

}  // namespace

boost::intrusive_ptr<IWriteFile> createTemporaryWriteFile()
{
    const char* directory = std::getenv("TMPDIR");
    std::string path = directory && *directory ? directory : "/tmp";
    path += "/tmp";
    // The system fills only the template's tail; the head is drawn here so
    // that the whole name is unpredictable. Uniqueness comes from the
    // exclusive create either way.
    unsigned char noise[kRandomLength - kTemplateLength] = {};
    if (!platform::FillRandomBytes(noise, sizeof noise)) {
        for (size_t i = 0; i < sizeof noise; ++i) {
            noise[i] = static_cast<unsigned char>(i);
        }
    }
    for (const unsigned char byte : noise) {
        path += kNameCharacters[byte % kNameCharacterCount];
    }
    path.append(kTemplateLength, 'X');

    if (!platform::CreateUniqueFile(path)) {
        os::Printer::logf(ELL_ERROR, "Cannot create a temporary file in %s",
                          directory && *directory ? directory : "/tmp");
        return nullptr;
    }
    boost::intrusive_ptr<IWriteFile> file = createWriteFile(path.c_str(), false, false);
    if (!file) {
        platform::RemoveFile(path.c_str());
    }
    return file;
}

}  // namespace tessel::io
