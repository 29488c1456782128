#pragma once

#include <cstdint>
#include <string>

#include "tessel/core/vector2d.h"
#include "tessel/video/SColor.h"

namespace sociallib {
class CMemoryStream;
}
namespace tessel::gui {
class IGUIFont;
}
namespace tessel::video {
class IVideoDriver;
}

// The game's small stateless utilities (GameUtils): input tests on the
// framework's keyboard and mouse 0, C-string tests, wide conversion, arrays
// of the save images' streams, waveforms and value scaling.
namespace GameUtils {

// The pointer position of mouse 0 in window pixels.
tessel::core::vector2di GetInputPosition();
// Keys of keyboard 0 by the framework's key number. Each reads the key's
// state word: down now, down at the start of the frame, changes this frame.
bool IsKeyDown(int key);
// Up at the start of the frame and went down during it.
bool WasKeyPressed(int key);
// Down at the start of the frame and went up during it.
bool WasKeyReleased(int key);
bool WasEitherKeyReleased(int key1, int key2);
// The offset (0 to count - 1) of the first key from `firstKey` on that was
// released, or -1.
int FirstReleasedKey(int firstKey, int count);

// The same tests on a state word (bit 15 down, bit 14 down at the start of
// the frame, bits 0 to 13 the changes during it).
bool IsDownWord(uint16_t state);
bool WasPressedWord(uint16_t state);
bool WasReleasedWord(uint16_t state);

// The tail of `text` that equals `part` ignoring ASCII case, or null; null
// too for a missing or empty text or part.
const char* FindTailNoCase(const char* text, const char* part);
// Case-sensitive; an empty prefix or suffix always matches.
bool StartsWith(const char* text, const char* prefix);
bool EndsWith(const char* text, const char* suffix);
// `text` as wide characters in `destination`, which holds text.size() + 1 of
// them; bytes convert as in the "C" locale (ASCII to the same values).
// Answers `destination`.
wchar_t* ToWideString(wchar_t* destination, const std::string& text);

// Immediate 2D drawing with the video driver. A null font is the default
// one: font 3 of the skin of the GUI environment the driver's 2D drawing
// holds (none there: texts measure (0, 0) and draw nothing).
// World transform to the identity and a new material of the plain 2D
// renderer (3) current; every drawing function calls it first.
void Begin2D(tessel::video::IVideoDriver* driver);
tessel::core::vector2di MeasureText(tessel::video::IVideoDriver* driver, const wchar_t* text,
                                    tessel::gui::IGUIFont* font = nullptr);
// Draws `text` with its upper-left corner at `position`; answers its size.
tessel::core::vector2di DrawText(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& position,
                                 tessel::video::SColor color, const wchar_t* text,
                                 tessel::gui::IGUIFont* font = nullptr);
void DrawTextWithFont(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                      const tessel::core::vector2di& position, tessel::video::SColor color, const wchar_t* text);
void DrawRectangle(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& position,
                   tessel::video::SColor color, const tessel::core::vector2di& size);
// The text on a filled box 2 pixels wider on each side; answers the box's size.
tessel::core::vector2di DrawTextBox(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& position,
                                    tessel::video::SColor textColor, tessel::video::SColor backgroundColor,
                                    const wchar_t* text, tessel::gui::IGUIFont* font = nullptr);

// `count` 8-byte elements as stored in memory, no count before them; answer
// the bytes moved.
uint32_t ReadArray64(sociallib::CMemoryStream& stream, void* destination, uint32_t count);
uint32_t WriteArray64(sociallib::CMemoryStream& stream, const void* source, uint32_t count);

enum WaveformType {
    kWaveNone = 0,
    kWaveSine = 1,      // sin(x), period 2 pi
    kWaveSquare = 2,    // +1 where sin(x) >= 0, else -1
    kWaveTriangle = 3,  // period 1: -1 at whole numbers, +1 halfway
    kWaveSawtooth = 4,  // period 1: 0 at whole numbers, -1 just after the half
};

// The waveform `type` at `x`; any other type answers x unchanged.
float Waveform(float x, int type);

// Scales a value of 0..1 (clamped) towards 0 by a factor up to 1, or towards
// 1 by the fraction factor - 1 beyond it (the town camera's zoom steps).
float ScaleUnitValue(float value, float factor);

}  // namespace GameUtils
