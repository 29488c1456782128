#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/RenderFX.h"
#include "zkf/event/EventReceiver.h"

namespace swfcore {
class HostInterface;
}  // namespace swfcore
namespace tessel {
class IDevice;
}
namespace tessel::video {
class ITexture;
}
namespace zkf {
class InputManager;
}

// The one place through which the game loads, orders, updates, draws and
// addresses its interface movies. Movies are named by their file name in
// the data directory ("hud.swf"); a clip of a movie by its dotted instance
// path below the root ("money_bar.btn_buy"). Every movie is laid out in the
// menu design space of 1136 x 640 units and stretched over the screen.
// Operations naming a movie that is not loaded do nothing and answer false,
// null or an invalid handle.
class FlashManager : public zkf::EventReceiver, public swfcore::RenderFX::EventListener {
public:
    static constexpr float kMenuWidth = 1136.0f;
    static constexpr float kMenuHeight = 640.0f;

    using InputHandler = std::function<void(swfcore::InputEvent&)>;

    // The manager, made on first use.
    static FlashManager* GetInstance();
    static void DestroyInstance();
    // Joins the framework's event receivers at priority 200.
    FlashManager();
    ~FlashManager() override;

    // Starts the Flash player library with the device's driver and the
    // manager's host, then keeps the device (files, driver, textures) and
    // the input manager (mouse 0 becomes every movie's cursor 0).
    void Init(const boost::intrusive_ptr<tessel::IDevice>& device, zkf::InputManager* input);

    // The movie, loaded when it is not yet: given the screen as viewport,
    // `cursors` cursors, laid out for the screen ("scaleMenus" of its root),
    // and appended to the draw order. A file that cannot be read still
    // gives a movie, which shows nothing. Null only for an empty name.
    CFlashFX* LoadMovie(const char* movie, int32_t cursors, int32_t scaleMode);
    // The loaded movie, or null; never loads.
    CFlashFX* GetMovie(const char* movie);
    void UnloadMovie(const char* movie);
    void UnloadAll();
    // Going through the draw order from last to first: with
    // `unloadUnlisted` false the listed movies are unloaded, with true the
    // others.
    void UnloadMoviesByList(const char* const* movies, int32_t count, bool unloadUnlisted);
    // The pending set becomes the listed names. With `unloadOthers`, loaded
    // movies not listed are unloaded and listed ones need no loading.
    void SetRequiredMovies(const char* const* movies, int32_t count, bool unloadOthers);
    // Loads the byte-wise smallest pending name; true once nothing is left.
    bool LoadNextPendingMovie();
    // The names still to load, in loading order.
    const std::set<std::string>& GetPendingMovies() const { return m_pending; }
    // The loaded movies' names, drawn and updated first to last.
    const std::vector<std::string>& GetDrawOrder() const { return m_drawOrder; }

    // Advances every loaded movie, drawn or not, and gives each the mouse
    // as cursor 0 (ignored by a movie whose input is off).
    void Update(int64_t ms);
    // Draws the drawn movies in order; while the game's dialog flag is set,
    // only "dialog_bubble.swf".
    void Render();
    // Every text field is laid out again and the glyph caches emptied
    // (after a language change).
    void ResetTextCaches();

    // The movie's drawn flag; a hidden movie is still updated.
    void SetMovieVisible(const char* movie, bool visible);
    void SetMoviesVisibleByList(const char* const* movies, int32_t count, bool visible, bool applyToUnlisted);
    void EnableMovieInput(const char* movie);
    void DisableMovieInput(const char* movie);
    // Moves the movie to `position` of the draw order (0 drawn first); a
    // position past the end appends it.
    void SetMovieOrder(const char* movie, int32_t position);
    // Each listed movie to the end in turn: the last listed is drawn on top.
    void BringMoviesToFront(const char* const* movies, int32_t count);
    bool HasInputFocus(const char* movie);

