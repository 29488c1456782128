#pragma once

#include <string>

namespace swfcore {
class MovieDefImpl;
class Stream;
}  // namespace swfcore

namespace swfwrite {

// The text swf-dump prints for a movie: the header, every tag with its
// code, name, length and header form (sprites' tags indented under them),
// then what the reader made of it: dictionary, playlists, labels, exports,
// imports and symbol classes. Nothing in it says whether the file was
// compressed, so a movie and its compressed twin dump alike.
//
// `tags` reads from the first byte after the 8-byte file header (inflated
// already for a compressed file); `end` is where the data ends.
std::string dump_tags(swfcore::Stream& tags, int end);
std::string dump_definition(swfcore::MovieDefImpl& movie);

// The name of a tag code ("" for codes without one).
const char* tag_name(int code);

}  // namespace swfwrite
