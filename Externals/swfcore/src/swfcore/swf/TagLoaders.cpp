/*
 * Maps tag codes to loader functions through one table and holds the loaders for fonts, actions,
 * labels, exports, imports, bytecode and sprites. The table must be filled before find_tag_loader
 * can return anything but null. A loader reads the tag's body from the stream and stores what it
 * makes in the definition it is handed, which may be a movie or a sprite. Loaders can run nested:
 * sprite_loader starts another tag loop for the sprite's own tags, and import_loader reads a whole
 * other movie. Tags that add detail to a font or text look it up by id, so its defining tag has to
 * come first.
 */
#include "swfcore/swf/TagLoaders.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/VideoStreamDef.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/swf/ActionExecuteTag.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/BitmapLoaders.h"
#include "swfcore/swf/ButtonCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"
#include "swfcore/swf/PlaceObjectTag.h"
#include "swfcore/swf/RemoveObjectTag.h"
#include "swfcore/swf/SetBackgroundColorTag.h"
#include "swfcore/swf/SpriteDefinition.h"
#include "swfcore/text/EditTextCharacterDef.h"
#include "swfcore/text/Font.h"
#include "swfcore/text/TextCharacterDef.h"

namespace swfcore {

namespace {

// Tag codes are 10 bits; 300 is one of our own, beyond them only on paper.
constexpr int32_t kTagTableSize = 1024;
// Indexed directly by tag code; a null entry means the code has no loader.
tag_loader sLoaders[kTagTableSize] = {};
// A single register_tag_loader call sets this, and register_all_tag_loaders then does nothing
// until clear_tag_loaders runs. To replace one loader, register them all first and then register
// the replacement.
bool sLoadersFilled = false;

// Sprites inside sprites inside sprites: each level costs a few bytes of
// file and a native stack frame, so a hostile file could nest them deeper
// than the stack holds.
constexpr int32_t kMaxSpriteNesting = 32;
// Counts the sprite reads now in progress. It is shared by all movies, so a movie imported from
// within a sprite starts from the depth already reached.
int32_t sSpriteNesting = 0;

constexpr uint32_t kAS3Attribute = 0x08;
constexpr int32_t kTagImportAssets2 = 71;
constexpr int32_t kTagDoAbcOptimized = 300;

template <class T, class... Args>
StrongRef<T> make_definition(Args&&... args)
{
    // The null test comes before construction, so callers get an empty reference when memory runs
    // out. The cast in the constructor call forwards the arguments as std::forward would.
    void* memory = swf_new(sizeof(T));
    return memory != nullptr ? StrongRef<T>(new (memory) T(static_cast<Args&&>(args)...)) : StrongRef<T>();
}

bool inside_tag(Stream& in)
{
    // Loops driven by a count from the file test this before each entry. A count of 65535 in a tag
    // that holds two entries therefore ends after the second, when the position reaches the tag
    // end.
    return in.getPosition() < in.getTagEndPosition();
}

// Every registered code, with its loader: generated from this one table.
#define SWFCORE_TAG_LOADERS(X)            \
    X(0, end_loader)                      \
    X(2, define_shape_loader)             \
    X(4, place_object_loader)             \
    X(5, remove_object_loader)            \
    X(6, define_bits_jpeg_loader)         \
    X(7, button_character_loader)         \
    X(8, skip_tag_loader)                 \
    X(9, set_background_color_loader)     \
    X(10, define_font_loader)             \
    X(11, define_text_loader)             \
    X(12, do_action_loader)               \
    X(13, define_font_info_loader)        \
    X(14, define_sound_loader)            \
    X(15, start_sound_loader)             \
    X(17, button_sound_loader)            \
    X(18, sound_stream_head_loader)       \
    X(19, sound_stream_block_loader)      \
    X(20, define_bits_lossless_loader)    \
    X(21, define_bits_jpeg_loader)        \
    X(22, define_shape_loader)            \
    X(24, end_loader)                     \
    X(26, place_object_loader)            \
    X(28, remove_object_loader)           \
    X(32, define_shape_loader)            \
    X(33, define_text_loader)             \
    X(34, button_character_loader)        \
    X(35, define_bits_jpeg3_loader)       \
    X(36, define_bits_lossless_loader)    \
    X(37, define_edit_text_loader)        \
    X(39, sprite_loader)                  \
    X(43, frame_label_loader)             \
    X(45, sound_stream_head_loader)       \
    X(46, define_morph_shape_loader)      \
    X(48, define_font_loader)             \
    X(56, export_loader)                  \
    X(57, import_loader)                  \
    X(58, skip_tag_loader)                \
    X(59, do_init_action_loader)          \
    X(60, video_stream_loader)            \
    X(61, video_frame_loader)             \
    X(62, define_font_info_loader)        \
    X(63, debug_id_loader)                \
    X(64, skip_tag_loader)                \
    X(66, skip_tag_loader)                \
    X(69, file_attributes_loader)         \
    X(70, place_object_loader)            \
    X(71, import_loader)                  \
    X(73, define_font_align_zones_loader) \
    X(74, csm_text_settings_loader)       \
    X(75, define_font_loader)             \
    X(76, symbol_class_loader)            \
    X(77, skip_tag_loader)                \
    X(82, do_abc_loader)                  \
    X(83, define_shape_loader)            \
    X(84, define_morph_shape_loader)      \
    X(86, scene_and_frame_label_loader)   \
    X(88, define_font_name_loader)        \
    X(200, define_native_loader)          \
    X(300, do_abc_optimized_loader)

}  // namespace

void register_tag_loader(int32_t code, tag_loader loader)
{
    // A code outside 0 to 1023 is ignored and leaves the filled flag as it was.
    if (code < 0 || code >= kTagTableSize) {
        return;
    }
    sLoaders[code] = loader;
    sLoadersFilled = true;
}

tag_loader find_tag_loader(int32_t code)
{
    // The range test comes before the indexing, so 1024 or a negative code gives null rather than
    // a read outside the table.
    return code >= 0 && code < kTagTableSize ? sLoaders[code] : nullptr;
}

void register_all_tag_loaders()
{
    if (sLoadersFilled) {
        return;
    }
// Expands each row of the list into one call: X(9, set_background_color_loader) becomes
// register_tag_loader(9, set_background_color_loader).
#define SWFCORE_REGISTER_LOADER(code, loader) register_tag_loader(code, loader);
    SWFCORE_TAG_LOADERS(SWFCORE_REGISTER_LOADER)
#undef SWFCORE_REGISTER_LOADER
}

void clear_tag_loaders()
{
    for (tag_loader& loader : sLoaders) {
        loader = nullptr;
    }
    // Must be reset along with the entries, or register_all_tag_loaders would refuse to fill the
    // emptied table again.
    sLoadersFilled = false;
}

void end_loader(Stream&, int32_t, MovieDefinition*) {}

void skip_tag_loader(Stream&, int32_t, MovieDefinition*)
{
    // The reader lands on the tag end whatever is read here.
}

void later_body_loader(Stream&, int32_t, MovieDefinition*)
{
    // Place, remove and font-detail tags: their bodies are read by the
    // display list and text readers.
}

namespace {

Font* font_of(MovieDefinition* definition, int32_t id)
{
    CharacterDef* found = definition->getFont(id);
    // The class id is checked before the cast, so an id that belongs to something other than a
    // font counts as not found.
    return found != nullptr && found->is(Font::kFontId) ? static_cast<Font*>(found) : nullptr;
}

}  // namespace

void define_font_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    StrongRef<Font> font = make_definition<Font>(definition->getPlayer(), id);
    if (!font) {
        return;
    }
    font->read(in, tagCode, definition);
    // The font is added once its own data has been read. Later font tags find it through this id.
    definition->addFont(id, font.get());
}

