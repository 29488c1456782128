#pragma once

namespace zkf {
class FileStream;
}

namespace tessel::io {

// Opens `stream` on `name` with the framework's flags word `mode`, adding
// checksum verification when `verify` is set. Logs "Cannot open file %s"
// at error level when the stream does not open.
bool openFileStream(zkf::FileStream& stream, const char* name, int mode, bool verify);

}  // namespace tessel::io
