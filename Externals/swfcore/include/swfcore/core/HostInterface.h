#pragma once

#include <cstdint>

#include "swfcore/core/String.h"

namespace zkf {
class Stream;
}
namespace tessel::video {
class ITexture;
}

namespace swfcore {

// The device font a text asks for.
struct FontDescription {
    const char* name = "";
    bool bold = false;
    bool italic = false;
};

// The host's answer: the font file, and whether the player reads it whole
// into memory (true when the host leaves it) or keeps it open.
struct FontFileInfo {
    String path;
    bool loadIntoMemory = true;
};

// A texture size handed to the host and back.
struct TextureSize {
    int32_t width = 0;
    int32_t height = 0;
};

// What the game provides to the player: printing of its log, opening of
// files, the files of device fonts and the textures of named bitmaps.
// Installed by init_library.
class HostInterface {
public:
    virtual ~HostInterface() = default;

    // The file of a device font; false when there is none. Bitmap fonts are
    // files whose path holds ".fnt"; anything else is opened by FreeType.
    virtual bool findFontFile(const FontDescription&, FontFileInfo&) { return false; }
    // A texture for a bitmap name, with one reference for the caller, or
    // null: the player then keeps its own bitmap.
    virtual void loadTexture(tessel::video::ITexture*& out, const char*, int32_t) { out = nullptr; }
    // The same, given the bitmap's size; `size` comes back as the size of
    // the texture supplied.
    virtual void loadTexture(tessel::video::ITexture*& out, const char* name, TextureSize&)
    {
        loadTexture(out, name, 0);
    }

    // Gives back the reference of a texture loadTexture supplied.
    virtual void releaseTexture(tessel::video::ITexture*) {}
    // Runs engine work waiting for this thread (texture loads finishing);
    // the number of tasks still pending after it.
    virtual int32_t runPendingTasks() { return 0; }

    // A stream over the file at `path`, or null; the caller deletes it. The
    // default opens a framework file stream for reading, whatever `mode`
    // asks: the player never writes through the host.
    virtual zkf::Stream* openFile(const char* path, const char* mode);
    // Receives one log text: level 0 for messages, 1 for errors, 2 for what
    // scripts trace (swfcore::LogLevel). The result
    // is handed back to whoever logged. The default prints the text as it
    // is (never as a format) on the framework console.
    virtual int print(int level, const char* text);
};

}  // namespace swfcore
