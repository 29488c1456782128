#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tessel/io/CWriteFile.h"
#include "tessel/os/Printer.h"

namespace tessel::io {

namespace {

constexpr char kNameCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kNameCharacterCount = sizeof(kNameCharacters) - 1;
constexpr size_t kRandomLength = 14;
// mkstemp draws the last six characters itself.
constexpr size_t kTemplateLength = 6;

}  // namespace

boost::intrusive_ptr<IWriteFile> createTemporaryWriteFile()
{
    const char* directory = std::getenv("TMPDIR");
    std::string path = directory && *directory ? directory : "/tmp";
    path += "/tmp";
    // mkstemp fills only its six-character tail; the head is drawn here so
    // that the whole name is unpredictable. Uniqueness comes from mkstemp's
    // exclusive create either way.
    unsigned char noise[kRandomLength - kTemplateLength] = {};
    if (::getentropy(noise, sizeof noise) != 0) {
        for (size_t i = 0; i < sizeof noise; ++i) {
            noise[i] = static_cast<unsigned char>(i);
        }
    }
    for (const unsigned char byte : noise) {
        path += kNameCharacters[byte % kNameCharacterCount];
    }
    path.append(kTemplateLength, 'X');

    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0) {
        os::Printer::logf(ELL_ERROR, "Cannot create a temporary file in %s", directory && *directory ? directory : "/tmp");
        return nullptr;
    }
    ::close(descriptor);
    boost::intrusive_ptr<IWriteFile> file = createWriteFile(path.c_str(), false, false);
    if (!file) {
        ::unlink(path.c_str());
    }
    return file;
}

}  // namespace tessel::io
