#include "Game/Flash/FlashManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Game/Flash/CFlashFX.h"
#include "Modules/SWF/MyHostInterface.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "tessel/IDevice.h"
#include "tessel/core/vector2d.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/io/MemoryStream.h"

namespace {

FlashManager* sFlashManager = nullptr;

// The root movie's scale mode that stretches the stage over the viewport.
constexpr int32_t kExactFit = 0;
// A null driver answers driver type 0; it has nothing to draw with.
constexpr tessel::u32 kNullDriverType = 0;

// The game's host, with the movies read through the file system of the
// device the manager was given rather than the game's, so that the manager
// also works before (or without) the game's own device.
class FlashHost : public MyHostInterface {
public:
    explicit FlashHost(tessel::IDevice* device) : m_device(device) {}

    zkf::Stream* openFile(const char* path, const char* mode) override
    {
        tessel::io::IFileSystem* files = m_device != nullptr ? m_device->getFileSystem() : nullptr;
        if (path == nullptr || files == nullptr || std::strstr(path, ".swf") == nullptr) {
            return MyHostInterface::openFile(path, mode);
        }
        boost::intrusive_ptr<tessel::io::IReadFile> file = files->createAndOpenFile(FirstComponent(path).c_str());
        if (!file) {
            return nullptr;
        }
        const tessel::s32 size = file->getSize();
        if (size <= 0) {
            return nullptr;
        }
        auto* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (buffer == nullptr) {
            return nullptr;
        }
        if (file->read(buffer, static_cast<tessel::u32>(size)) != size) {
            delete[] buffer;
            return nullptr;
        }
        return new zkf::MemoryStream(buffer, static_cast<uint32_t>(size), true);
    }

    // What the movies' scripts trace joins the game's own trace lines, one
    // line each; the player's messages go where they always went.
    int print(int level, const char* text) override
    {
        if (level != swfcore::kLogTrace || text == nullptr) {
            return MyHostInterface::print(level, text);
        }
        size_t length = std::strlen(text);
        while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) {
            --length;
        }
        ZKLegacy::Api::debug_out("%.*s", static_cast<int>(length), text);
        return static_cast<int>(length);
    }

private:
    tessel::IDevice* m_device;
};

// Whether the file starts as a movie does (plain, deflated or LZMA); the
// player makes an empty movie of anything else without failing.
bool IsMovieFile(tessel::io::IReadFile* file)
{
    char signature[3] = {};
    if (file == nullptr || file->read(signature, sizeof(signature)) != static_cast<tessel::s32>(sizeof(signature))) {
        return false;
    }
    return (signature[0] == 'F' || signature[0] == 'C' || signature[0] == 'Z') && signature[1] == 'W' &&
           signature[2] == 'S';
}

}  // namespace

FlashManager* FlashManager::GetInstance()
{
    if (sFlashManager == nullptr) {
        sFlashManager = new FlashManager();
    }
    return sFlashManager;
}

void FlashManager::DestroyInstance()
{
    delete sFlashManager;
    sFlashManager = nullptr;
}

FlashManager::FlashManager()
{
    ZKLegacy::Api::debug_out("FlashManager::FlashManager");
}

FlashManager::~FlashManager()
{
    ZKLegacy::Api::debug_out("FlashManager::~FlashManager");
    // The movies' players go before the library they live in.
    m_movies.clear();
    if (m_ownsPlayer) {
        swfcore::shutdown_library();
    }
}

void FlashManager::Init(const boost::intrusive_ptr<tessel::IDevice>& device, zkf::InputManager* input)
{
    ZKLegacy::Api::debug_out("FlashManager::Init %d %d", device ? 1 : 0, input != nullptr ? 1 : 0);
    // The movies already loaded keep the files they were read from.
    m_device = device;
}

void FlashManager::StartPlayer()
{
    if (m_host) {
        return;
    }
    m_host = std::make_unique<FlashHost>(m_device.get());
    // A player someone else started (a tool, a test) is used as it is.
    if (swfcore::get_library_context() != nullptr) {
        return;
    }
    swfcore::InitParams params;
    tessel::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (driver != nullptr && driver->getDriverType() != kNullDriverType) {
        params.driver = driver;
    }
    params.host = m_host.get();
    swfcore::init_library(params);
    m_ownsPlayer = true;
}

