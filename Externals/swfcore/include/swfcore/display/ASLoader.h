#pragma once

#include <cstdint>

#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/script/ASEventDispatcher.h"

namespace tessel::video {
class ITexture;
}

namespace swfcore {

class ASLoaderInfo;
class MovieDefImpl;

// The container behind an AS3 Loader (class ids 1, 4, 57, 60): the URL it
// loads, the loaded definition, the display object made of it (held
// weakly: the display list owns it) and its LoaderInfo, which it owns and
// makes through the class registry when it is built.
class ASLoader : public DisplayObjectContainer {
public:
    static constexpr int32_t kLoaderId = 60;

    explicit ASLoader(Player* player);

    bool is(int32_t classId) const override { return classId == kLoaderId || DisplayObjectContainer::is(classId); }
    void pushReferents(Player& player) override;
    // contentLoaderInfo and content.
    bool getStandardMember(int32_t index, ASValue& result) override;

    // Replaces the content with what `requestUrl` (relative to the player's
    // working directory) names: a path with ".swf" anywhere becomes a movie
    // child at once, one with ".xml" loads nothing, anything else is an
    // image fetched as a texture by name. Except for ".xml", the request
    // completes at the root movie's next advance.
    void load(const String& requestUrl);
    // Removes the content and forgets it.
    void unload();
    // A queued request's end: an image's texture (when found) becomes a
    // Bitmap child, and the LoaderInfo hears "complete" in every case.
    static void complete(ASObject* loader, tessel::video::ITexture* texture);

    String url;
    StrongRef<MovieDefImpl> definition;
    WeakRef<Character> content;
    StrongRef<ASLoaderInfo> loaderInfo;

protected:
    ~ASLoader() override;
};

// A Loader's information object (class ids 57, 61): an event dispatcher
// with a weak link back to its loader.
class ASLoaderInfo : public ASEventDispatcher {
public:
    static constexpr int32_t kLoaderInfoId = 61;

    explicit ASLoaderInfo(Player* player) : ASEventDispatcher(player) {}

    bool is(int32_t classId) const override { return classId == kLoaderInfoId || ASEventDispatcher::is(classId); }
    // loader and content.
    bool getStandardMember(int32_t index, ASValue& result) override;

    WeakRef<ASLoader> loader;

protected:
    ~ASLoaderInfo() override = default;
};

}  // namespace swfcore
