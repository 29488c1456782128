/*
 * Backs the player's file and print requests with the zkf framework. A file that cannot be opened
 * yields null rather than a closed stream, and the mode and log level arguments are ignored.
 */
#include "swfcore/core/HostInterface.h"

#include "zkf/core/Console.h"
#include "zkf/io/FileStream.h"

namespace swfcore {

namespace {

// The framework's read mode.
constexpr int kFrameworkRead = 1;

}  // namespace

zkf::Stream* HostInterface::openFile(const char* path, const char* /*mode*/)
{
    if (path == nullptr) {
        return nullptr;
    }
    auto* stream = new zkf::FileStream(path, kFrameworkRead);
    if (!stream->IsOpened()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

int HostInterface::print(int /*level*/, const char* text)
{
    zkf::Console::Print("%s", text != nullptr ? text : "");
    return 0;
}

}  // namespace swfcore
