#pragma once

#include "DemoScene.h"
#include "zkf/app/App.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <string>

namespace tessel {
class IDevice;
namespace video {
class IVideoDriver;
}
}  // namespace tessel

namespace zkf::demo {

// Runs the engine on its window: creates the engine device (with the OpenGL
// video driver) and steps it every frame, clears the window to one colour
// through the driver, updates and draws its scene (a camera and an empty
// node), draws a shaded cube and a textured quad (DemoScene) and counts the
// frames. With -frames N it quits by itself after N frames; with -capture
// FILE it writes the last frame drawn to FILE as a binary PPM image; with
// -gui FILE it loads that GUI file into the engine's GUI environment and
// draws the environment over the scene every frame (the mouse works its
// elements: check boxes toggle, windows drag; dialogs that the file's
// element factory would make modal are lifted off their modal screens, so
// that every element of the file reacts). The 2D drawer that draws the
// GUI takes its effects from "DefaultEffects.bdae" in the folder the
// application runs in, or from the file given with -effects FILE.
class DemoApp : public App {
public:
    DemoApp(int argc, char** argv);
    ~DemoApp() override;

    bool Init(CreationSettings& settings) override;
    void Update() override;
    bool OnEvent(const CoreEvent& event) override;

    int64_t GetFrameLimit() const { return mFrameLimit; }
    uint64_t GetFramesDrawn() const { return mFramesDrawn; }

    // The clear colour, red, green, blue in 0..1.
    static constexpr float CLEAR_COLOUR[3] = {0.2f, 0.4f, 0.8f};

private:
    void DrawFrame();

    void WriteCapture() const;
    // False when a GUI file was named and cannot be loaded.
    bool LoadGUI();
    void DrawGUI(tessel::video::IVideoDriver* driver);

    boost::intrusive_ptr<tessel::IDevice> m_DevicePtr;
    DemoScene mScene;
    bool mSceneReady = false;
    std::string mCapturePath;
    std::string mGUIPath;
    std::string mEffectsPath;
    bool mGUIReady = false;
    int64_t mFrameLimit = -1;
    uint64_t mFramesDrawn = 0;
};

}  // namespace zkf::demo