void define_font_info_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    Font* font = font_of(definition, id);
    if (font == nullptr) {
        log_message("define_font_info_loader: can't find font w/ id %d\n", id);
        return;
    }
    // Adds to the font already registered, so there is nothing to add to the definition here.
    font->readInfo(in, tagCode);
}

void define_font_align_zones_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    Font* font = font_of(definition, id);
    if (font == nullptr) {
        log_message("define_font_alignzones: can't find font w/ id %d\n", id);
        return;
    }
    font->readAlignZones(in, tagCode);
}

void csm_text_settings_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    CharacterDef* text = definition->getCharacterDef(id);
    if (text == nullptr) {
        // The same words as the align-zones loader: texts and fonts share them.
        log_message("define_font_alignzones: can't find font w/ id %d\n", id);
        return;
    }
    text->readCSMTextSettings(in);
}

void define_font_name_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    Font* font = font_of(definition, id);
    // An unknown font leaves nothing to name; the copyright is not kept.
    if (font == nullptr) {
        return;
    }
    String name;
    in.readString(name);
    font->setName(name);
    // Naming the font also clears both style flags, whatever an earlier tag had set.
    font->setBold(false);
    font->setItalic(false);
}

void do_action_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    auto* tag = make_execute_tag<ActionExecuteTag>(tagCode);
    if (tag == nullptr) {
        return;
    }
    tag->getTag().read(in);
    // The definition takes the tag over from here; the loader keeps no pointer to it.
    definition->addExecuteTag(tag);
}