    // Clip operations by movie name and clip path.
    swfcore::CharacterHandle GetCharacterHandle(const char* movie, const char* clip);
    void SetVisible(const char* movie, const char* clip, bool visible);
    bool IsVisible(const char* movie, const char* clip) const;
    void SetHandleVisible(swfcore::CharacterHandle handle, bool visible);
    // To the frame (or labelled frame), playing on from there or stopped.
    void GotoFrame(const char* movie, const char* clip, int32_t frame, bool play);
    void GotoLabel(const char* movie, const char* clip, const char* label, bool play);
    void GotoFrameByHandle(swfcore::CharacterHandle handle, int32_t frame, bool play);
    void GotoLabelByHandle(swfcore::CharacterHandle handle, const char* label, bool play);
    bool IsPlaying(const char* movie, const char* clip);
    // An edit-text field takes the text itself; any other clip as its
    // member "text" (or "htmlText").
    void SetText(const char* movie, const char* clip, const char* text);
    void SetHtmlText(const char* movie, const char* clip, const char* html);
    void SetTextByHandle(swfcore::CharacterHandle handle, const char* text);
    void SetHtmlTextByHandle(swfcore::CharacterHandle handle, const char* html);
    // The clip's member "label" becomes the key's text in the game's
    // current language.
    void SetLabelText(swfcore::CharacterHandle handle, const char* key);
    // Every bitmap of that name in the movie shows the texture at the
    // texture's own size.
    void ReplaceTexture(const char* movie, const char* bitmap, tessel::video::ITexture* texture);
    // The same at the size of the texture registered under the bitmap's
    // name; without one the movie is left as it is.
    void ReplaceTextureKeepSize(const char* movie, const char* bitmap, tessel::video::ITexture* texture);
    // Screen pixels to the menu design space, truncated.
    void ToMenuCoordinates(int32_t x, int32_t y, float& menuX, float& menuY) const;
    // Menu design space to screen pixels.
    void ToScreenCoordinates(float menuX, float menuY, float& x, float& y) const;
    // Places the clip at a screen point: its position in its parent, in the
    // units of the movie's own stage, less its ancestors' offsets.
    void SetClipScreenPosition(const char* movie, const char* clip, int32_t x, int32_t y);

    // Called with every input event of every movie not yet handled, in the
    // order they were added.
    void AddInputHandler(int32_t eventType, InputHandler handler);

    // Names the racing screens still use.
    void SetUpdateFlag(const char* movie, bool catchUp);
    void SetMovieInputEnabled(const char* movie, bool enabled);
    void ShowMovie(const char* movie);
    void HideMovie(const char* movie);
    void GetClipAbsolutePosition(const char* movie, const char* clip, int32_t x, int32_t y);
    void ReplaceTextureByName(const char* movie, const char* bitmap, const char* textureName);

    // Calls a function the movie's script installed on its root, with the
    // arguments in order, and gives its answer; undefined without the movie.
    swfcore::ASValue InvokeRootFunction(const char* movie, const char* function, const swfcore::ASValue* arguments,
                                        int32_t count);

    // The manager never takes a framework event.
    bool OnEvent(const zkf::CoreEvent& event) override;
    // Input events of the movies, before their own dispatch.
    void OnFlashEvent(swfcore::InputEvent& event);
    void onInputEvent(swfcore::InputEvent& event) override { OnFlashEvent(event); }
    void onFSCommand(const char* command, const char* arguments) override;
    bool acceptInputEvent(const swfcore::InputEvent& event) override;
    void onScriptInitialized(swfcore::ASObject* scriptClass) override;

private:
    // A loaded movie that holds a movie: its file could be read.
    CFlashFX* GetPlayingMovie(const char* movie) const;
    swfcore::CharacterHandle FindClip(const char* movie, const char* clip) const;
    // Width and height of the driver's current render target (the screen).
    bool GetScreenSize(int32_t& width, int32_t& height) const;

    boost::intrusive_ptr<tessel::IDevice> m_device;
    zkf::InputManager* m_input = nullptr;
    std::unique_ptr<swfcore::HostInterface> m_host;
    std::map<std::string, std::unique_ptr<CFlashFX>> m_movies;
    // Movies unloaded since the last update, kept until it.
    std::vector<std::unique_ptr<CFlashFX>> m_retired;
    std::vector<std::string> m_drawOrder;
    // The order an update goes through, copied each frame into the same
    // storage.
    std::vector<std::string> m_updateOrder;
    std::set<std::string> m_pending;
    std::map<int32_t, std::vector<InputHandler>> m_inputHandlers;
    // The player library was started here and is shut down with the host.
    bool m_ownsPlayer = false;
};
