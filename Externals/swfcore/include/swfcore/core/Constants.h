#pragma once

#include <cstdint>

namespace swfcore {

class String;

// The process-wide constant objects of the player, built before the game
// starts (in this order) and destroyed at exit.

// The texts behind the ActionScript 2 property numbers 0 to 21 ("_x" ...
// "_ymouse"); ordinary strings, interned by whoever stores them as names.
inline constexpr int32_t kPropertyNameCount = 22;
// The empty string for an index outside the table.
const String& get_property_name(int32_t index);

// Permanent names: the one every display object starts with (empty), the
// instance name of an ActionScript 3 movie's root ("root1"), the Stage's
// ("stage") and that of objects placed without a name (empty).
const String& get_default_instance_name();
const String& get_as3_root_name();
const String& get_stage_name();
const String& get_placement_name();

// The HTML entities text fields replace; the table ends with an empty name.
struct HtmlEntity {
    const wchar_t* name;
    wchar_t replacement;
};
inline constexpr HtmlEntity kHtmlEntities[] = {
    {L"&nbsp;", L' '}, {L"&amp;", L'&'}, {L"&gt;", L'>'}, {L"&lt;", L'<'}, {L"", L'\0'},
};

// The TextFormat attribute names 0 to 12 ("font" ... "leading").
inline constexpr int32_t kTextFormatNameCount = 13;
const String& get_text_format_name(int32_t index);

// The random generator is seeded with this as the constants are built.
inline constexpr uint32_t kRandomSeed = 987654321u;

}  // namespace swfcore
