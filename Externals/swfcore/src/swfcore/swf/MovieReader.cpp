/*
 * Creates a movie definition from a path or an open file and runs its reader, while a small stack
 * of paths guards against imports that lead back to a movie still being read. The path version
 * opens and closes the file around the other one, which does the allocation and the pushing and
 * popping. The stack is static and has no lock, so the guard assumes one reading thread.
 */
#include "swfcore/swf/MovieReader.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/CString.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/swf/TagLoaders.h"

namespace swfcore {

namespace {

// The paths being read, innermost last: imports nest, and an import of one
// of them would recurse without end. Fixed storage, so that reading
// allocates nothing that outlives it.
constexpr int32_t kMaxImportDepth = 16;
// The pointers are borrowed: a path has to stay valid until its movie has been read.
const char* sPathsBeingRead[kMaxImportDepth];
int32_t sReadDepth = 0;

}  // namespace

bool is_movie_being_read(const char* path)
{
    // Letter case is ignored, so "Menu.swf" and "menu.swf" count as the same movie.
    for (int32_t i = 0; i < sReadDepth; ++i) {
        if (string_compare_nocase(sPathsBeingRead[i], path) == 0) {
            return true;
        }
    }
    return false;
}

StrongRef<MovieDefImpl> read_movie(Player* player, const char* path)
{
    if (get_host_interface() == nullptr) {
        log_error("error: no host interface; can't create movie,\n");
        return nullptr;
    }
    // Checked before the file is opened. The other function repeats the test because it can be
    // called directly.
    if (is_movie_being_read(path) || sReadDepth == kMaxImportDepth) {
        log_error("can't import movie from url %s\n", path);
        return nullptr;
    }
    FileStream file;
    if (!file.open(path, "rb")) {
        log_error("failed to open '%s'; can't create movie.\n", path);
        return nullptr;
    }
    StrongRef<MovieDefImpl> movie = read_movie_from(player, path, file);
    file.close();
    return movie;
}

StrongRef<MovieDefImpl> read_movie_from(Player* player, const char* path, FileStream& file)
{
    if (is_movie_being_read(path) || sReadDepth == kMaxImportDepth) {
        log_error("can't import movie from url %s\n", path);
        return nullptr;
    }
    register_all_tag_loaders();
    void* memory = swf_new(sizeof(MovieDefImpl));
    if (memory == nullptr) {
        return nullptr;
    }
    StrongRef<MovieDefImpl> movie(new (memory) MovieDefImpl(player, 0, 0, path));
    sPathsBeingRead[sReadDepth++] = path;
    // A bad header is only logged, so the caller may receive a movie without frames instead of
    // null. The push before and the pop after must stay paired, or later reads would be refused.
    movie->read(&file);
    --sReadDepth;
    return movie;
}

}  // namespace swfcore
