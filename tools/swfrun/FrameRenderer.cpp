/*
 * Draws a movie into a window of its own and keeps the picture as packed RGB bytes that can be
 * saved as a PNG. open() builds a chain in which the later parts rest on the earlier: a temporary
 * working folder with the effect file, the application, the device, then the player library.
 * draw() needs that chain, while writePng() uses only the pixels and size kept in the object, so
 * it also works after close(). Two free functions read a movie's background colour and stage size
 * without the renderer.
 */
#include "FrameRenderer.h"

#include <png.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/SetBackgroundColorTag.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/CImage.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"

namespace swfrun {

namespace {

// The name the render handler opens its effects by.
constexpr const char* kEffectFile = "swfcore_effects.bdae";
// Clear colour, depth and stencil.
constexpr uint32_t kClearAll = 7;
// The root movie's stretch-to-fit scale mode: the stage fills the window.
constexpr int32_t kExactFit = 0;

}  // namespace

class RenderWindowApp : public zkf::App {
public:
    RenderWindowApp(int32_t width, int32_t height)
        : zkf::App(zkf::Platform::KEEP_WORKING_DIR), mWidth(width), mHeight(height)
    {
    }
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = mWidth;
        settings.height = mHeight;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.presentFrames = false;
        settings.startDebugger = false;
        // Masks draw through the stencil buffer.
        settings.stencil = true;
        settings.SetAppName("swfrun");
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }

private:
    int32_t mWidth;
    int32_t mHeight;
};

FrameRenderer::FrameRenderer() = default;

FrameRenderer::~FrameRenderer()
{
    // close() clears what it tears down, so after an explicit close() this finds nothing left, and
    // after an open() that failed partway it undoes the steps that were done.
    close();
}

bool FrameRenderer::open(int32_t width, int32_t height, swfcore::HostInterface* host, std::string& error)
{
    mWidth = width;
    mHeight = height;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/swfrun-XXXXXX";
    // mkdtemp() replaces the six X's in the string itself, so pattern then holds the real folder
    // name. With TMPDIR unset or empty the template is /tmp/swfrun-XXXXXX.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a working folder under " + pattern;
        return false;
    }
    mFolder = pattern;
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFRUN_SHADER_FOLDER)));
    std::ofstream out(mFolder + "/" + kEffectFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(effects.data()), std::streamsize(effects.size()));
    // Closing flushes the stream, so the test below also sees a write that fails only at that
    // point.
    out.close();
    if (effects.empty() || !out) {
        error = "cannot write the effect file";
        return false;
    }
    std::error_code ec;
    mPreviousFolder = std::filesystem::current_path(ec).string();
    std::filesystem::current_path(mFolder, ec);
    if (ec) {
        error = "cannot enter " + mFolder;
        return false;
    }
    static char programName[] = "swfrun";
    static char* arguments[] = {programName, nullptr};
    mGlobals = std::make_unique<zkf::AppGlobals>();
    mGlobals->SetArguments(1, arguments);
    zkf::SetDeviceProfileName(nullptr);
    mApp = std::make_unique<RenderWindowApp>(width, height);
    if (!mApp->Prepare()) {
        error = "cannot open a window (is there an X display?)";
        return false;
    }
    mDevice = tessel::createDevice(mApp.get());
    if (!mDevice || mDevice->getVideoDriver() == nullptr) {
        error = "no engine device";
        return false;
    }
    swfcore::InitParams params;
    params.driver = mDevice->getVideoDriver();
    params.host = host;
    swfcore::init_library(params);
    // Set before the render handler is checked, so close() shuts the library down even when this
    // open() then fails.
    mLibraryStarted = true;
    if (swfcore::get_render_handler() == nullptr) {
        error = "no render handler";
        return false;
    }
    return true;
}

