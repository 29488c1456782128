/*
 * Holds the game's movies by name beside a list of those names in draw order, and runs loading,
 * updating, drawing and clip edits around the two. Init comes first: it gives the device that
 * files and the screen size are taken from, and starts the player library if nobody has. Update
 * advances the movies and feeds them the mouse; Render draws the visible ones. An unloaded movie
 * leaves both containers at once, but its object waits in m_retired. Clip calls by name resolve a
 * handle through FindClip and do nothing when it is invalid.
 */
#include "Game/Flash/FlashManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Modules/SWF/MyHostInterface.h"
#include "ZKLegacy/Commons.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "tessel/IDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Console.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Mouse.h"
#include "zkf/io/MemoryStream.h"

namespace {

FlashManager* sFlashManager = nullptr;

// A null driver answers driver type 0; it has nothing to draw with.
constexpr tessel::u32 kNullDriverType = 0;

// The game's host, with the movies read through the file system of the
// device the manager was given rather than the game's, so that the manager
// also works before (or without) the game's own device.
class FlashHost : public MyHostInterface {
public:
    void SetDevice(tessel::IDevice* device) { m_device = device; }

    // Reads a whole movie into memory and returns a stream over it. Names without ".swf", a null
    // path or a missing file system go to the base host; a movie that cannot be opened or read in
    // full gives null.
    zkf::Stream* openFile(const char* path, const char* mode) override
    {
        tessel::io::IFileSystem* files = m_device != nullptr ? m_device->getFileSystem() : nullptr;
        if (path == nullptr || files == nullptr || std::strstr(path, ".swf") == nullptr) {
            return MyHostInterface::openFile(path, mode);
        }
        // Movies are loaded by absolute path; a path the file system does
        // not open as it stands is taken as its archives name it.
        boost::intrusive_ptr<tessel::io::IReadFile> file = files->createAndOpenFile(path);
        if (!file) {
            file = files->createAndOpenFile(FirstComponent(path).c_str());
        }
        if (!file) {
            return nullptr;
        }
        const tessel::s32 size = file->getSize();
        // Besides empty files this stops a negative size, which the cast to size_t below would
        // turn into a huge allocation.
        if (size <= 0) {
            return nullptr;
        }
        // With nothrow, a lack of memory becomes a failed open instead of an exception.
        auto* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (buffer == nullptr) {
            return nullptr;
        }
        // A short read counts as a failure, and the buffer has no other owner yet, so it is freed
        // here.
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
        // The length limits what is printed, so the line ends are dropped without copying the
        // text: "hit\r\n" prints as "hit", length 3. Passing the text as an argument also keeps a
        // '%' in it from being read as a format.
        ZKLegacy::Api::debug_out("%.*s", static_cast<int>(length), text);
        return static_cast<int>(length);
    }

private:
    // A plain pointer: the counted m_device of the manager keeps the device alive behind it.
    tessel::IDevice* m_device = nullptr;
};

constexpr int32_t kReceiverPriority = 200;
constexpr const char* kDialogMovie = "dialog_bubble.swf";

bool Listed(const char* name, const char* const* names, int32_t count)
{
    // A null list, a count of 0 and null entries match nothing. Names are compared by their
    // characters, case included, not by their pointers.
    for (int32_t i = 0; names != nullptr && i < count; ++i) {
        if (names[i] != nullptr && name == std::string(names[i])) {
            return true;
        }
    }
    return false;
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

FlashManager::FlashManager() : m_host(std::make_unique<FlashHost>())
{
    ZKLegacy::Api::debug_out("FlashManager::FlashManager");
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->AddEventReceiver(this, kReceiverPriority);
    }
}

FlashManager::~FlashManager()
{
    ZKLegacy::Api::debug_out("FlashManager::~FlashManager");
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    // The movies' players go before the library they live in.
    UnloadAll();
    // UnloadAll only moves the movies into m_retired; this is where their objects are destroyed,
    // which has to happen before the library is shut down.
    m_retired.clear();
    // A library that was already running when Init was called is left running for whoever started
    // it.
    if (m_ownsPlayer) {
        swfcore::shutdown_library();
        swfcore::set_tesselation_flag(0);
    }
    m_device = nullptr;
}

void FlashManager::Init(const boost::intrusive_ptr<tessel::IDevice>& device, zkf::InputManager* input)
{
    ZKLegacy::Api::debug_out("FlashManager::Init %d %d", device ? 1 : 0, input != nullptr ? 1 : 0);
    // The cast relies on the constructor having put a FlashHost into m_host. This runs at every
    // Init, so a later call also moves file reading to the new device when the player is already
    // up.
    static_cast<FlashHost*>(m_host.get())->SetDevice(device.get());
    // A player someone else started (a tool, a test) is used as it is.
    if (!m_ownsPlayer && swfcore::get_library_context() == nullptr) {
        swfcore::InitParams params;
        tessel::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
        // Without a driver that can draw, params.driver keeps its default and the library is still
        // started.
        if (driver != nullptr && driver->getDriverType() != kNullDriverType) {
            params.driver = driver;
        }
        params.host = m_host.get();
        params.glyphCacheWidth = 1024;
        params.glyphCacheHeight = 1024;
        params.bitmapFontCacheWidth = 512;
        params.bitmapFontCacheHeight = 512;
        swfcore::init_library(params);
        // Finer curves: the movies are stretched over screens larger than
        // their stage.
        swfcore::set_tesselation_flag(1);
        // Remembered for two uses: a repeated Init does not start the library again, and the
        // destructor knows that it has to shut it down.
        m_ownsPlayer = true;
    }
    m_device = device;
    m_input = input;
}

bool FlashManager::GetScreenSize(int32_t& width, int32_t& height) const
{
    // Both are zeroed first, because LoadMovie and ToScreenCoordinates ignore the result and must
    // then see 0 rather than leftovers.
    width = 0;
    height = 0;
    tessel::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    tessel::video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    if (target == nullptr) {
        return false;
    }
    width = target->getSize().Width;
    height = target->getSize().Height;
    return width > 0 && height > 0;
}

// Returns the movie already held under this name, or sets up a new one. The movie enters the map
// and the draw order last, so a script that runs during the first update or in "scaleMenus" cannot
// yet find it through this manager, and events raised by then do not reach OnFlashEvent either.
CFlashFX* FlashManager::LoadMovie(const char* movie, int32_t cursors, int32_t scaleMode)
{
    ZKLegacy::Api::debug_out("FlashManager::LoadMovie %s %" PRId32 " %" PRId32, movie, cursors, scaleMode);
    if (movie == nullptr || movie[0] == 0) {
        return nullptr;
    }
    tessel::io::IFileSystem* files = m_device ? m_device->getFileSystem() : nullptr;
    const std::string path = files != nullptr ? files->getAbsolutePath(movie) : std::string(movie);
    zkf::Console::Print("Name = %s\n", path.c_str());
    // The key is the name as given, not the absolute path: two spellings of one file make two
    // movies. For a movie already loaded, the cursor count and scale mode of this call are
    // ignored.
    if (CFlashFX* loaded = GetMovie(movie)) {
        return loaded;
    }
    auto fx = std::make_unique<CFlashFX>();
    // A movie whose file cannot be read is kept all the same: it shows
    // nothing and its clips are never found.
    fx->Load(path.c_str());
    fx->Update(0);
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSize(width, height);
    fx->setViewport(0, 0, width, height, scaleMode);
    for (int32_t i = 0; i < CFlashFX::kCursorCount; ++i) {
        // With `cursors` at 2, cursors 0 and 1 are on and 2 and 3 are off.
        fx->setCursorEnabled(i, i < cursors);
    }
    // A movie that failed to load has no root, so there is nothing to call. The size handed over
    // is 0 by 0 when there is no render target.
    if (fx->getRoot() != nullptr) {
        const swfcore::ASValue size[2] = {swfcore::ASValue(double(width)), swfcore::ASValue(double(height))};
        swfcore::ASValue ignored;
        fx->getRootHandle().invokeMethod(ignored, "scaleMenus", size, 2);
    }
    fx->setEventListener(this);
    // Taken before the move below, which leaves fx empty.
    CFlashFX* made = fx.get();
    m_movies[movie] = std::move(fx);
    // New movies join at the end and are therefore drawn last, over the others.
    m_drawOrder.emplace_back(movie);
    return made;
}

CFlashFX* FlashManager::GetMovie(const char* movie)
{
    if (movie == nullptr) {
        return nullptr;
    }
    const auto found = m_movies.find(movie);
    return found != m_movies.end() ? found->second.get() : nullptr;
}

// Unlike GetMovie, this leaves out a movie that is registered but has no root, such as one whose
// file could not be read. The calls that touch clips, textures or root functions go through here.
CFlashFX* FlashManager::GetPlayingMovie(const char* movie) const
{
    if (movie == nullptr) {
        return nullptr;
    }
    const auto found = m_movies.find(movie);
    if (found == m_movies.end() || found->second->getRoot() == nullptr) {
        return nullptr;
    }
    return found->second.get();
}

void FlashManager::UnloadMovie(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::UnloadMovie %s", movie);
    if (movie == nullptr) {
        return;
    }
    const auto found = m_movies.find(movie);
    if (found == m_movies.end()) {
        return;
    }
    // The entry goes first: nothing reached from the unload finds a movie
    // on its way out.
    std::unique_ptr<CFlashFX> fx = std::move(found->second);
    // The pointer has already been moved out, so erasing the entry does not destroy the movie.
    m_movies.erase(found);
    const auto listed = std::find(m_drawOrder.begin(), m_drawOrder.end(), std::string(movie));
    if (listed != m_drawOrder.end()) {
        m_drawOrder.erase(listed);
    }
    // Input goes off first, so the movie is already deaf to cursors and keys while it is torn
    // down.
    fx->SetInputActive(false);
    fx->Unload();
    // A movie may be unloaded from inside its own event (a button whose
    // callback leaves the screen): the player goes on reading it until the
    // event returns, so the unloaded movie lives until the next update.
    m_retired.push_back(std::move(fx));
}

void FlashManager::UnloadAll()
{
    // UnloadMovie erases from m_drawOrder, which would break a walk over the list itself and free
    // the very name passed in; the copy keeps both intact. It is walked backwards, so the movie on
    // top goes first.
    const std::vector<std::string> order = m_drawOrder;
    for (auto name = order.rbegin(); name != order.rend(); ++name) {
        UnloadMovie(name->c_str());
    }
    m_movies.clear();
    m_drawOrder.clear();
}

void FlashManager::UnloadMoviesByList(const char* const* movies, int32_t count, bool unloadUnlisted)
{
    const std::vector<std::string> order = m_drawOrder;
    for (auto name = order.rbegin(); name != order.rend(); ++name) {
        // The comparison covers both modes. With A and B loaded and only A listed,
        // `unloadUnlisted` false unloads A, true unloads B. An empty list with true unloads
        // everything.
        if (Listed(name->c_str(), movies, count) != unloadUnlisted) {
            UnloadMovie(name->c_str());
        }
    }
}

void FlashManager::SetRequiredMovies(const char* const* movies, int32_t count, bool unloadOthers)
{
    // Each call replaces what an earlier one still had waiting.
    m_pending.clear();
    for (int32_t i = 0; movies != nullptr && i < count; ++i) {
        if (movies[i] != nullptr && movies[i][0] != 0) {
            m_pending.insert(movies[i]);
        }
    }
    // Movies that are already loaded stay pending in this case; when their turn comes, LoadMovie
    // just returns them.
    if (!unloadOthers) {
        return;
    }
    const std::vector<std::string> order = m_drawOrder;
    for (auto name = order.rbegin(); name != order.rend(); ++name) {
        // The erase does two jobs: it takes a loaded movie off the pending names, and its count
        // tells whether the movie was wanted. With B and C loaded and A and B required, B is kept
        // and no longer pending, C is unloaded, and A is left to load.
        if (m_pending.erase(*name) == 0) {
            UnloadMovie(name->c_str());
        }
    }
}

// Loads at most one movie per call, so that a caller can spread the loading over several frames.
// True means that nothing is left to load, and is also the answer when nothing was pending.
bool FlashManager::LoadNextPendingMovie()
{
    if (m_pending.empty()) {
        return true;
    }
    // A copy, since the name is needed after the load, whose scripts might change the pending
    // names, and the erase would destroy the original. A movie that cannot be read is taken off
    // too, so the loading still comes to an end.
    const std::string next = *m_pending.begin();
    LoadMovie(next.c_str(), 1, 0);
    m_pending.erase(next);
    return m_pending.empty();
}

void FlashManager::Update(int64_t ms)
{
    ZKLegacy::Api::frame_trace("FlashManager::Update %" PRId64, ms);
    // The player takes 32 bits: -5 becomes 0, and 3000000000 becomes 2147483647 instead of
    // wrapping to a negative time.
    const int32_t elapsed = ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
    // Destroys the movies unloaded since the last update. Those that a script unloads in the loop
    // below are kept until the next one.
    m_retired.clear();
    // Without an input manager or a mouse the movies still advance; only the cursor is not fed.
    zkf::Mouse* mouse = m_input != nullptr ? m_input->GetMouse(0) : nullptr;
    // A movie's script may load or unload movies: the order is copied, into
    // storage kept from frame to frame.
    m_updateOrder = m_drawOrder;
    for (const std::string& name : m_updateOrder) {
        // Looked up again by name at each step, because a movie updated earlier in the loop may
        // have unloaded this one.
        CFlashFX* fx = GetMovie(name.c_str());
        if (fx == nullptr) {
            continue;
        }
        fx->Update(elapsed);
        // The movie may have unloaded itself during its own update, or been replaced under the
        // same name. Its object still exists in m_retired, but it must not be given a cursor any
        // more.
        if (mouse == nullptr || GetMovie(name.c_str()) != fx) {
            continue;
        }
        // The player already hears the mouse's events through its own
        // receiver; the same state fed again raises no second press, only
        // what the events missed.
        CFlashFX::CursorRecord& record = fx->GetCursorRecord(0);
        const zkf::InputPoint position = mouse->GetCursor(0).GetPosition();
        record.x = float(position.x);
        record.y = float(position.y);
        // A press released within the same frame still counts for this
        // frame: the next one releases it, so a quick click is a tap.
        record.pressed = mouse->GetButton(0).IsDown() || mouse->GetButton(0).WasPressed();
        swfcore::RenderFX::CursorInput input;
        input.x = record.x;
        input.y = record.y;
        input.pressed = record.pressed;
        input.touchId = record.pointerId;
        // Only cursor 0 is fed here; the records of the other three are left alone.
        fx->updateCursor(input, 0);
    }
}

void FlashManager::Render()
{
    ZKLegacy::Api::frame_trace("FlashManager::Render");
    // Without a render handler the player has nothing to draw through.
    if (m_drawOrder.empty() || swfcore::get_render_handler() == nullptr) {
        return;
    }
    const Game* game = Game::GetInstance();
    // In this mode the dialogue movie alone is drawn, and only if it is visible; the others keep
    // their own visible flags. Without a Game object the mode counts as off.
    const bool dialogOnly = game != nullptr && game->IsDialogOnly();
    // Drawing runs no script, so the order cannot change under it.
    for (const std::string& name : m_drawOrder) {
        CFlashFX* fx = GetMovie(name.c_str());
        if (fx == nullptr || !fx->IsVisible()) {
            continue;
        }
        if (dialogOnly && name != kDialogMovie) {
            continue;
        }
        fx->Render();
    }
}

void FlashManager::ResetTextCaches()
{
    // The caches belong to the library, so there is nothing to reset before it is started.
    if (swfcore::get_library_context() != nullptr) {
        swfcore::reset_text_caches(nullptr);
    }
}

void FlashManager::SetMovieVisible(const char* movie, bool visible)
{
    ZKLegacy::Api::debug_out("FlashManager::SetMovieVisible %s %d", movie, visible ? 1 : 0);
    if (CFlashFX* fx = GetMovie(movie)) {
        fx->SetVisible(visible);
    }
}

void FlashManager::SetMoviesVisibleByList(const char* const* movies, int32_t count, bool visible, bool applyToUnlisted)
{
    // Walked in place, unlike the unloading loops: setting a flag does not change the draw order.
    for (auto name = m_drawOrder.rbegin(); name != m_drawOrder.rend(); ++name) {
        // Chooses as UnloadMoviesByList does: the listed movies, or with `applyToUnlisted` all the
        // others. The ones not chosen keep their state.
        if (Listed(name->c_str(), movies, count) != applyToUnlisted) {
            SetMovieVisible(name->c_str(), visible);
        }
    }
}

void FlashManager::EnableMovieInput(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::EnableMovieInput %s", movie);
    if (CFlashFX* fx = GetMovie(movie)) {
        fx->SetInputActive(true);
    }
}

void FlashManager::DisableMovieInput(const char* movie)
{
    ZKLegacy::Api::debug_out("FlashManager::DisableMovieInput %s", movie);
    if (CFlashFX* fx = GetMovie(movie)) {
        fx->SetInputActive(false);
    }
}

void FlashManager::SetMovieOrder(const char* movie, int32_t position)
{
    // This also stops a null name, from which the string below could not be made.
    if (GetMovie(movie) == nullptr) {
        return;
    }
    const std::string name(movie);
    const auto listed = std::find(m_drawOrder.begin(), m_drawOrder.end(), name);
    if (listed != m_drawOrder.end()) {
        m_drawOrder.erase(listed);
    }
    // The position counts in the list without the movie itself. In A, B, C, moving A to 1 gives B,
    // A, C; moving it to 2 finds only two names left and appends, giving B, C, A. A negative
    // position appends as well. The test for an empty list has to come first, since size() - 1
    // would wrap around to a huge number.
    if (m_drawOrder.empty() || position < 0 || size_t(position) > m_drawOrder.size() - 1) {
        m_drawOrder.push_back(name);
    } else {
        m_drawOrder.insert(m_drawOrder.begin() + position, name);
    }
}

void FlashManager::BringMoviesToFront(const char* const* movies, int32_t count)
{
    for (int32_t i = 0; movies != nullptr && i < count; ++i) {
        // 99 lies past the end as long as there are at most 99 other movies, so each name is
        // appended in turn and the last one listed ends on top: A, B, C with A and B listed
        // becomes C, A, B.
        SetMovieOrder(movies[i], 99);
    }
}

bool FlashManager::HasInputFocus(const char* movie)
{
    CFlashFX* fx = GetMovie(movie);
    // A movie that is not loaded counts as having no focus.
    return fx != nullptr && fx->HasInputFocus();
}

swfcore::CharacterHandle FlashManager::FindClip(const char* movie, const char* clip) const
{
    // Each lookup goes through the movie's own handle cache, so repeated calls for a clip that
    // stays on the display list are cheap.
    CFlashFX* fx = GetPlayingMovie(movie);
    if (fx == nullptr || clip == nullptr) {
        return swfcore::CharacterHandle();
    }
    return fx->Find(clip);
}

swfcore::CharacterHandle FlashManager::GetCharacterHandle(const char* movie, const char* clip)
{
    ZKLegacy::Api::frame_trace("FlashManager::GetCharacterHandle %s %s", movie, clip);
    return FindClip(movie, clip);
}

void FlashManager::SetVisible(const char* movie, const char* clip, bool visible)
{
    // Called every sub-step while nitro burns: a frame trace, seen by trace
    // sinks only.
    ZKLegacy::Api::frame_trace("FlashManager::SetVisible %s %s %d", movie, clip, visible ? 1 : 0);
    SetHandleVisible(FindClip(movie, clip), visible);
}

bool FlashManager::IsVisible(const char* movie, const char* clip) const
{
    swfcore::CharacterHandle handle = FindClip(movie, clip);
    // A missing clip answers false, the same as a hidden one.
    return handle.isValid() && handle.isVisible();
}

void FlashManager::SetHandleVisible(swfcore::CharacterHandle handle, bool visible)
{
    if (handle.isValid()) {
        handle.setVisible(visible);
    }
}

void FlashManager::GotoFrame(const char* movie, const char* clip, int32_t frame, bool play)
{
    // The display's gauges move every frame: a frame trace.
    ZKLegacy::Api::frame_trace("FlashManager::GotoFrame %s %s %" PRId32 " %d", movie, clip, frame, play ? 1 : 0);
    GotoFrameByHandle(FindClip(movie, clip), frame, play);
}

void FlashManager::GotoLabel(const char* movie, const char* clip, const char* label, bool play)
{
    ZKLegacy::Api::frame_trace("FlashManager::GotoLabel %s %s %s %d", movie, clip, label, play ? 1 : 0);
    GotoLabelByHandle(FindClip(movie, clip), label, play);
}

void FlashManager::GotoFrameByHandle(swfcore::CharacterHandle handle, int32_t frame, bool play)
{
    if (!handle.isValid()) {
        return;
    }
    if (play) {
        handle.gotoAndPlay(frame);
    } else {
        handle.gotoAndStop(frame);
    }
}

void FlashManager::GotoLabelByHandle(swfcore::CharacterHandle handle, const char* label, bool play)
{
    if (label == nullptr || !handle.isValid()) {
        return;
    }
    if (play) {
        handle.gotoAndPlay(label);
    } else {
        handle.gotoAndStop(label);
    }
}

bool FlashManager::IsPlaying(const char* movie, const char* clip)
{
    swfcore::CharacterHandle handle = FindClip(movie, clip);
    return handle.isValid() && handle.isPlaying();
}

void FlashManager::SetText(const char* movie, const char* clip, const char* text)
{
    // The race's timer and speedometer texts change every frame.
    ZKLegacy::Api::frame_trace("FlashManager::SetText %s %s %s", movie, clip, text);
    SetTextByHandle(FindClip(movie, clip), text);
}

void FlashManager::SetHtmlText(const char* movie, const char* clip, const char* html)
{
    ZKLegacy::Api::frame_trace("FlashManager::SetHtmlText %s %s %s", movie, clip, html);
    SetHtmlTextByHandle(FindClip(movie, clip), html);
}

void FlashManager::SetTextByHandle(swfcore::CharacterHandle handle, const char* text)
{
    if (text == nullptr || !handle.isValid()) {
        return;
    }
    if (!handle.isEditText()) {
        // Other clips get the text as a script member named "text", which is left to the clip's
        // own script to show.
        handle.setMember(swfcore::String("text"), swfcore::ASValue(text));
        return;
    }
    // The race display's texts carry their colours as font tags.
    if (std::strchr(text, '<') != nullptr) {
        handle.setHtmlText(text);
    } else {
        handle.setText(text);
    }
}

void FlashManager::SetHtmlTextByHandle(swfcore::CharacterHandle handle, const char* html)
{
    if (html == nullptr || !handle.isValid()) {
        return;
    }
    if (handle.isEditText()) {
        handle.setHtmlText(html);
    } else {
        handle.setMember(swfcore::String("htmlText"), swfcore::ASValue(html));
    }
}

void FlashManager::SetLabelText(swfcore::CharacterHandle handle, const char* key)
{
    if (key == nullptr || !handle.isValid()) {
        return;
    }
    const Game* game = Game::GetInstance();
    // The key is a string name, not the text itself: it is looked up in the game's current
    // language table, or in table 0 when there is no game.
    const std::string text =
        MenuStringManager::GetInstance()->GetString(key, game != nullptr ? game->GetLanguageTable() : 0);
    handle.setMember(swfcore::String("label"), swfcore::ASValue(text.c_str()));
}

void FlashManager::ReplaceTexture(const char* movie, const char* bitmap, tessel::video::ITexture* texture)
{
    ZKLegacy::Api::debug_out("FlashManager::ReplaceTexture %s %s %d", movie, bitmap, texture != nullptr ? 1 : 0);
    CFlashFX* fx = GetPlayingMovie(movie);
    if (fx == nullptr || bitmap == nullptr || texture == nullptr) {
        return;
    }
    // The size passed along is that of the new texture, so the bitmap takes on its dimensions;
    // ReplaceTextureKeepSize passes the old one instead.
    swfcore::RenderFX::TextureSize size;
    size.width = texture->getSize().Width;
    size.height = texture->getSize().Height;
    fx->replaceTexture(bitmap, texture, &size);
}

void FlashManager::ReplaceTextureKeepSize(const char* movie, const char* bitmap, tessel::video::ITexture* texture)
{
    CFlashFX* fx = GetPlayingMovie(movie);
    if (fx == nullptr || bitmap == nullptr) {
        return;
    }
    tessel::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    // The bitmap's own name leads to the texture registered for it, whose size is then reported
    // for the replacement: a 512x256 texture put in place of a 128x64 bitmap is passed on as
    // 128x64.
    boost::intrusive_ptr<tessel::video::ITexture> registered =
        textures != nullptr ? textures->getTexture(bitmap) : nullptr;
    if (!registered) {
        zkf::Console::Print("Can't Find Texture %s\n", bitmap);
        return;
    }
    if (texture == nullptr) {
        return;
    }
    swfcore::RenderFX::TextureSize size;
    size.width = registered->getSize().Width;
    size.height = registered->getSize().Height;
    fx->replaceTexture(bitmap, texture, &size);
}

void FlashManager::ToMenuCoordinates(int32_t x, int32_t y, float& menuX, float& menuY) const
{
    int32_t width = 0;
    int32_t height = 0;
    // Leaving here also avoids the divisions by a width or height of 0 below.
    if (!GetScreenSize(width, height)) {
        menuX = 0.0f;
        menuY = 0.0f;
        return;
    }
    // The inner cast drops the fraction, so the result is a whole menu unit: 10.8 becomes 10.
    // Multiplying in double before dividing keeps the rest of the precision.
    menuX = float(int32_t(double(x) * kMenuWidth / double(width)));
    menuY = float(int32_t(double(y) * kMenuHeight / double(height)));
}

void FlashManager::ToScreenCoordinates(float menuX, float menuY, float& x, float& y) const
{
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSize(width, height);
    // Nothing is rounded here, so a point taken to the menu and back can differ from the start by
    // the fraction dropped on the way in. With no screen size the result is 0, 0.
    x = menuX * float(width) / kMenuWidth;
    y = menuY * float(height) / kMenuHeight;
}

void FlashManager::SetClipScreenPosition(const char* movie, const char* clip, int32_t x, int32_t y)
{
    swfcore::CharacterHandle handle = FindClip(movie, clip);
    if (!handle.isValid()) {
        return;
    }
    float stageX = 0.0f;
    float stageY = 0.0f;
    // This result stands only when the movie's viewport or stage size below is unknown or zero.
    ToMenuCoordinates(x, y, stageX, stageY);
    // The movie's stage is stretched over its viewport: a movie not made at
    // the design size takes the point in its own stage's units, or the clip
    // would land off the screen point by the ratio of the two sizes.
    CFlashFX* fx = GetMovie(movie);
    swfcore::RootMovie* root = fx != nullptr ? fx->getRoot() : nullptr;
    if (root != nullptr && root->getDefinition() != nullptr) {
        int32_t viewport[4] = {};
        root->getViewport(viewport);
        const float stageWidth = root->getDefinition()->getWidthPixels();
        const float stageHeight = root->getDefinition()->getHeightPixels();
        if (viewport[2] > 0 && viewport[3] > 0 && stageWidth > 0.0f && stageHeight > 0.0f) {
            // Takes off the viewport's corner, then scales to the stage: x 300 in a viewport that
            // starts at 100 and is 1024 wide, on a stage 512 wide, gives 200 * 512 / 1024 = 100.
            stageX = float(int32_t(double(x - viewport[0]) * stageWidth / double(viewport[2])));
            stageY = float(int32_t(double(y - viewport[1]) * stageHeight / double(viewport[3])));
        }
    }
    // The clip's position is in its parent's space: the ancestors' offsets
    // come off, so that the clip itself lands on the point.
    double sumX = 0.0;
    double sumY = 0.0;
    // Climbs until a parent handle is no longer valid, adding up each ancestor's x and y. With the
    // target at 150 and parents at 20 and 30, the clip is set to 100 in its parent's space.
    for (swfcore::CharacterHandle parent = handle.getParent(); parent.isValid(); parent = parent.getParent()) {
        swfcore::ASValue value;
        parent.getMember(value, swfcore::String("x"));
        sumX += value.toNumber();
        parent.getMember(value, swfcore::String("y"));
        sumY += value.toNumber();
    }
    handle.setPosition(float(double(stageX) - sumX), float(double(stageY) - sumY));
}

void FlashManager::AddInputHandler(int32_t eventType, InputHandler handler)
{
    // Empty handlers are turned away here, which is why OnFlashEvent can call each one without a
    // test. Handlers of one event type run in the order they were added.
    if (handler) {
        m_inputHandlers[eventType].push_back(std::move(handler));
    }
}

void FlashManager::SetUpdateFlag(const char* movie, bool catchUp)
{
    ZKLegacy::Api::debug_out("FlashManager::SetUpdateFlag %s %d", movie, catchUp ? 1 : 0);
    if (CFlashFX* fx = GetMovie(movie)) {
        fx->SetFrameCatchUp(catchUp);
    }
}

void FlashManager::SetMovieInputEnabled(const char* movie, bool enabled)
{
    if (enabled) {
        EnableMovieInput(movie);
    } else {
        DisableMovieInput(movie);
    }
}

void FlashManager::ShowMovie(const char* movie)
{
    SetMovieVisible(movie, true);
}

void FlashManager::HideMovie(const char* movie)
{
    SetMovieVisible(movie, false);
}

// Moves the clip to the given screen point; nothing is handed back.
void FlashManager::GetClipAbsolutePosition(const char* movie, const char* clip, int32_t x, int32_t y)
{
    SetClipScreenPosition(movie, clip, x, y);
}

void FlashManager::ReplaceTextureByName(const char* movie, const char* bitmap, const char* textureName)
{
    ZKLegacy::Api::debug_out("FlashManager::ReplaceTextureByName %s %s %s", movie, bitmap, textureName);
    tessel::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    // Checked before the texture is requested, so nothing is looked up for a movie that is not
    // playing.
    if (GetPlayingMovie(movie) == nullptr || textureName == nullptr || textures == nullptr) {
        return;
    }
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->getTexture(textureName);
    if (!texture) {
        ZKLegacy::Api::debug_out("FlashManager: no texture %s for %s", textureName, movie);
        return;
    }
    // The counted pointer holds the texture for the whole of this call.
    ReplaceTexture(movie, bitmap, texture.get());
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
    if (CFlashFX* fx = GetPlayingMovie(movie)) {
        // With no function name, or no playing movie, the caller gets a default value, which
        // cannot be told apart from a function that returned nothing.
        swfcore::ASValue result;
        if (function != nullptr) {
            fx->getRootHandle().invokeMethod(result, function, arguments, count);
        }
        return result;
    }
    return swfcore::ASValue();
}

bool FlashManager::OnEvent(const zkf::CoreEvent& /*event*/)
{
    return false;
}

void FlashManager::OnFlashEvent(swfcore::InputEvent& event)
{
    if (event.handled) {
        return;
    }
    // Searched with find rather than [], so event types nobody listens to do not fill the map with
    // empty lists.
    const auto found = m_inputHandlers.find(event.type);
    if (found == m_inputHandlers.end()) {
        return;
    }
    // A handler may add handlers: the list is copied.
    const std::vector<InputHandler> handlers = found->second;
    // The handled flag is tested only once, before the loop: a handler that sets it does not keep
    // the later ones from running.
    for (const InputHandler& handler : handlers) {
        handler(event);
    }
}

void FlashManager::onFSCommand(const char* /*command*/, const char* /*arguments*/) {}

bool FlashManager::acceptInputEvent(const swfcore::InputEvent& /*event*/)
{
    return true;
}

void FlashManager::onScriptInitialized(swfcore::ASObject* /*scriptClass*/) {}