bool FlashManager::LoadMovie(const char* movie, int32_t cursors, int32_t flags)
{
    ZKLegacy::Api::debug_out("FlashManager::LoadMovie %s %" PRId32 " %" PRId32, movie, cursors, flags);
    if (movie == nullptr || movie[0] == 0) {
        return false;
    }
    if (Find(movie) != nullptr) {
        return true;
    }
    tessel::io::IFileSystem* files = m_device ? m_device->getFileSystem() : nullptr;
    const bool readable = files != nullptr && IsMovieFile(files->createAndOpenFile(movie).get());
    std::unique_ptr<CFlashFX> fx;
    if (readable) {
        StartPlayer();
        fx = std::make_unique<CFlashFX>();
        if (!fx->load(movie) || fx->getRoot() == nullptr) {
            fx.reset();
        }
    }
    if (!fx) {
        // Asked again by every loading of the screens that use it: said once.
        if (m_unreadable.insert(movie).second) {
            ZKLegacy::Api::debug_out("FlashManager: cannot read the movie %s", movie);
        }
        return false;
    }
    m_movies.push_back(Movie{movie, std::move(fx), true, true});
    return true;
}

FlashManager::Movie* FlashManager::Find(const char* movie)
{
    if (movie == nullptr) {
        return nullptr;
    }
    for (Movie& entry : m_movies) {
        if (entry.name == movie) {
            return &entry;
        }
    }
    return nullptr;
}

bool FlashManager::FindClip(const char* movie, const char* clip, swfcore::CharacterHandle& out)
{
    Movie* entry = m_movies.empty() ? nullptr : Find(movie);
    if (entry == nullptr) {
        out = swfcore::CharacterHandle();
        return false;
    }
    return entry->fx->Find(out, clip);
}

void FlashManager::SetUpdateFlag(const char* movie, bool update)
{
    ZKLegacy::Api::debug_out("FlashManager::SetUpdateFlag %s %d", movie, update ? 1 : 0);
    if (Movie* entry = Find(movie)) {
        entry->update = update;
    }
}

void FlashManager::SetMovieInputEnabled(const char* movie, bool enabled)
{
    ZKLegacy::Api::debug_out("FlashManager::SetMovieInputEnabled %s %d", movie, enabled ? 1 : 0);
    if (Movie* entry = Find(movie)) {
        entry->fx->SetInputEnabled(enabled);
    }
}

void FlashManager::Update(int64_t dt)
{
    ZKLegacy::Api::frame_trace("FlashManager::Update %" PRId64, dt);
    const int32_t elapsed = dt < 0 ? 0 : dt > INT32_MAX ? INT32_MAX : static_cast<int32_t>(dt);
    for (Movie& entry : m_movies) {
        if (entry.update) {
            entry.fx->update(elapsed);
        }
    }
}

void FlashManager::Render()
{
    ZKLegacy::Api::frame_trace("FlashManager::Render");
    if (m_movies.empty() || swfcore::get_render_handler() == nullptr) {
        return;
    }
    tessel::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    const tessel::core::vector2di window = driver->getScreenSize();
    for (Movie& entry : m_movies) {
        if (!entry.shown) {
            continue;
        }
        entry.fx->setViewport(0, 0, window.X, window.Y, kExactFit);
        entry.fx->render();
    }
}

void FlashManager::SetVisible(const char* movie, const char* clip, bool visible)
{
    // Called every sub-step while nitro burns: a frame trace, seen by trace
    // sinks only.
    ZKLegacy::Api::frame_trace("FlashManager::SetVisible %s %s %d", movie, clip, visible ? 1 : 0);
    std::pair<std::string, std::string> key(movie != nullptr ? movie : "", clip != nullptr ? clip : "");
    if (visible) {
        m_visible.insert(std::move(key));
    } else {
        m_visible.erase(key);
    }
    swfcore::CharacterHandle handle;
    if (FindClip(movie, clip, handle)) {
        handle.setVisible(visible);
    }
}

bool FlashManager::IsVisible(const char* movie, const char* clip) const
{
    swfcore::CharacterHandle handle;
    // Finding may refresh the movie's cache of handles, nothing the caller
    // can see.
    if (const_cast<FlashManager*>(this)->FindClip(movie, clip, handle)) {
        return handle.isVisible();
    }
    return m_visible.count({movie != nullptr ? movie : "", clip != nullptr ? clip : ""}) != 0;
}

void FlashManager::GotoFrame(const char* movie, const char* clip, int32_t frame, bool play)
{
    // The display's gauges move every frame: a frame trace.
    ZKLegacy::Api::frame_trace("FlashManager::GotoFrame %s %s %" PRId32 " %d", movie, clip, frame, play ? 1 : 0);
    swfcore::CharacterHandle handle;
    if (!FindClip(movie, clip, handle)) {
        return;
    }
    if (play) {
        handle.gotoAndPlay(frame);
    } else {
        handle.gotoAndStop(frame);
    }
}

