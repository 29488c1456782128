/*
 * Opens a font face from a path or a file object and holds it together with the FreeType library
 * it depends on. The library is shared by the whole process and counted: constructing a face
 * object takes a reference, destroying it gives that back. An object loads one face in its life.
 * Fonts of several sizes can share it, so the size has to be chosen through usePixelSize before
 * glyphs are loaded.
 */
#include "tessel/gui/CGUITTFontFace.h"

#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tessel/io/IReadFile.h"

namespace tessel::gui {

namespace {

// The process's one FreeType library, started by the first face and shut
// down with the last one.
struct SFreeTypeLibrary {
    FT_Library library = nullptr;
    bool initialized = false;
    u32 holders = 0;
};

// Guards the pointer and the count, so two threads creating their first face cannot both start
// FreeType.
std::mutex gLibraryMutex;
SFreeTypeLibrary* gLibrary = nullptr;

// A reference to the library, made when there is none; false when FreeType
// cannot start (no library object is left then).
bool acquireLibrary()
{
    const std::lock_guard<std::mutex> lock(gLibraryMutex);
    if (gLibrary == nullptr) {
        auto* made = new SFreeTypeLibrary;
        made->initialized = FT_Init_FreeType(&made->library) == 0;
        if (!made->initialized) {
            delete made;
            return false;
        }
        gLibrary = made;
    }
    ++gLibrary->holders;
    return true;
}

void releaseLibrary()
{
    const std::lock_guard<std::mutex> lock(gLibraryMutex);
    // With two holders the count goes from 2 to 1 and the library stays; the next release reaches
    // 0 and shuts it down.
    if (gLibrary == nullptr || --gLibrary->holders != 0) {
        return;
    }
    FT_Done_FreeType(gLibrary->library);
    delete gLibrary;
    gLibrary = nullptr;
}

FT_Library currentLibrary()
{
    const std::lock_guard<std::mutex> lock(gLibraryMutex);
    return gLibrary != nullptr ? gLibrary->library : nullptr;
}

}  // namespace

// Remembers whether the reference was obtained, so the destructor gives back just what was taken.
CGUITTFontFace::CGUITTFontFace() : m_holdsLibrary(acquireLibrary()) {}

CGUITTFontFace::CGUITTFontFace(io::IReadFile* file) : CGUITTFontFace()
{
    load(file);
}

CGUITTFontFace::~CGUITTFontFace()
{
    // The face goes before the library reference, since shutting FreeType down destroys its faces
    // too. m_data is destroyed after this body, so the font bytes outlive the face.
    if (m_face != nullptr) {
        FT_Done_Face(static_cast<FT_Face>(m_face));
    }
    if (m_holdsLibrary) {
        releaseLibrary();
    }
}

// Skips the FreeType call when the face still has the wanted size. The remembered values are
// compared with the face's live metrics, because whoever gets the face from getFace could have set
// another size.
void CGUITTFontFace::usePixelSize(u32 pixelSize)
{
    const auto face = static_cast<FT_Face>(m_face);
    if (face == nullptr) {
        return;
    }
    const FT_Size size = face->size;
    if (m_setSize.pixelSize == pixelSize && pixelSize != 0 && size != nullptr && m_setSize.sizeObject == size &&
        m_setSize.xPpem == size->metrics.x_ppem && m_setSize.yPpem == size->metrics.y_ppem &&
        m_setSize.xScale == size->metrics.x_scale && m_setSize.yScale == size->metrics.y_scale) {
        return;
    }
    // Reset first, so that after a failure nothing matches and the next call sets the size again.
    m_setSize = SSetSize{};
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0 && face->size != nullptr) {
        const FT_Size_Metrics& metrics = face->size->metrics;
        m_setSize = SSetSize{pixelSize, face->size, metrics.x_ppem, metrics.y_ppem, metrics.x_scale, metrics.y_scale};
    }
}

void* CGUITTFontFace::getLibrary() const
{
    return m_holdsLibrary ? currentLibrary() : nullptr;
}

bool CGUITTFontFace::load(const char* fileName)
{
    FT_Library library = static_cast<FT_Library>(getLibrary());
    if (m_face != nullptr || library == nullptr || fileName == nullptr) {
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, fileName, 0, &face) != 0) {
        return false;
    }
    m_face = face;
    return true;
}

bool CGUITTFontFace::load(io::IReadFile* file)
{
    FT_Library library = static_cast<FT_Library>(getLibrary());
    if (m_face != nullptr || library == nullptr || file == nullptr || file->getSize() <= 0) {
        return false;
    }
    std::vector<u8> data(static_cast<size_t>(file->getSize()));
    // A short read counts as failure, so FreeType does not see a partly filled buffer.
    if (!file->seek(0) || file->read(data.data(), static_cast<u32>(data.size())) != file->getSize()) {
        return false;
    }
    FT_Face face = nullptr;
    // FreeType does not copy the bytes, so they must live as long as the face; that is why m_data
    // keeps them.
    if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0) {
        return false;
    }
    // The vector's buffer moves with it: FreeType's pointer stays good.
    m_data = std::move(data);
    m_face = face;
    return true;
}

}  // namespace tessel::gui
