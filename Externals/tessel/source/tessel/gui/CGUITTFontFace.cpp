#include "tessel/gui/CGUITTFontFace.h"

#include <fstream>
#include <iterator>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"

namespace tessel::gui {

CGUITTFontFace::CGUITTFontFace() = default;

CGUITTFontFace::CGUITTFontFace(io::IReadFile* file)
{
    load(file);
}

bool CGUITTFontFace::load(io::IReadFile* file)
{
    if (m_face != nullptr) {
        return false;
    }
    if (file == nullptr || file->getSize() <= 0) {
        os::Printer::log("tessel::gui::CGUITTFontFace", "no font file", ELL_ERROR);
        return false;
    }
    m_data.resize(static_cast<size_t>(file->getSize()));
    file->seek(0);
    if (file->read(m_data.data(), static_cast<u32>(m_data.size())) != file->getSize()) {
        os::Printer::log(file->getFileName(), "font file could not be read whole", ELL_ERROR);
        m_data.clear();
        return false;
    }
    return open(file->getFileName());
}

bool CGUITTFontFace::load(const char* fileName)
{
    if (m_face != nullptr) {
        return false;
    }
    std::ifstream in(fileName != nullptr ? fileName : "", std::ios::binary);
    if (!in) {
        os::Printer::log(fileName != nullptr ? fileName : "", "font file could not be opened", ELL_ERROR);
        return false;
    }
    m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || m_data.empty()) {
        os::Printer::log(fileName, "font file could not be read whole", ELL_ERROR);
        m_data.clear();
        return false;
    }
    return open(fileName);
}

bool CGUITTFontFace::open(const char* name)
{
    FT_Library library = static_cast<FT_Library>(m_library);
    if (library == nullptr && FT_Init_FreeType(&library) != 0) {
        os::Printer::log("tessel::gui::CGUITTFontFace", "FreeType could not start", ELL_ERROR);
        return false;
    }
    m_library = library;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, m_data.data(), static_cast<FT_Long>(m_data.size()), 0, &face) != 0) {
        os::Printer::log(name, "not a TrueType face", ELL_ERROR);
        return false;
    }
    m_face = face;
    return true;
}

CGUITTFontFace::~CGUITTFontFace()
{
    if (m_face != nullptr) {
        FT_Done_Face(static_cast<FT_Face>(m_face));
    }
    if (m_library != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
    }
}

}  // namespace tessel::gui
