#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace swfcore {
class HostInterface;
class RootMovie;
}  // namespace swfcore

namespace tessel {
class IDevice;
}

namespace zkf {
class AppGlobals;
}

namespace swfrun {

class RenderWindowApp;

// Draws a movie's frame through the player's engine render handler in a
// window of its own (under Xvfb in the tests) and keeps the picture read
// back, to be written as a PNG.
//
// The render handler opens its effect file by name in the working
// directory, so the renderer writes one into a folder it makes under
// $TMPDIR and works there until close(); paths given to the program are
// made absolute before open().
class FrameRenderer {
public:
    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Opens the window and starts the player library over its driver (in
    // place of init_library(host)); false with the reason in `error`.
    bool open(int32_t width, int32_t height, swfcore::HostInterface* host, std::string& error);
    // Clears to `background` (0xRRGGBB) and draws the movie into the whole
    // window (its stage stretched to it), then reads the picture back.
    bool draw(swfcore::RootMovie& movie, uint32_t background);
    // Shuts the library down, closes the window, removes the folder.
    void close();

    bool hasPicture() const { return !mRgb.empty(); }
    // An RGB PNG of the last picture, through libpng.
    bool writePng(const std::string& path, std::string& error) const;

private:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::string mFolder;
    std::string mPreviousFolder;
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::unique_ptr<RenderWindowApp> mApp;
    boost::intrusive_ptr<tessel::IDevice> mDevice;
    bool mLibraryStarted = false;
    // Top row first, three bytes a pixel.
    std::vector<uint8_t> mRgb;
};

// The colour the movie's SetBackgroundColor tags of its first `frames`
// frames leave (the last one wins), as 0xRRGGBB; white without one.
uint32_t movie_background(swfcore::RootMovie& movie, int32_t frames);

// The stage size in pixels from a movie's header (FWS or CWS), rounded up;
// false when the bytes are no movie or the size is not positive.
bool movie_stage_size(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);

}  // namespace swfrun
