#pragma once

#include <cstdint>

namespace swfcore {

class HostInterface;
class LibraryContext;
class Player;
struct InitParams;

// The player's start and end. Initialisation opens the unit heaps before
// anything of the player allocates, installs the host, makes the debugger
// module, the process's render handler over the engine's driver (when the
// parameters name one), the name tables and the library context; shutdown
// undoes them in the reverse order of their dependencies and closes the
// heaps last, after every player object is gone (their leak warnings still
// reach the host), and then forgets the host. A second initialisation
// without shutdown is ignored.
void init_library(const InitParams& params);
// The same with only a host: no driver, so no render handler.
void init_library(HostInterface* host);
void shutdown_library();

// The host installed by init_library, or null.
HostInterface* get_host_interface();
// The context init_library made, or null.
LibraryContext* get_library_context();
// The context of `player` when it has one, else the library's.
LibraryContext* get_library_context(const Player* player);
// Empties every edit text field of every player of `context` (null: the
// library's) and the glyph tables of its caches, after a language or font
// change.
void reset_text_caches(LibraryContext* context);
// Unlocks (and so uploads) the glyph textures that glyphs were written to
// since the last flush; the render handler's flush calls it first.
void upload_glyph_caches(LibraryContext* context);

// The two process-wide switches of shape tessellation.
void set_fringe_flag(bool on);
bool get_fringe_flag();
void set_outline_flag(bool on);
bool get_outline_flag();
// Non-zero: shapes are flattened at 0.8 times the curve tolerance their
// display scale asks for, for smoother curves on large screens.
void set_tesselation_flag(int32_t flag);
int32_t get_tesselation_flag();
// The factor the flag applies to every curve tolerance.
float tesselation_tolerance_scale();

}  // namespace swfcore