bool FrameRenderer::draw(swfcore::RootMovie& movie, uint32_t background)
{
    tessel::video::IVideoDriver* driver = mDevice ? mDevice->getVideoDriver() : nullptr;
    if (driver == nullptr || !driver->beginScene()) {
        return false;
    }
    // The colour is unpacked high byte first, with full alpha: 0x336699 gives red 51, green 102,
    // blue 153.
    driver->setClearColor(
        tessel::video::SColor(255, (background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    driver->clearBuffers(kClearAll);
    movie.setViewport(0, 0, mWidth, mHeight, kExactFit);
    movie.display();
    const boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
    driver->endScene();
    if (!image || image->getData() == nullptr) {
        return false;
    }
    mRgb.resize(size_t(mWidth) * size_t(mHeight) * 3);
    for (int32_t y = 0; y < mHeight; ++y) {
        // Source rows are getPitch() bytes apart, while mRgb has no gaps. With a width of 100,
        // pixel 2 of row 1 is read at pitch + 8 and written at 306; the fourth source byte is
        // dropped.
        const uint8_t* row = image->getData() + size_t(y) * image->getPitch();
        uint8_t* to = mRgb.data() + size_t(y) * size_t(mWidth) * 3;
        for (int32_t x = 0; x < mWidth; ++x) {
            to[x * 3 + 0] = row[x * 4 + 0];
            to[x * 3 + 1] = row[x * 4 + 1];
            to[x * 3 + 2] = row[x * 4 + 2];
        }
    }
    return true;
}

void FrameRenderer::close()
{
    // The library goes first because it was started over the device's driver, and the device goes
    // before the application it was created from.
    if (mLibraryStarted) {
        swfcore::shutdown_library();
        mLibraryStarted = false;
    }
    mDevice = nullptr;
    mApp.reset();
    mGlobals.reset();
    std::error_code ec;
    // The process must leave the temporary folder before that folder is deleted.
    if (!mPreviousFolder.empty()) {
        std::filesystem::current_path(mPreviousFolder, ec);
        mPreviousFolder.clear();
    }
    // Only the folder made by open() is ever removed.
    if (!mFolder.empty()) {
        std::filesystem::remove_all(mFolder, ec);
        mFolder.clear();
    }
}

bool FrameRenderer::writePng(const std::string& path, std::string& error) const
{
    if (mRgb.empty()) {
        error = "no frame was drawn";
        return false;
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(mWidth);
    image.height = png_uint_32(mHeight);
    image.format = PNG_FORMAT_RGB;
    // The 0 after the pixels is the row stride, which libpng then works out as width times three,
    // matching the packed rows of mRgb. A zero result means failure, with the reason in
    // image.message.
    if (png_image_write_to_file(&image, path.c_str(), 0, mRgb.data(), 0, nullptr) == 0) {
        error = std::string("cannot write ") + path + ": " + image.message;
        return false;
    }
    return true;
}

uint32_t movie_background(swfcore::RootMovie& movie, int32_t frames)
{
    uint32_t color = 0xFFFFFF;
    swfcore::MovieDefImpl* definition = movie.getDefinition();
    for (int32_t frame = 0; definition != nullptr && frame < frames; ++frame) {
        const swfcore::Array<swfcore::ExecuteTag*>* tags = definition->getPlaylist(frame);
        for (int32_t i = 0; tags != nullptr && i < tags->size(); ++i) {
            const swfcore::ExecuteTag* tag = (*tags)[i];
            // The code test is what makes the cast below valid. A colour of 255, 128, 0 becomes
            // 0xFF8000.
            if (tag != nullptr && tag->getCode() == swfcore::SetBackgroundColorTag::kCode) {
                const swfcore::RGBA& c = static_cast<const swfcore::SetBackgroundColorTag*>(tag)->getColor();
                color = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
            }
        }
    }
    return color;
}

bool movie_stage_size(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height)
{
    // Nine bytes are the 8 before the RECT plus at least one of it, so the subtractions of 8 below
    // cannot wrap.
    if (bytes.size() < 9 || (bytes[0] != 'F' && bytes[0] != 'C') || bytes[1] != 'W' || bytes[2] != 'S') {
        return false;
    }
    // The RECT is at most 17 bytes (5 + 4 x 31 bits).
    uint8_t rect[17] = {};
    size_t have = 0;
    if (bytes[0] == 'F') {
        have = std::min(sizeof(rect), bytes.size() - 8);
        std::copy(bytes.begin() + 8, bytes.begin() + 8 + std::ptrdiff_t(have), rect);
    } else {
        z_stream z = {};
        if (inflateInit(&z) != Z_OK) {
            return false;
        }
        z.next_in = const_cast<Bytef*>(bytes.data() + 8);
        z.avail_in = uInt(std::min<size_t>(bytes.size() - 8, 1u << 20));
        z.next_out = rect;
        z.avail_out = sizeof(rect);
        // The result is not tested: inflate() normally stops because the 17-byte output is full,
        // and the count of bytes produced decides below whether there is enough.
        inflate(&z, Z_SYNC_FLUSH);
        have = sizeof(rect) - z.avail_out;
        inflateEnd(&z);
    }
    if (have == 0) {
        return false;
    }
    const uint32_t bits = rect[0] >> 3;
    // The bits needed are rounded up to whole bytes: 15-bit fields take 5 + 60 = 65 bits, so 9
    // bytes. The widest fields, 31 bits, take 17 bytes, the size of rect, so the reads below stay
    // inside it.
    if ((5 + 4 * bits + 7) / 8 > have) {
        return false;
    }
    uint32_t at = 5;
    int32_t values[4] = {};
    // Bits are read from the top of each byte down. A 4-bit field 1110 gives u = 14; its top bit
    // is set, so the bits above it are filled and v becomes -2. Fields of no bits give 0.
    for (int32_t& v : values) {
        uint32_t u = 0;
        for (uint32_t i = 0; i < bits; ++i, ++at) {
            u = (u << 1) | ((rect[at / 8] >> (7 - at % 8)) & 1u);
        }
        // Sign-extend the field.
        v = bits > 0 && (u >> (bits - 1)) != 0 ? int32_t(u | ~((1u << (bits - 1)) * 2 - 1)) : int32_t(u);
    }
    // The fields come as left, right, top, bottom in twentieths of a pixel, and adding 19 rounds
    // up: 11001 gives 551, 11000 gives 550. The sums are 64-bit because a difference plus 19 can
    // pass the 32-bit range.
    const int64_t w = (int64_t(values[1]) - values[0] + 19) / 20;
    const int64_t h = (int64_t(values[3]) - values[2] + 19) / 20;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) {
        return false;
    }
    width = int32_t(w);
    height = int32_t(h);
    return true;
}

}  // namespace swfrun