void do_init_action_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    auto* tag = make_execute_tag<ActionExecuteTag>(tagCode);
    if (tag == nullptr) {
        return;
    }
    // readInit also returns the sprite id found in the body, and the actions are filed under that
    // id. If the definition is itself a sprite, addInitAction logs an error and destroys the tag.
    const int32_t spriteId = tag->getTag().readInit(in);
    definition->addInitAction(spriteId, tag);
}

void set_background_color_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    RGBA color;
    color.readRGB(in);
    definition->addExecuteTag(make_execute_tag<SetBackgroundColorTag>(color));
}

void file_attributes_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    // One byte of flags is enough here. A value of 0x09, for example, has bit 0x08 set and
    // switches the player to bytecode scripts, while 0x01 leaves the player as it is.
    const uint32_t flags = in.readU8();
    definition->setFileAttributes(flags);
    // Once a movie says its scripts are bytecode, the player stays so.
    if ((flags & kAS3Attribute) != 0 && definition->getPlayer() != nullptr) {
        definition->getPlayer()->setAS3(true);
    }
}

void frame_label_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    String name;
    in.readString(name);
    // In a sprite this reaches the override that reports a label already in use.
    definition->addFrameName(name.c_str());
}

void scene_and_frame_label_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    // The counts are not trusted: both loops end with the tag.
    String name;
    const uint32_t scenes = in.readVarU32();
    for (uint32_t i = 0; i < scenes && inside_tag(in); ++i) {
        // Scene entries are an offset and a name, and the label entries after them a frame and a
        // name. Both numbers have variable length, so an entry can't be skipped without reading
        // it.
        const uint32_t offset = in.readVarU32();
        in.readString(name);
        definition->addScene(int32_t(offset), name.c_str());
    }
    const uint32_t labels = in.readVarU32();
    for (uint32_t i = 0; i < labels && inside_tag(in); ++i) {
        const uint32_t frame = in.readVarU32();
        in.readString(name);
        definition->addFrameLabelData(int32_t(frame), name.c_str());
    }
}

void debug_id_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    // Only a full movie takes a debug id; for any other definition the body is left unread.
    if (!definition->is(CharacterDef::kMovieDefinitionId)) {
        return;
    }
    uint8_t id[16] = {};
    in.readBytes(id, sizeof id);
    definition->setDebugId(id);
}

void export_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t count = in.readU16();
    String name;
    for (int32_t i = 0; i < count && inside_tag(in); ++i) {
        const int32_t id = in.readU16();
        in.readString(name);
        // The kinds are tried in a fixed order: font, character, bitmap, sound. The first match is
        // the one exported, so an id known both as a font and as a bitmap exports the font.
        CharacterDef* resource = definition->getFont(id);
        if (resource == nullptr) {
            resource = definition->getCharacterDef(id);
        }
        if (resource == nullptr) {
            if (CharacterDef* bitmap = definition->getBitmapCharacter(id)) {
                definition->exportResource(name.c_str(), id, bitmap);
                // Only bitmaps are offered to the host under their export name, which is why this
                // branch finishes the entry itself instead of falling through to the shared export
                // below.
                attachHostTexture(name.c_str(), static_cast<BitmapCharacterDef*>(bitmap), definition);
                continue;
            }
            resource = definition->getSoundSample(id);
        }
        if (resource == nullptr) {
            log_message("export error: don't know how to export resource '%s'\n", name.c_str());
            continue;
        }
        definition->exportResource(name.c_str(), id, resource);
    }
}

