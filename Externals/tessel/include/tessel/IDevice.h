#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/CDeviceTaskPump.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/SCreationParameters.h"
#include "tessel/core/tessel_types.h"

namespace tessel {

class COSOperator;
class ILogger;
class ITimer;
namespace collada {
class CColladaAnimationStreamingManager;
class CColladaResFileManager;
}  // namespace collada
namespace core {
class CNamedObjectCollection;
}
namespace debugger {
class CGPUDebugger;
}
namespace gui {
class CGUIEnvironment;
}
namespace io {
class IFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class C2DDrawer;
class IVideoDriver;
}  // namespace video

// The root object of the engine: owns every engine-wide service and steps
// them once per frame through `run`. Built, stepped and destroyed on the main
// thread. The first device starts the engine-wide state (shared strings, the
// main thread's scratch heap, the per-thread state handlers) and the last one
// to go stops it.
class IDevice : public IReferenceCounted {
public:
    explicit IDevice(const SCreationParameters& parameters);
    ~IDevice() override;

    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;

    virtual void yield() = 0;
    virtual void sleep(u32 milliseconds, bool pauseTimer) = 0;
    virtual void setOption(bool on) = 0;
    virtual bool isWindowActive() const = 0;
    virtual bool isWindowFocused() const = 0;
    virtual bool isWindowMinimized() const = 0;
    virtual bool isFullscreen() const;
    virtual u32 getType() const { return 5; }
    virtual void closeDevice() = 0;
    // The game calls it once with true right after creation.
    virtual void setResizable(bool resizable) = 0;
    virtual void setWindowCaption(const char* /*caption*/) {}
    virtual bool isWindowVisible() const { return false; }

    // One frame: ticks the engine clock, runs both task pumps, then the
    // platform step. Answers what the platform step answers.
    bool run();

    video::IVideoDriver* getVideoDriver() const { return m_VideoDriver.get(); }
    scene::CSceneManager* getSceneManager() const { return m_SceneManager.get(); }
    io::IFileSystem* getFileSystem() const { return m_FileSystem.get(); }
    gui::CGUIEnvironment* getGUIEnvironment() const { return m_GUIEnvironment.get(); }
    // The driver's 2D drawer, made before the scene manager and released
    // after the GUI environment.
    video::C2DDrawer* get2DDrawer() const { return m_2DDrawer.get(); }
    COSOperator* getOSOperator() const { return m_OSOperator.get(); }
    ITimer* getTimer() const { return m_Timer.get(); }
    ILogger* getLogger() const { return m_Logger.get(); }
    collada::CColladaResFileManager* getResFileManager() const { return m_ResFileManager.get(); }
    collada::CColladaAnimationStreamingManager* getAnimationStreamingManager() const
    {
        return m_AnimationStreamingManager.get();
    }
    core::CNamedObjectCollection* getNamedObjectCollection() const { return m_NamedObjects.get(); }
    debugger::CGPUDebugger* getGPUDebugger() const { return m_GPUDebugger.get(); }
    const SCreationParameters& getCreationParameters() const { return m_CreationParameters; }
    const CDeviceTaskPump& getTaskPump(int index) const { return index == 0 ? m_FirstTaskPump : m_SecondTaskPump; }
    s32 getFrameCount() const { return m_FrameCount; }

    // Takes the animation streaming manager; giving it the one it holds is a
    // programming error (reported, and the manager is kept).
    void setAnimationStreamingManager(std::unique_ptr<collada::CColladaAnimationStreamingManager> manager);
    // Made by createDeviceEx once the device stands.
    void setNamedObjectCollection(std::unique_ptr<core::CNamedObjectCollection> collection);

    // Number of living devices.
    static int getEngineUsageCount();

    // The engine version text the device reports.
    static constexpr const char* kVersion = "0.1.0.2";

protected:
    // The platform step.
    virtual bool runImpl() = 0;

    boost::intrusive_ptr<video::IVideoDriver> m_VideoDriver;
    boost::intrusive_ptr<video::C2DDrawer> m_2DDrawer;
    boost::intrusive_ptr<gui::CGUIEnvironment> m_GUIEnvironment;
    boost::intrusive_ptr<IReferenceCounted> m_CursorControl;
    boost::intrusive_ptr<scene::CSceneManager> m_SceneManager;
    boost::intrusive_ptr<ITimer> m_Timer;
    boost::intrusive_ptr<ILogger> m_Logger;
    boost::intrusive_ptr<COSOperator> m_OSOperator;
    boost::intrusive_ptr<io::IFileSystem> m_FileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> m_ResFileManager;
    std::unique_ptr<core::CNamedObjectCollection> m_NamedObjects;
    std::unique_ptr<collada::CColladaAnimationStreamingManager> m_AnimationStreamingManager;
    SCreationParameters m_CreationParameters;
    CDeviceTaskPump m_FirstTaskPump;
    CDeviceTaskPump m_SecondTaskPump;
    s32 m_FrameCount = 0;
    std::unique_ptr<debugger::CGPUDebugger> m_GPUDebugger;
};

}  // namespace tessel
