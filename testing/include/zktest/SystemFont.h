#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <source_location>
#include <string>

namespace zktest {

// Where Debian's DejaVu packages put their faces.
inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// The Debian package that installs a DejaVu face, by its file name:
// fonts-dejavu-core has the upright Sans, Sans Mono and Serif in book and
// bold weight; every other face is in fonts-dejavu-extra.
inline const char* DejaVuPackage(const std::string& fileName)
{
    constexpr const char* kCoreFaces[] = {
        "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
        "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",     "DejaVuSerif-Bold.ttf",
    };
    for (const char* face : kCoreFaces) {
        if (fileName == face) {
            return "fonts-dejavu-core";
        }
    }
    return "fonts-dejavu-extra";
}

// What a test says when a face it reads is not on the machine.
inline std::string MissingSystemFontReport(const std::string& fileName)
{
    return "cannot open " + std::string(kDejaVuFolder) + fileName + " (Debian package " + DejaVuPackage(fileName) +
           "; scripts/install-deps.sh installs it)";
}

// The full path of a DejaVu face ("DejaVuSans.ttf"), for tests that read a
// real font. When the file cannot be read the calling test fails here with a
// message naming the package that brings it, at the caller's line, rather
// than later on a check that says nothing of why; the path is answered all
// the same.
inline std::string SystemFont(const std::string& fileName,
                              const std::source_location& caller = std::source_location::current())
{
    const std::string path = kDejaVuFolder + fileName;
    if (!std::ifstream(path, std::ios::binary)) {
        ADD_FAILURE_AT(caller.file_name(), static_cast<int>(caller.line())) << MissingSystemFontReport(fileName);
    }
    return path;
}

}  // namespace zktest
