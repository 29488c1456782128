// ui-macro: writes the framework's input macro for a window size from a
// script of taps on the interface movies' clips (MacroBuilder.h).
//
//   ui-macro LAYOUT_DIR WIDTHxHEIGHT SCRIPT OUT
#include <cstdio>
#include <string>

#include "MacroBuilder.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: ui-macro LAYOUT_DIR WIDTHxHEIGHT SCRIPT OUT\n");
        return 2;
    }
    std::string error;
    if (!uimacro::WriteMacro(argv[1], argv[2], argv[3], argv[4], error)) {
        std::fprintf(stderr, "ui-macro: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
