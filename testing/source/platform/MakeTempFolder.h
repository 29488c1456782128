#pragma once

#include <string>

namespace zktest {

// Makes a folder of a new, unguessable name starting with `prefix` under
// $TMPDIR (or /tmp) and answers its canonical path; empty on failure.
std::string MakeTempFolder(const std::string& prefix);

}  // namespace zktest
