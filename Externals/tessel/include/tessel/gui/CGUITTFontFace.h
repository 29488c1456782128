#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::gui {

// One TrueType (or other FreeType-readable) face; fonts of any pixel size
// are made over it (CGUITTFont). Every live face holds the one process-wide
// FreeType library, which the first face starts and the last one shuts
// down. Main thread only.
class CGUITTFontFace : public IReferenceCounted {
public:
    // An empty face; load gives it its data.
    CGUITTFontFace();
    // The face of `file` (see load); a file that is missing or no face
    // leaves the face invalid.
    explicit CGUITTFontFace(io::IReadFile* file);
    ~CGUITTFontFace() override;

    // FreeType opens the file of that path itself, past the engine's file
    // system: a face inside an archive goes through the read-file form.
    bool load(const char* fileName);
    // Reads `file` whole from its start into the face's own memory, which
    // FreeType reads the face's tables from for the face's whole life.
    // Both forms answer false for a face already loaded, without FreeType,
    // or when FreeType reads no face.
    bool load(io::IReadFile* file);

    CGUITTFontFace(const CGUITTFontFace&) = delete;
    CGUITTFontFace& operator=(const CGUITTFontFace&) = delete;

    bool isValid() const { return m_face != nullptr; }
    // The FreeType face (an FT_Face), null until loaded.
    void* getFace() const { return m_face; }
    // The FreeType library (an FT_Library) the face was made with, null
    // when FreeType could not start.
    void* getLibrary() const;
    // Sets the face's pixel size (FT_Set_Pixel_Sizes) for the next glyph
    // loads, unless the size FreeType holds is still the one set here last:
    // fonts of several sizes share a face, and setting the size again for
    // every glyph costs. FreeType's own size object and metrics are checked,
    // so a size set past this call (through getFace) is noticed.
    void usePixelSize(u32 pixelSize);

private:
    // What usePixelSize set last (size 0: nothing) and the size FreeType
    // held just after.
    struct SSetSize {
        u32 pixelSize = 0;
        const void* sizeObject = nullptr;
        u32 xPpem = 0;
        u32 yPpem = 0;
        long xScale = 0;
        long yScale = 0;
    };
    SSetSize m_setSize;
    bool m_holdsLibrary = false;
    void* m_face = nullptr;
    std::vector<u8> m_data;
};

}  // namespace tessel::gui
