#pragma once

#include <string>
#include <string_view>

#include <boost/intrusive_ptr.hpp>

namespace tessel::video {
class ITexture;
}

// The pictures the menus put in place of a movie's stand-in bitmaps: a
// vehicle's, its sticker sheet's, an upgrade category's. Each is a file of
// the game data, read the first time a menu asks for it.
namespace MenuPictures {

// `vehicle` with only A to Z put in lower case, then `suffix`: vehicle names
// are plain ASCII, and a locale must not change which file is read.
std::string FileName(std::string_view vehicle, std::string_view suffix);

// The texture of `name`, read from its file when not yet loaded; null when
// the data has no such file (the texture manager is asked only for a file
// that is there, so that a missing picture brings no report) or there is no
// video driver.
boost::intrusive_ptr<tessel::video::ITexture> Find(const std::string& name);

}  // namespace MenuPictures
