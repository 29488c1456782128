#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::gui {

// One TrueType face, read whole from an engine file and kept in memory for
// FreeType, which reads the face's tables on demand. Fonts of any pixel size
// are made over it (CGUITTFont). Main thread only.
class CGUITTFontFace : public IReferenceCounted {
public:
    // An empty face; load gives it its data.
    CGUITTFontFace();
    // Reads `file` from its start; a file that is missing, short or no
    // TrueType face leaves the face invalid (reported through the log).
    explicit CGUITTFontFace(io::IReadFile* file);
    ~CGUITTFontFace() override;

    // Reads the whole face from `file` (from its start) or from the file of
    // that path; false, reported through the log, when it is missing, short
    // or no TrueType face. An already loaded face stays as it is: false.
    bool load(io::IReadFile* file);
    bool load(const char* fileName);

    CGUITTFontFace(const CGUITTFontFace&) = delete;
    CGUITTFontFace& operator=(const CGUITTFontFace&) = delete;

    bool isValid() const { return m_face != nullptr; }
    // The FreeType face (an FT_Face), null when invalid.
    void* getFace() const { return m_face; }

private:
    // Starts FreeType over m_data.
    bool open(const char* name);

    void* m_library = nullptr;
    void* m_face = nullptr;
    // FreeType reads the face from this memory for the face's whole life.
    std::vector<u8> m_data;
};

}  // namespace tessel::gui
