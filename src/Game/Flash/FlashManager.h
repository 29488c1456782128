#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {
class RenderFX;
}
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
// start-up need it. Until the host lands it plays no movie; each call leaves
// a trace line, and it remembers which clips are shown.
class FlashManager {
public:
    // The host, made on first use.
    static FlashManager* GetInstance();
    static void DestroyInstance();
    FlashManager();
    virtual ~FlashManager();

    // Starts the player on the engine device, with the framework's input.
    void Init(const boost::intrusive_ptr<tessel::IDevice>& device, zkf::InputManager* input);
    // Loads a movie by file name; `cursors` input cursors.
    bool LoadMovie(const char* movie, int32_t cursors, int32_t flags);
    // Whether the movie advances with Update.
    void SetUpdateFlag(const char* movie, bool update);
    void SetMovieInputEnabled(const char* movie, bool enabled);
    // Advances every loaded movie.
    void Update(int64_t dt);
    void Render();

    // Shows or hides a clip of a loaded movie.
    void SetVisible(const char* movie, const char* clip, bool visible);
    // Whether a clip was last shown; every clip starts hidden.
    bool IsVisible(const char* movie, const char* clip) const;
    // Sends a clip to a frame, playing on from there or stopping.
    void GotoFrame(const char* movie, const char* clip, int32_t frame, bool play);
    // Sends a clip to a labelled frame, playing on from there or stopping.
    void GotoLabel(const char* movie, const char* clip, const char* label, bool play);
    // The loaded movie of that file name; none until the host lands.
    swfcore::RenderFX* GetMovie(const char* movie);
    void SetText(const char* movie, const char* clip, const char* text);
    // Replaces a bitmap of the movie by an engine texture, given or by name.
    void ReplaceTexture(const char* movie, const char* bitmap, tessel::video::ITexture* texture);
    void ReplaceTextureByName(const char* movie, const char* bitmap, const char* textureName);
    void ShowMovie(const char* movie);
    void HideMovie(const char* movie);

    // A handle to a clip of a loaded movie, for listeners and repeated use;
    // empty for a movie or clip that is not there.
    swfcore::CharacterHandle GetCharacterHandle(const char* movie, const char* clip);
    // The clip's text as HTML (the speedometer colours its digits).
    void SetHtmlText(const char* movie, const char* clip, const char* html);
    // Calls a function the movie's script installed on its root, with the
    // arguments in order, and gives its answer. Without the movie the answer
    // is the one last set for that function, else undefined.
    swfcore::ASValue InvokeRootFunction(const char* movie, const char* function, const swfcore::ASValue* arguments,
                                        int32_t count);
    void SetRootFunctionAnswer(const char* movie, const char* function, const swfcore::ASValue& answer);

private:
    // Answers of root functions, by (movie, function), for movies not loaded.
    std::map<std::pair<std::string, std::string>, swfcore::ASValue> m_rootAnswers;
    // (movie, clip) of every clip shown.
    std::set<std::pair<std::string, std::string>> m_visible;
};
