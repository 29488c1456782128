#pragma once

#include "swfcore/core/StrongRef.h"
#include "swfcore/swf/MovieDefImpl.h"

namespace swfcore {

class FileStream;
class Player;

// The one way a movie file is read: opens `path` through the host, fills the
// tag table and reads the definition. Null, with a logged message, without a
// host, for a file that cannot be opened, and for a path that is being read
// already (a movie importing itself, directly or through others). A bad file
// still gives a definition holding what could be read.
StrongRef<MovieDefImpl> read_movie(Player* player, const char* path);

// The same from a stream already open on `path`, which the caller closes.
StrongRef<MovieDefImpl> read_movie_from(Player* player, const char* path, FileStream& file);

// True while `path` is being read (letter case ignored).
bool is_movie_being_read(const char* path);

}  // namespace swfcore
