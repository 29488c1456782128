#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/quaternion.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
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
namespace tessel::scene {
class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace tessel::scene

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

// ---- Scenes of ".bdae" files and their nodes ----

using SceneNodePtr = boost::intrusive_ptr<tessel::scene::ISceneNode>;

// One pose of a sampled animation, relative to the node's parent.
struct PathSample {
    tessel::core::vector3df position;
    tessel::core::quaternion rotation;
};

// The file's scene built through StaticColladaFactory (static buffers bound
// at creation), construction flags 0; none when nothing was built.
SceneNodePtr LoadScene(const char* fileName, tessel::scene::CSceneManager* sceneManager);
// With the default factory and the file's animator (flags 64); the root is
// named after the file.
SceneNodePtr LoadNamedScene(const char* fileName, tessel::scene::CSceneManager* sceneManager);
// `count` such roots from one opening of the file, appended to `out`; false
// at the first construction that builds nothing.
bool LoadSceneInstances(std::vector<SceneNodePtr>& out, const char* fileName,
                        tessel::scene::CSceneManager* sceneManager, int count);

// A node's animator is the first of its list; these answer false, 0 or -1
// for a node without one.
boost::intrusive_ptr<tessel::scene::ISceneNodeAnimator> GetFirstAnimator(const SceneNodePtr& node);
bool IsAnimationFinished(const SceneNodePtr& node);
float GetAnimationProgress(const SceneNodePtr& node);
// False for an index outside the clip table; nothing changes then.
bool SetAnimationClip(const SceneNodePtr& node, int clipIndex, bool loop);
// True whether or not a clip has the name.
bool SetAnimationClipByName(const SceneNodePtr& node, const char* clipName, bool loop);
int GetAnimationClip(const SceneNodePtr& node);
// False when the clip is current already.
bool ChangeAnimationClip(const SceneNodePtr& node, int clipIndex, bool loop);

// Runs the animators and transforms of the node's subtree at once, without
// moving its timelines on; only for a node inside a scene manager.
void AnimateNow(tessel::scene::ISceneNode* node);
void SetNodeVisible(tessel::scene::ISceneNode* node, bool visible, bool animateFirst);
// Animated first; whether the node and all its ancestors are visible.
bool AnimateAndIsVisible(tessel::scene::ISceneNode* node);
void RemoveNode(tessel::scene::ISceneNode* node);
void SetRenderingLayerRecursive(tessel::scene::ISceneNode* node, int layer);
// The node's rotation followed by a quarter turn of -pi/2 about y.
void RotateQuarterTurn(tessel::scene::ISceneNode* node);
// The unsigned angle (0 to pi) between `axisA` and `direction` projected
// along `axisB` onto the plane of axisA and axisA x axisB; the projected
// direction goes to `result`. Both axes are normalised in place.
float AngleInPlane(const tessel::core::vector3df& direction, tessel::core::vector3df& axisA,
                   tessel::core::vector3df& result, tessel::core::vector3df& axisB);
// `count` poses of `node` at even steps over the clip (its end excluded),
// after selecting `clipName` unless it is empty; false without root, node
// or animator, or for a clip name the timeline does not know.
bool SampleAnimationPath(std::vector<PathSample>& samples, tessel::scene::ISceneNode* root,
                         tessel::scene::ISceneNode* node, tessel::scene::ISceneNodeAnimator* animator,
                         const char* clipName, int count);

}  // namespace GameUtils
