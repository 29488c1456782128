#pragma once

#include <string>

#include "swfcore/core/HostInterface.h"

// The game's side of the Flash player: which TrueType file serves a device
// font (by the menu language, then the font's own face in the system's font
// folder, then the installed DejaVu face that matches it), and the movies and fonts read through the engine's file
// system, so that the expansion archives can hold them.
class MyHostInterface : public swfcore::HostInterface {
public:
    // Always true; the last path tried is given even when it does not exist.
    bool findFontFile(const swfcore::FontDescription& font, swfcore::FontFileInfo& found) override;
    // Movies and fonts (".swf", ".ttf") by the first component of the path,
    // whole into memory, from the engine's file system; other paths as
    // framework file streams. Null when nothing opens.
    zkf::Stream* openFile(const char* path, const char* mode) override;
    int print(int level, const char* text) override;

    // The folder of the system's fonts, ending in "/".
    static void SetSystemFontDirectory(const std::string& directory);
    static const std::string& GetSystemFontDirectory();

    // "BI", "B", "I" or "".
    static const char* StyleSuffix(bool bold, bool italic);
    // The face that serves `faceName` in the menus' language.
    static std::string FaceForLanguage(const std::string& language, const std::string& faceName);
    // The installed DejaVu face in `folder` that stands in for `faceName`
    // (sans, serif or monospaced by its name, in the asked style, else the
    // family's plain face, else DejaVuSans); empty when none opens.
    static std::string InstalledFace(const std::string& folder, const std::string& faceName, bool bold, bool italic);
    // The name the engine's file system opens for a movie or font path: the
    // text up to the first "/" after any leading ones.
    static std::string FirstComponent(const char* path);
};
