#pragma once

#include <string>

namespace tolmar::platform {

// The machine's host name (gethostname); empty when it cannot be read.
std::string HostName();
// The user's message locale: the first set of LC_ALL, LC_MESSAGES and LANG
// ("fr_FR.UTF-8", "C", ...); empty when none is set.
std::string UserLocaleName();
// The user's home folder: HOME, else the password database's entry; empty
// when neither is known.
std::string HomeFolder();

// The whole content of a small file; false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& content);
// Writes the content to the path, readable and writable by the user only,
// through a temporary file beside it, so a reader never sees half a file.
// Without replace an existing file is kept (false): two processes that race
// for the first write then both read the winner's file.
bool WritePrivateFile(const std::string& path, const std::string& content, bool replace);

}  // namespace tolmar::platform
