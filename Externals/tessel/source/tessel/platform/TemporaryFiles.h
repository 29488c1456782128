#pragma once

#include <cstddef>
#include <string>

// Making and removing temporary files, as plain functions so that the file
// code of the engine includes no system header.
namespace tessel::platform {

// Fills `buffer` from the system's entropy source; false when it has none.
bool FillRandomBytes(unsigned char* buffer, size_t size);
// How many trailing characters of a name template the system draws itself.
constexpr size_t kTemporaryTemplateLength = 6;
// Creates a new, empty file exclusively from `path`, whose last
// kTemporaryTemplateLength characters are 'X' and are replaced in place.
// False when no file could be made.
bool CreateUniqueFile(std::string& path);
// Removes a file; false when it could not.
bool RemoveFile(const char* path);

}  // namespace tessel::platform
