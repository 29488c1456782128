#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "swfcore/core/Array.h"
#include "tessel/video/IVideoDriver.h"

namespace swfcore {

class BitmapTextureCache;
class GlyphProvider;
class Player;

// The process-wide state the players share: the list of live Players (each
// joins at construction and leaves when destroyed), the glyph caches, the
// counter of movie-definition serial numbers and the engine's driver. Library
// setup makes one and owns the caches it hands in.
class LibraryContext {
public:
    LibraryContext() = default;
    LibraryContext(const LibraryContext&) = delete;
    LibraryContext& operator=(const LibraryContext&) = delete;

    void addPlayer(Player* player) { mPlayers.push_back(player); }
    void removePlayer(Player* player) { mPlayers.removeValue(player); }
    const Array<Player*>& getPlayers() const { return mPlayers; }

    GlyphProvider* getGlyphProvider() const { return mGlyphProvider; }
    BitmapTextureCache* getBitmapFontCache() const { return mBitmapFontCache; }
    void setCaches(GlyphProvider* glyphProvider, BitmapTextureCache* bitmapFontCache)
    {
        mGlyphProvider = glyphProvider;
        mBitmapFontCache = bitmapFontCache;
    }
    // The next movie definition's serial number.
    int32_t nextSerial() { return mSerial++; }
    tessel::video::IVideoDriver* getDriver() const { return mDriver.get(); }
    void setDriver(tessel::video::IVideoDriver* driver) { mDriver = driver; }

private:
    Array<Player*> mPlayers;
    GlyphProvider* mGlyphProvider = nullptr;
    BitmapTextureCache* mBitmapFontCache = nullptr;
    int32_t mSerial = 0;
    boost::intrusive_ptr<tessel::video::IVideoDriver> mDriver;
};

}  // namespace swfcore
