#pragma once

#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"

namespace swfcore {

class Player;
struct TextStyle;

// Attributes of a tag, and CSS declarations: names to values, matched
// exactly. A tag's own name is kept under "name".
using TextAttributeMap = Hash<String, String, StringHashCaseSensitive, StringEqualBytes>;

// The name and the quoted attributes of a tag's text (between '<' and
// '>'). False for a closing tag, and when an attribute's quotes are left
// open (the pairs found before stay in the map).
bool parse_tag_attributes(TextAttributeMap& attributes, const char* tagText);

// Applies CSS declarations to a style: family, colour, size, style and
// weight, decoration, vertical alignment, paddings, float and direction.
void apply_css_declarations(Player* player, TextStyle& style, const TextAttributeMap& declarations);

// The colour value of a "#rrggbb"-style text: hexadecimal digits from the
// last character back to the second, from 0xFF000000.
uint32_t parse_hex_color(const char* text);

}  // namespace swfcore
