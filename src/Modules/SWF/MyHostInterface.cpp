/*
 * Tells the Flash player which file serves a device font and opens the streams it asks for. A font
 * goes through a chain of candidate paths, each tried by opening it, and ends at a fixed path when
 * none opens. Movies and fonts are read whole into memory through the engine's file system, while
 * other paths become framework file streams. The system font folder is one shared string, used by
 * the setter, the getter, the font search and the warning about a missing folder.
 */
#include "Modules/SWF/MyHostInterface.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>

#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/String.h"
#include "tessel/IDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "zkf/core/Console.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/MemoryStream.h"

namespace {

// The framework's read mode.
constexpr int kFrameworkRead = 1;

// Debian's DejaVu faces are the system's fonts unless the game says otherwise.
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kDejaVuPackage = "fonts-dejavu-core";

// Built at the first call, so code that runs during static initialisation finds the default folder
// too.
std::string& SystemFontDirectory()
{
    static std::string directory = kDejaVuFolder;
    return directory;
}

// Without the folder every device font falls to the last resort, which
// draws nothing legible: said once for each folder, with the package that
// brings Debian's. Each folder is looked at once, not at every missing face.
void ReportMissingSystemFontFolder()
{
    // The lock guards `checked`, which holds only the last folder looked at: changing to another
    // folder and back looks at the first one again.
    static std::mutex lock;
    static std::string checked;
    const std::lock_guard<std::mutex> hold(lock);
    const std::string& folder = SystemFontDirectory();
    if (folder == checked) {
        return;
    }
    checked = folder;
    // With an error code a missing or unreadable folder answers false instead of throwing.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return;
    }
    if (folder == kDejaVuFolder) {
        zkf::Console::PrintLn("Fonts: cannot open %s (Debian package %s; scripts/install-deps.sh installs it)",
                              folder.c_str(), kDejaVuPackage);
        return;
    }
    zkf::Console::PrintLn("Fonts: cannot open %s", folder.c_str());
}