void FlashManager::GotoLabel(const char* movie, const char* clip, const char* label, bool play)
{
    ZKLegacy::Api::frame_trace("FlashManager::GotoLabel %s %s %s %d", movie, clip, label, play ? 1 : 0);
    swfcore::CharacterHandle handle;
    if (label == nullptr || !FindClip(movie, clip, handle)) {
        return;
    }
    if (play) {
        handle.gotoAndPlay(label);
    } else {
        handle.gotoAndStop(label);
    }
}

swfcore::RenderFX* FlashManager::GetMovie(const char* movie)
{
    ZKLegacy::Api::frame_trace("FlashManager::GetMovie %s", movie);
    Movie* entry = Find(movie);
    return entry != nullptr ? entry->fx.get() : nullptr;
}

swfcore::CharacterHandle FlashManager::GetCharacterHandle(const char* movie, const char* clip)
{
    ZKLegacy::Api::frame_trace("FlashManager::GetCharacterHandle %s %s", movie, clip);
    swfcore::CharacterHandle handle;
    FindClip(movie, clip, handle);
    return handle;
}

void FlashManager::SetText(const char* movie, const char* clip, const char* text)
{
    // The race's timer and speedometer texts change every frame.
    ZKLegacy::Api::frame_trace("FlashManager::SetText %s %s %s", movie, clip, text);
    swfcore::CharacterHandle handle;
    if (text == nullptr || !FindClip(movie, clip, handle)) {
        return;
    }
    // The display's texts carry their colours as font tags.
    if (std::strchr(text, '<') != nullptr) {
        handle.setHtmlText(text);
    } else {
        handle.setText(text);
    }
}

void FlashManager::ReplaceTexture(const char* movie, const char* bitmap, tessel::video::ITexture* texture)
{
    ZKLegacy::Api::debug_out("FlashManager::ReplaceTexture %s %s %d", movie, bitmap, texture != nullptr ? 1 : 0);
    Movie* entry = Find(movie);
    if (entry == nullptr || bitmap == nullptr || texture == nullptr) {
        return;
    }
    entry->fx->replaceTexture(bitmap, texture);
}

void FlashManager::ReplaceTextureByName(const char* movie, const char* bitmap, const char* textureName)
{
    ZKLegacy::Api::debug_out("FlashManager::ReplaceTextureByName %s %s %s", movie, bitmap, textureName);
    tessel::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (Find(movie) == nullptr || textureName == nullptr || textures == nullptr) {
        return;
    }
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->getTexture(textureName);
    if (!texture) {
        ZKLegacy::Api::debug_out("FlashManager: no texture %s for %s", textureName, movie);
        return;
    }
    Find(movie)->fx->replaceTexture(bitmap, texture.get());
}

void FlashManager::ShowMovie(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::ShowMovie %s", movie);
    if (Movie* entry = Find(movie)) {
        entry->shown = true;
    }
}

void FlashManager::HideMovie(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::HideMovie %s", movie);
    if (Movie* entry = Find(movie)) {
        entry->shown = false;
    }
}

void FlashManager::SetHtmlText(const char* movie, const char* clip, const char* html)
{
    // The speedometer changes every frame.
    ZKLegacy::Api::frame_trace("FlashManager::SetHtmlText %s %s %s", movie, clip, html);
    swfcore::CharacterHandle handle;
    if (html != nullptr && FindClip(movie, clip, handle)) {
        handle.setHtmlText(html);
    }
}

swfcore::ASValue FlashManager::InvokeRootFunction(const char* movie, const char* function,
                                                  const swfcore::ASValue* arguments, int32_t count)
{
    // The call as the script reads it: strings quoted, numbers as numbers.
    std::string call = function != nullptr ? function : "";
    call += '(';
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            call += ", ";
        }
        const swfcore::ASValue& argument = arguments[i];
        if (argument.isString()) {
            call += '"';
            call += argument.toCString();
            call += '"';
            continue;
        }
        char number[32];
        std::snprintf(number, sizeof number, "%g", argument.toNumber());
        call += number;
    }
    call += ')';
    ZKLegacy::Api::frame_trace("FlashManager::InvokeRootFunction %s %s", movie, call.c_str());
    if (Movie* entry = Find(movie)) {
        swfcore::ASValue result;
        if (function != nullptr && entry->fx->getRoot() != nullptr) {
            entry->fx->getRootHandle().invokeMethod(result, function, arguments, count);
        }
        return result;
    }
    const auto found = m_rootAnswers.find({movie != nullptr ? movie : "", function != nullptr ? function : ""});
    return found != m_rootAnswers.end() ? found->second : swfcore::ASValue();
}

void FlashManager::SetRootFunctionAnswer(const char* movie, const char* function, const swfcore::ASValue& answer)
{
    m_rootAnswers[{movie != nullptr ? movie : "", function != nullptr ? function : ""}] = answer;
}