void import_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    String url;
    in.readString(url);
    // Only this newer form of the tag has two more bytes between the url and the count. They must
    // be consumed, or the count would be read from the wrong place.
    if (tagCode == kTagImportAssets2) {
        in.readU8();
        in.readU8();
    }
    const int32_t count = in.readU16();
    Player* player = definition->getPlayer();
    StrongRef<MovieDefImpl> source;
    // Breaks import cycles. If A imports B and B imports A, A is still being read when B asks for
    // it, so source stays empty and the import ends in the error below instead of recursing.
    if (!is_movie_being_read(url.c_str())) {
        source = read_movie(player, url.c_str());
        // The second attempt puts the working directory in front of the url with no separator
        // added: "ui/" and "lib.swf" give "ui/lib.swf", but "ui" would give "uilib.swf".
        if ((source.get() == nullptr || !source->hasHeader()) && player != nullptr &&
            player->getWorkingDirectory().length() > 0) {
            String path = player->getWorkingDirectory();
            path.append(url.c_str());
            if (!is_movie_being_read(path.c_str())) {
                source = read_movie(player, path.c_str());
            }
        }
    }
    if (source.get() == nullptr || !source->hasHeader()) {
        log_error("can't import movie from url %s\n", url.c_str());
        return;
    }
    // A count of zero imports everything: each export of the source is added under its own name
    // and id.
    if (count == 0) {
        source->forEachExport([&](const String* name, int32_t id, CharacterDef*) {
            definition->addImport(source.get(), name->c_str(), id);
        });
        return;
    }
    String name;
    for (int32_t i = 0; i < count && inside_tag(in); ++i) {
        const int32_t id = in.readU16();
        in.readString(name);
        // The id is the one this movie will use for the import; the name picks the resource in the
        // source.
        definition->addImport(source.get(), name.c_str(), id);
    }
}

void symbol_class_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t count = in.readU16();
    String name;
    for (int32_t i = 0; i < count && inside_tag(in); ++i) {
        const int32_t id = in.readU16();
        in.readString(name);
        definition->registerSymbolClass(name.c_str(), id);
        // A bitmap bound to a class is also offered to the host under the class name, as
        // export_loader does with export names.
        if (CharacterDef* bitmap = definition->getBitmapCharacter(id)) {
            attachHostTexture(name.c_str(), static_cast<BitmapCharacterDef*>(bitmap), definition);
        }
    }
}

void do_abc_loader(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    // The four bytes before the name are read only to get past them.
    in.readU32();
    String name;
    in.readString(name);
    Player* player = definition->getPlayer();
    if (player == nullptr) {
        return;
    }
    StrongRef<abc_def> abc = make_definition<abc_def>(player, name.c_str());
    if (abc.get() == nullptr) {
        return;
    }
    // The two bytecode tags share everything but this call. Code 300 comes in through
    // do_abc_optimized_loader, which passes the constant on.
    const bool ok = tagCode == kTagDoAbcOptimized ? abc->readOptimized(in) : abc->read(in);
    // Bytecode that fails to read is not handed to the definition; the local reference lets go of
    // it on return.
    if (ok) {
        definition->setABC(name.c_str(), abc.get());
    }
}

void do_abc_optimized_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    do_abc_loader(in, kTagDoAbcOptimized, definition);
}

void sprite_loader(Stream& in, int32_t, MovieDefinition* definition)
{
    const int32_t id = in.readU16();
    // With 32 sprites open, one more inside them is refused. Only its id has been read, and the
    // enclosing sprites carry on with their next tags.
    if (sSpriteNesting >= kMaxSpriteNesting) {
        log_error("error: sprite %d is nested deeper than %d sprites; skipped\n", id, kMaxSpriteNesting);
        return;
    }
    // The enclosing definition becomes the owner, so tags inside the sprite can look up characters
    // defined outside it.
    StrongRef<SpriteDefinition> sprite = make_definition<SpriteDefinition>(definition->getPlayer(), definition);
    if (sprite.get() == nullptr) {
        return;
    }
    // The constructor gives its base class an id of 0, so the real one is set here.
    sprite->setId(id);
    // The count must surround the read, because read comes back to this function for a sprite
    // inside this one. The early returns above come before the increment, which keeps the two
    // steps paired.
    ++sSpriteNesting;
    sprite->read(in);
    --sSpriteNesting;
    // When the definition is itself a sprite, this call only logs an error and the nested sprite
    // is not registered.
    definition->addCharacter(id, sprite.get());
}

}  // namespace swfcore
