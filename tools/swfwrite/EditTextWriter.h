#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ShapeWriter.h"

namespace swfwrite {

// A dynamic or input text field (DefineEditText). Bounds are in twips, the
// font height, margins, indent and leading in pixels (stored as twips).
// Optional parts are written only when their flag asks for them.
struct EditTextDescription {
    int32_t bounds[4] = {0, 0, 0, 0};
    bool wordWrap = false;
    bool multiline = false;
    bool password = false;
    bool readOnly = false;
    bool autoSize = false;
    bool noSelect = false;
    bool border = false;
    bool wasStatic = false;
    bool html = false;
    bool useOutlines = false;
    int32_t fontId = -1;
    std::string fontClass;
    double fontHeight = 12.0;
    bool hasColor = false;
    ShapeColor color;
    int32_t maxLength = -1;
    bool hasLayout = false;
    uint8_t align = 0;
    double leftMargin = 0.0;
    double rightMargin = 0.0;
    double indent = 0.0;
    double leading = 0.0;
    std::string variable;
    bool hasText = false;
    std::string text;
};

// The tag body, starting with the character id.
std::vector<uint8_t> encode_edit_text(uint16_t id, const EditTextDescription& field);

}  // namespace swfwrite
