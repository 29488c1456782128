#pragma once

#include <string>

#include "AbcModel.h"

namespace abcasm {

// Turns the assembler's text into a block model. Pool entries are added as
// they are named and shared when equal (private namespaces excepted: each is
// its own entry). The syntax is described in README.md beside this file.
class AbcAssembler {
public:
    // False with "line N: message" in `error`.
    static bool assemble(const std::string& text, AbcFile& file, std::string& error);
};

}  // namespace abcasm
