/*
 * Maps member names to small integer indices, so that callers can ask an object for a standard
 * member by number. Setup walks a fixed table and registers its entries through
 * add_standard_member_name, which stores the text permanently, appends it to the ordered name list
 * and enters it in the hash table. Lookups then read that shared state. A separate pair of
 * functions reads and writes members by property number, going through the property's name.
 */
#include "swfcore/script/StandardMembers.h"

#include <cstring>
#include <string>

#include "swfcore/core/Constants.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StringPool.h"
#include "swfcore/script/ASObject.h"

namespace swfcore {

namespace {

// One spelling and the index it stands for. Aliases are separate entries: "_x" and "x" both give
// 0, "_alpha" and "alpha" both give 6.
struct StandardName {
    const char* name;
    int32_t index;
};

// Registration order; several names share an index.
constexpr StandardName kStandardNames[] = {
    {"_x", 0},
    {"_y", 1},
    {"_xscale", 2},
    {"_yscale", 3},
    {"_currentframe", 4},
    {"_totalframes", 5},
    {"_alpha", 6},
    {"_visible", 7},
    {"_width", 8},
    {"_height", 9},
    {"_rotation", 10},
    {"_target", 11},
    {"_framesloaded", 12},
    {"_name", 13},
    {"_droptarget", 14},
    {"_url", 15},
    {"_highquality", 16},
    {"_focusrect", 17},
    {"_soundbuftime", 18},
    {"_xmouse", 19},
    {"_ymouse", 20},
    {"_parent", 21},
    {"text", 22},
    {"htmlText", 23},
    {"textWidth", 24},
    {"textHeight", 25},
    {"textColor", 26},
    {"border", 27},
    {"multiline", 28},
    {"wordWrap", 29},
    {"leading", 30},
    {"styleSheet", 55},
    {"maxChars", 56},
    {"displayAsPassword", 57},
    {"restrict", 58},
    {"numLines", 59},
    {"type", 31},
    {"backgroundColor", 32},
    {"_this", 33},
    {"this", 34},
    {"_root", 35},
    {".", 36},
    {"..", 37},
    {"_level0", 38},
    {"_global", 39},
    {"stage", 40},
    {"enabled", 41},
    {"transform", 42},
    {"matrix", 43},
    {"concatenatedMatrix", 44},
    {"colorTransform", 45},
    {"concatenatedColorTransform", 46},
    {"length", 47},
    {"prototype", 48},
    {"_z", 99},
    {"_xrotation", 101},
    {"_yrotation", 102},
    {"_zrotation", 10},
    {"_fov", 103},
    {"_cameraDistanceSort", 104},
    {"_reflectionDistance", 105},
    {"_reflectionAlpha", 106},
    {"mapScaleX", 107},
    {"mapScaleY", 108},
    {"controllerID", 109},
    {"visible", 7},
    {"graphics", 49},
    {"filters", 50},
    {"blurX", 51},
    {"blurY", 52},
    {"currentFrame", 4},
    {"totalFrames", 5},
    {"currentLabel", 53},
    {"currentLabels", 54},
    {"x", 0},
    {"y", 1},
    {"z", 99},
    {"rotationX", 101},
    {"rotationY", 102},
    {"rotationZ", 10},
    {"rotation", 10},
    {"scaleX", 2},
    {"scaleY", 3},
    {"scaleZ", 100},
    {"alpha", 6},
    {"width", 8},
    {"height", 9},
    {"name", 13},
    {"mouseX", 19},
    {"mouseY", 20},
    {"parent", 21},
    {"root", 35},
    {"numChildren", 60},
    {"mouseEnabled", 61},
    {"mouseChildren", 62},
    {"stageWidth", 63},
    {"stageHeight", 64},
    {"scaleMode", 65},
    {"align", 66},
    {"left", 67},
    {"right", 68},
    {"top", 69},
    {"bottom", 70},
    {"target", 71},
    {"currentTarget", 72},
    {"eventPhase", 73},
    {"buttonDown", 74},
    {"localX", 75},
    {"localY", 76},
    {"stageX", 77},
    {"stageY", 78},
    {"componentX", 79},
    {"componentY", 80},
    {"mapBitmap", 81},
    {"mapPoint", 82},
    {"bitmapData", 83},
    {"contentLoaderInfo", 84},
    {"content", 85},
    {"loader", 86},
    {"frame", 87},
    {"url", 15},
    {"message", 88},
    {"charCode", 89},
    {"keyCode", 90},
    {"altKey", 91},
    {"ctrlKey", 92},
    {"shiftKey", 93},
    {"mask", 94},
    {"cacheAsBitmap", 95},
    {"relatedObject", 96},
    {"focus", 97},
    {"matrix3D", 98},
};
// Catches an entry added or lost by accident; the number has to change along with the table.
static_assert(sizeof kStandardNames / sizeof kStandardNames[0] == 132);

// Standard names are looked up by their text, case-sensitively, and the
// text is hashed on every lookup.
struct StandardNameHash {
    // Hashes the characters, not the pointer, so that a lookup can use the address of any String
    // with the same text.
    int32_t operator()(const String* key) const { return key->hashCaseSensitive(); }
};

using IndexTable = Hash<const String*, int32_t, StandardNameHash, InternedEqualBytes>;

constexpr int32_t kNameCount = int32_t(sizeof kStandardNames / sizeof kStandardNames[0]);

// Adds up the names at compile time, each with its terminator, to size the text buffer exactly:
// "_x" takes 3 bytes.
constexpr size_t total_text_bytes()
{
    size_t bytes = 0;
    for (const StandardName& entry : kStandardNames) {
        bytes += std::char_traits<char>::length(entry.name) + 1;
    }
    return bytes;
}

// The names are permanent strings made once over storage of their own, so
// the tables take nothing from the unit heaps and lookups share them.
struct NameStorage {
    // Raw, aligned bytes in which make_name builds the String records, so no String is constructed
    // until its name is registered.
    alignas(String) unsigned char records[kNameCount][sizeof(String)];
    char texts[total_text_bytes()];
    // `made` and `textUsed` count the records and text bytes handed out so far; they are also the
    // positions of the next free ones.
    int32_t made = 0;
    size_t textUsed = 0;
};

// A function-local static is built on first use, so registration doesn't depend on the order in
// which globals are initialized. The name list and hash table below follow the same pattern.
NameStorage& name_storage()
{
    static NameStorage storage;
    return storage;
}

Array<const String*>& standard_names()
{
    static Array<const String*> names;
    return names;
}

IndexTable& standard_indices()
{
    static IndexTable indices;
    return indices;
}

// Takes the next record and text space from the fixed storage, which has exactly enough room for
// the table. Once either would run out, the name goes to the global string pool instead.
const String* make_name(const char* name)
{
    NameStorage& storage = name_storage();
    const int32_t length = int32_t(strlen(name));
    if (storage.made == kNameCount || storage.textUsed + size_t(length) + 1 > sizeof storage.texts) {
        // Names added beyond the built-in ones.
        return intern_global_string(String(name));
    }
    char* text = storage.texts + storage.textUsed;
    storage.textUsed += size_t(length) + 1;
    return String::makePermanent(storage.records[storage.made++], name, length, text);
}

}  // namespace

// Starts the fixed storage from the beginning, so records from an earlier round are built over.
// Tables filled by that round must be cleared first, or the list would still point at those
// records and gain its names a second time.
void init_standard_member_names()
{
    name_storage().made = 0;
    name_storage().textUsed = 0;
    standard_indices().reserve(kStandardMemberIndexCount);
    for (const StandardName& entry : kStandardNames) {
        add_standard_member_name(entry.name, entry.index);
    }
}

void clear_standard_member_names()
{
    standard_names().reserve(0);
    standard_indices().clear();
}

// Extends both the ordered list and the hash table. Extra names belong after
// init_standard_member_names, because it rewinds the storage and would reuse a record taken
// earlier. A name that can't be stored is skipped.
void add_standard_member_name(const char* name, int32_t index)
{
    const String* text = make_name(name);
    if (text == nullptr) {
        return;
    }
    standard_names().push_back(text);
    standard_indices().add(text, index);
}

// Gives -1 for a name that isn't standard. Case matters: "_x" gives 0, while "_X" isn't in the
// built-in table.
int32_t get_standard_member_index(const String& name)
{
    const auto& indices = standard_indices();
    const int32_t found = indices.find(&name);
    // `find` returns a position in the hash table, not the member index, which is the value stored
    // there.
    return found >= 0 ? indices.entryAt(found).value : -1;
}

// Lists the names in the order they were registered, aliases included, so several entries can lead
// to one index.
const Array<const String*>& get_standard_member_names()
{
    return standard_names();
}

// The result is set to undefined first, so a bad number or a null target leaves undefined and not
// an old value.
void get_property_by_number(ASValue& result, ASObject* target, int32_t number)
{
    result.setUndefined();
    // The unsigned comparison covers both ends at once: -1 turns into 4294967295 and fails it.
    if (uint32_t(number) >= uint32_t(kPropertyNameCount)) {
        log_error("error: invalid property query, property number %d\n", number);
        return;
    }
    if (target != nullptr) {
        target->getMemberByName(get_property_name(number), result);
    }
}

// The number is checked before the target, so a bad number is logged even when the target is null.
// A null target with a valid number is ignored silently.
void set_property_by_number(ASObject* target, int32_t number, const ASValue& value)
{
    if (uint32_t(number) >= uint32_t(kPropertyNameCount)) {
        log_error("error: invalid setProperty, property number %d\n", number);
        return;
    }
    if (target != nullptr) {
        target->setMemberByName(get_property_name(number), value);
    }
}

}  // namespace swfcore
