#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <source_location>
#include <string>
#include <vector>

#include "FontWriter.h"
#include "ShapeTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/text/Font.h"
#include "zktest/SystemFont.h"

namespace swftest {

// Faces of Debian's fonts-dejavu-core; a missing one fails the test with
// the package's name.
inline std::string dejavu_sans(const std::source_location& caller = std::source_location::current())
{
    return zktest::SystemFont("DejaVuSans.ttf", caller);
}
inline std::string dejavu_sans_bold(const std::source_location& caller = std::source_location::current())
{
    return zktest::SystemFont("DejaVuSans-Bold.ttf", caller);
}

inline std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A host that maps font names and styles ("Sans", "SansB", ...) to files,
// counts what it is asked, and serves the files from memory.
class FontHost : public RecordingHost {
public:
    bool findFontFile(const swfcore::FontDescription& font, swfcore::FontFileInfo& out) override
    {
        std::string key = font.name;
        key += font.bold ? "B" : "";
        key += font.italic ? "I" : "";
        asked.push_back(key);
        const auto found = fonts.find(key);
        if (found == fonts.end()) {
            return false;
        }
        out.path = found->second.c_str();
        if (keepOpen) {
            out.loadIntoMemory = false;
        }
        return true;
    }
    // Maps a key to a file on disk, read into the served files.
    void mapFile(const std::string& key, const std::string& path)
    {
        fonts[key] = path;
        files[path] = file_bytes(path);
    }

    std::map<std::string, std::string> fonts;
    std::vector<std::string> asked;
    bool keepOpen = false;
};

// A font read from a tag body of our writer (after its id), as the loader
// would.
inline swfcore::StrongRef<swfcore::Font> read_font(uint16_t code, const std::vector<uint8_t>& body,
                                                   int32_t* endPosition = nullptr)
{
    ShapeTagReader reader(code, body);
    reader.stream->readU16();
    auto font = make_object<swfcore::Font>(static_cast<swfcore::Player*>(nullptr), 1);
    font->read(*reader.stream, code, nullptr);
    if (endPosition != nullptr) {
        *endPosition = reader.stream->getPosition();
    }
    return font;
}

inline std::vector<uint16_t> codes_of(const std::u16string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

}  // namespace swftest