// Really opens the file, so one that exists but may not be read counts as missing. A relative path
// is taken from the working directory.
bool CanOpen(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

void MyHostInterface::SetSystemFontDirectory(const std::string& directory)
{
    SystemFontDirectory() = directory;
}

const std::string& MyHostInterface::GetSystemFontDirectory()
{
    return SystemFontDirectory();
}

const char* MyHostInterface::StyleSuffix(bool bold, bool italic)
{
    // Tested first, or a bold italic font would stop at plain bold.
    if (bold && italic) {
        return "BI";
    }
    if (bold) {
        return "B";
    }
    return italic ? "I" : "";
}

// The codes are looked for anywhere in the language name, in capitals only, and the first match
// wins. Apart from the Japanese case, which tells one face from the rest, a match replaces every
// face; other languages keep the movie's own.
std::string MyHostInterface::FaceForLanguage(const std::string& language, const std::string& faceName)
{
    if (language.find("JA") != std::string::npos) {
        return faceName == "Artbrush" ? "sea" : "RodinCattleyaPro-EB";
    }
    if (language.find("CN") != std::string::npos) {
        return "wqymicrohei";
    }
    if (language.find("RU") != std::string::npos) {
        return "ConsolaMono";
    }
    if (language.find("KO") != std::string::npos) {
        return "NanumGothic";
    }
    return faceName;
}

std::string MyHostInterface::InstalledFace(const std::string& folder, const std::string& faceName, bool bold,
                                           bool italic)
{
    std::string name;
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (const char c : faceName) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto names = [&name](const char* word) { return name.find(word) != std::string::npos; };
    // Movies name faces by what they look like ("Sans", "_typewriter",
    // "Courier New", "Times"); anything unknown reads best in the sans face.
    const char* family = "DejaVuSans";
    bool serif = false;
    // Monospaced words are tried before serif ones, so a name with both is monospaced. "Sans
    // Serif" contains "serif" and must stay sans, hence the extra test; "Times New Roman" becomes
    // DejaVuSerif.
    if (names("mono") || names("courier") || names("typewriter") || names("console")) {
        family = "DejaVuSansMono";
    } else if ((names("serif") && !names("sans")) || names("times") || names("georgia")) {
        family = "DejaVuSerif";
        serif = true;
    }
    const char* style = "";
    // The serif files say Italic where the sans and monospaced ones say Oblique: bold italic
    // "Courier New" asks for DejaVuSansMono-BoldOblique.ttf.
    if (bold && italic) {
        style = serif ? "-BoldItalic" : "-BoldOblique";
    } else if (bold) {
        style = "-Bold";
    } else if (italic) {
        style = serif ? "-Italic" : "-Oblique";
    }
    // For italic "Times" these are DejaVuSerif-Italic.ttf, DejaVuSerif.ttf and DejaVuSans.ttf, so
    // the style is given up before the family.
    const std::string candidates[] = {
        folder + family + style + ".ttf",
        folder + family + ".ttf",
        folder + "DejaVuSans.ttf",
    };
    for (const std::string& candidate : candidates) {
        if (CanOpen(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

bool MyHostInterface::findFontFile(const swfcore::FontDescription& font, swfcore::FontFileInfo& found)
{
    const std::string face = font.name != nullptr ? font.name : "";
    const char* suffix = StyleSuffix(font.bold, font.italic);
    const std::string language = MenuStringManager::GetInstance()->GetLanguage();
    // The style suffix follows the replaced face as well: bold "Sans" in Japanese asks for
    // RodinCattleyaPro-EBB.ttf. The name has no folder, so it is tried in the working directory.
    std::string candidate = FaceForLanguage(language, face) + suffix + ".ttf";
    if (!CanOpen(candidate)) {
        // Here the movie's own face is used, not the one chosen for the language.
        candidate = SystemFontDirectory() + face + suffix + ".ttf";
        if (!CanOpen(candidate)) {
            candidate = InstalledFace(SystemFontDirectory(), face, font.bold, font.italic);
        }
        if (candidate.empty()) {
            ReportMissingSystemFontFolder();
            candidate = "/arial.ttf";
        }
    }
    found.path = candidate.c_str();
    return true;
}

// "/menus/a/b.swf" gives "menus" and "//title.swf" gives "title.swf"; an empty path gives an empty
// name. The path must not be null, which openFile checks first.
std::string MyHostInterface::FirstComponent(const char* path)
{
    while (*path == '/') {
        ++path;
    }
    const char* end = std::strchr(path, '/');
    return end != nullptr ? std::string(path, end) : std::string(path);
}

namespace {
constexpr size_t kMaxFileNameLength = 255;
}  // namespace

zkf::Stream* MyHostInterface::openFile(const char* path, const char* /*mode*/)
{
    if (path == nullptr) {
        return nullptr;
    }
    // The endings are matched anywhere in the path and in lower case only, so "a.SWF" opens as a
    // plain file.
    if (std::strstr(path, ".swf") == nullptr && std::strstr(path, ".ttf") == nullptr) {
        auto* stream = new zkf::FileStream(path, kFrameworkRead);
        if (!stream->IsOpened()) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
    // The movie names the file by a path of its own; only its first
    // component is looked up, taken from the path itself whatever its length.
    Game* game = Game::GetInstance();
    tessel::IDevice* device = game != nullptr ? game->GetDevice() : nullptr;
    tessel::io::IFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    if (files == nullptr) {
        return nullptr;
    }
    // A name longer than any file system's names (255 bytes) names no file;
    // asked for, it would overflow the resolved path instead of failing.
    const std::string name = FirstComponent(path);
    if (name.size() > kMaxFileNameLength) {
        return nullptr;
    }
    boost::intrusive_ptr<tessel::io::IReadFile> file = files->createAndOpenFile(name.c_str());
    if (!file) {
        return nullptr;
    }
    const tessel::s32 size = file->getSize();
    // A negative size must stop here, since the casts below would turn it into a huge unsigned
    // one.
    if (size < 0) {
        return nullptr;
    }
    // An empty file still gets a one-byte buffer and becomes a stream of length 0. Failure to
    // allocate gives null, not an exception.
    auto* buffer = new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1];
    if (buffer == nullptr) {
        return nullptr;
    }
    const tessel::s32 read = file->read(buffer, static_cast<tessel::u32>(size));
    // A short read fails the whole open, so the player never gets part of a file.
    if (read != size) {
        delete[] buffer;
        return nullptr;
    }
    return new zkf::MemoryStream(buffer, static_cast<uint32_t>(size), true);
}

int MyHostInterface::print(int level, const char* text)
{
    // The class name is needed: an unqualified call would come back to this override without end.
    return HostInterface::print(level, text);
}
