#pragma once

#include <cstdint>

namespace swfcore {

class MovieDefinition;
class Stream;

// A tag loader: called with the stream at the start of the tag body (the
// tag's end is the stream's innermost end) and the definition the tag sits in.
using tag_loader = void (*)(Stream& in, int32_t tagCode, MovieDefinition* definition);

// The process-wide table of loaders by tag code (codes are 10 bits).
void register_tag_loader(int32_t code, tag_loader loader);
tag_loader find_tag_loader(int32_t code);
// Fills the table with every loader of the player; does nothing once filled.
void register_all_tag_loaders();
void clear_tag_loaders();

// The loaders of the reader's own tags.
void end_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void skip_tag_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void later_body_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
// The frames of the font and text detail tags: an id that names no font
// (no text, for CSMTextSettings) is logged; the bodies are the font and text
// readers'.
// DefineFont, DefineFont2 and DefineFont3.
void define_font_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_font_info_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_font_align_zones_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void csm_text_settings_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_font_name_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void do_action_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void do_init_action_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void set_background_color_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void file_attributes_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void frame_label_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void scene_and_frame_label_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void debug_id_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void export_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void import_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void symbol_class_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void do_abc_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void do_abc_optimized_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void sprite_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
// Sounds: without a sound back end (get_sound_handler) a sound defines
// nothing, starting one does nothing and a stream sound is never made.
void define_sound_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void start_sound_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void sound_stream_head_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void sound_stream_block_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
// DefineShape 1 to 4 and DefineMorphShape 1 and 2.
void define_shape_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);
void define_morph_shape_loader(Stream& in, int32_t tagCode, MovieDefinition* definition);

}  // namespace swfcore
