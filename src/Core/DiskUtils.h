#pragma once

#include <climits>
#include <cstddef>

// Whole-file I/O of the save images: each is built or parsed in memory and
// moved to or from the disk in one piece.
namespace DiskUtils {

// Where a name is looked for: the player's saves live in the framework's home
// directory, the files that come with the game in its data directory. Without
// a file system (or a directory for the location) names are relative to the
// working directory.
constexpr int kLocationGameFiles = 0;
constexpr int kLocationSaves = 1;

// The size of a path buffer of ResolvePath.
constexpr size_t kMaxPath = PATH_MAX;

// Writes the path of save-file `name` into `out` (kMaxPath bytes): a plain
// file name loses a leading slash, a name with a directory part is kept
// whole; then the location's directory is put in front. `flag` is unused.
// False (and `out` empty) for a null name or a path that does not fit.
bool ResolvePath(const char* name, char* out, int location, int flag);

// Replaces `name` with `size` bytes of `data` (none for 0) so that a failure
// at any point leaves the previous file as it was: the bytes go to
// "<name>.tmp", which is flushed to the disk and renamed over `name`. False
// when any step failed.
bool WriteFile(const char* name, const void* data, size_t size, int location, int flag);
// Leaves `name` existing and empty, which the loaders take for no save.
bool ClearFile(const char* name, int location, int flag);
// The whole file in a block of the tracked heap (TrackedFree frees it) and its
// length in `size`; an empty file gives a block and 0. A missing or unreadable
// file, or one read short, gives null and 0.
char* ReadFile(const char* name, size_t* size, int location, int flag);

// Tests see which files the game reads: `observer` is called with the name
// and location of every ReadFile before the file is opened. Null (the
// default) calls nothing.
using ReadObserver = void (*)(const char* name, int location, void* user);
void SetReadObserver(ReadObserver observer, void* user);

}  // namespace DiskUtils
