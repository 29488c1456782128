/*
 * Opens a stream by name, adding checksum verification to the mode on request, and logs an error
 * when the name is null or opening fails.
 */
#include "tessel/io/openFileStream.h"

#include "tessel/os/Printer.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"

namespace tessel::io {

bool openFileStream(zkf::FileStream& stream, const char* name, int mode, bool verify)
{
    if (verify) {
        mode |= zkf::FsFlag::VerifyChecksum;
    }
    if (name && stream.Open(name, mode)) {
        return true;
    }
    os::Printer::logf(ELL_ERROR, "Cannot open file %s", name ? name : "(null)");
    return false;
}

}  // namespace tessel::io
