#pragma once

#include <cstddef>
#include <string>

// Making and removing temporary files, as plain functions so that the file
// code of the engine includes no system header.
namespace tessel::platform {

// True when a file (of any kind) exists under `path`.
bool FileExists(const char* path);
// Creates a new, empty file under `path`, failing when anything (even a
// dangling link) already has that name. False when no file was made.
bool CreateExclusiveFile(const char* path);
// Removes a file; false when it could not.
bool RemoveFile(const char* path);
// Fills `buffer` from the system's entropy source; false when it could not.
bool FillRandomBytes(unsigned char* buffer, size_t size);

}  // namespace tessel::platform
