#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "swfcore/display/CharacterHandle.h"

class CFlashFX;
#include "swfcore/script/ASValue.h"

namespace swfcore {
class HostInterface;
class RenderFX;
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

// The Flash UI host, as far as the quest icons, the race display and the
// start-up need it. It plays one movie per file read through the engine's
// file system and draws them over the scene in the order they were loaded.
// Every call also leaves a trace line, and it remembers which clips were
// shown, which is what IsVisible answers for a movie that is not loaded.
class FlashManager {
public:
    // The host, made on first use.
    static FlashManager* GetInstance();
    static void DestroyInstance();
    FlashManager();
    virtual ~FlashManager();

    // Keeps the engine device whose file system the movies are read from
    // and whose driver draws them; the player starts with the first movie
    // that loads. The framework's mouse reaches every movie as cursor 0.
    void Init(const boost::intrusive_ptr<tessel::IDevice>& device, zkf::InputManager* input);
    // Loads a movie by file name; `cursors` input cursors. A movie already
    // loaded is kept. False when the file cannot be read, which is reported
    // once per name.
    bool LoadMovie(const char* movie, int32_t cursors, int32_t flags);
    // Whether the movie advances with Update.
    void SetUpdateFlag(const char* movie, bool update);
    void SetMovieInputEnabled(const char* movie, bool enabled);
    // Advances every loaded movie whose update flag is on.
    void Update(int64_t dt);
    // Draws every shown movie, in load order, over the whole window.
    void Render();

    // Shows or hides a clip of a loaded movie.
    void SetVisible(const char* movie, const char* clip, bool visible);
    // The clip's own visibility in a loaded movie; otherwise whether it was
    // last shown (every clip starts hidden).
    bool IsVisible(const char* movie, const char* clip) const;
    // Sends a clip to a frame, playing on from there or stopping.
    void GotoFrame(const char* movie, const char* clip, int32_t frame, bool play);
    // Sends a clip to a labelled frame, playing on from there or stopping.
    void GotoLabel(const char* movie, const char* clip, const char* label, bool play);
    // The loaded movie of that file name, or null.
    swfcore::RenderFX* GetMovie(const char* movie);
    // A handle of the clip; empty when the movie or the clip is missing.
    swfcore::CharacterHandle GetCharacterHandle(const char* movie, const char* clip);
    void SetText(const char* movie, const char* clip, const char* text);
    // Replaces a bitmap of the movie by an engine texture, given or by name.
    void ReplaceTexture(const char* movie, const char* bitmap, tessel::video::ITexture* texture);
    void ReplaceTextureByName(const char* movie, const char* bitmap, const char* textureName);
    void ShowMovie(const char* movie);
    void HideMovie(const char* movie);

    // The clip's text as HTML (the speedometer colours its digits).
    void SetHtmlText(const char* movie, const char* clip, const char* html);
    // Calls a function the movie's script installed on its root, with the
    // arguments in order, and gives its answer. Without the movie the answer
    // is the one last set for that function, else undefined.
    swfcore::ASValue InvokeRootFunction(const char* movie, const char* function, const swfcore::ASValue* arguments,
                                        int32_t count);
    void SetRootFunctionAnswer(const char* movie, const char* function, const swfcore::ASValue& answer);

private:
    struct Movie {
        std::string name;
        std::unique_ptr<CFlashFX> fx;
        bool update = true;
        bool shown = true;
    };

    Movie* Find(const char* movie);
    // The clip's handle in a loaded movie; false when either is missing.
    bool FindClip(const char* movie, const char* clip, swfcore::CharacterHandle& out);
    void StartPlayer();

    // Answers of root functions, by (movie, function), for movies not loaded.
    std::map<std::pair<std::string, std::string>, swfcore::ASValue> m_rootAnswers;
    // (movie, clip) of every clip shown.
    std::set<std::pair<std::string, std::string>> m_visible;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    // In load order, which is the drawing order.
    std::vector<Movie> m_movies;
    // Names already reported as unreadable.
    std::set<std::string> m_unreadable;
    std::unique_ptr<swfcore::HostInterface> m_host;
    // The player library was started here and is shut down with the host.
    bool m_ownsPlayer = false;
};
