/*
 * Gives tests a windowless engine device whose driver reports its frame calls as trace lines, and
 * a log that collects them. A call into the driver goes through the trace output to the installed
 * sink, which strips the line end and appends the text to the living log, so driver lines and
 * other trace lines share one order. The log must exist before the calls it should see. The sink
 * is cleared when a log goes, whichever log set it last, so keep only one log alive at a time.
 */
#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "ZKLegacy/Commons.h"
#include "tessel/CEngineObjectFactory.h"
#include "tessel/COSOperator.h"
#include "tessel/IDevice.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CRenderTargetStack.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/app/App.h"

// The game's calls into the driver go to the trace, beside the managers'
// stand-ins, so that one log shows the order of everything.
class RecordingDriver : public tessel::video::CNullDriver {
public:
    RecordingDriver() : tessel::video::CNullDriver(nullptr)
    {
        // The base gets no device, so the stack is given a 1136 by 640 screen target here, before
        // a frame begins.
        pushRenderTarget(new tessel::video::CScreenRenderTarget(this, tessel::core::dimension2di(1136, 640)));
    }
    bool beginScene(tessel::s32 window) override
    {
        // Logged before the base call, so whatever the base traces comes after this line.
        ZKLegacy::Api::debug_out("driver beginScene %d", static_cast<int>(window));
        return tessel::video::CNullDriver::beginScene(window);
    }
    bool endScene() override
    {
        // Without a real target the clears stay pending; the last is this
        // frame's.
        const std::vector<tessel::u32> clears = getRenderTargetStack().getPendingClearFlags();
        // Read before the base ends the scene. With no pending clear there is no line, and back()
        // would be invalid; with flags 1 and then 3 pending the line is "driver clear 3".
        if (!clears.empty()) {
            ZKLegacy::Api::debug_out("driver clear %u", clears.back());
        }
        ZKLegacy::Api::debug_out("driver endScene");
        return tessel::video::CNullDriver::endScene();
    }
    bool begin2DMode() override
    {
        // Answers true without asking the base, so the switch to 2D succeeds in a test.
        ZKLegacy::Api::debug_out("driver 2D on");
        return true;
    }
    bool end2DMode() override
    {
        ZKLegacy::Api::debug_out("driver 2D off");
        return true;
    }
    void onEndFrame() override
    {
        ZKLegacy::Api::debug_out("driver onEndFrame");
        tessel::video::CNullDriver::onEndFrame();
    }
};

// A device without a window: the recording driver, the engine's file system
// over the framework's, a GUI environment and a 2D drawer.
class GameTestDevice : public tessel::IDevice {
public:
    explicit GameTestDevice(zkf::App* application) : tessel::IDevice(tessel::SCreationParameters())
    {
        // The order matters: the drawer takes the driver, and the GUI environment takes the file
        // system, the driver and the OS operator, so it comes last. Without an application the
        // factory gets a null framework file system.
        tessel::CEngineObjectFactory& factory = tessel::CEngineObjectFactory::getInstance();
        m_OSOperator = new tessel::COSOperator("linux - test");
        m_FileSystem = factory.createFileSystem(application != nullptr ? application->GetFs() : nullptr);
        m_VideoDriver = new RecordingDriver();
        m_2DDrawer = new tessel::video::C2DDrawer(m_VideoDriver.get());
        m_GUIEnvironment = factory.createGUIEnvironment(m_FileSystem.get(), m_VideoDriver.get(), m_OSOperator.get());
    }
    void yield() override {}
    void sleep(tessel::u32, bool) override {}
    void setOption(bool) override {}
    // With the two answers below, code that waits for a window in front keeps running.
    bool isWindowActive() const override { return true; }
    bool isWindowFocused() const override { return true; }
    bool isWindowMinimized() const override { return false; }
    void closeDevice() override {}
    void setResizable(bool) override {}

    // Shares its signature with MakeNone, so a test can pass either where a device factory is
    // expected; MakeNone plays the creation that yields no device.
    static boost::intrusive_ptr<tessel::IDevice> Make(zkf::App* application) { return new GameTestDevice(application); }
    static boost::intrusive_ptr<tessel::IDevice> MakeNone(zkf::App*) { return nullptr; }

protected:
    // The device does not ask to quit, so a loop that runs on it needs another way to end.
    bool runImpl() override { return true; }
};

// Collects trace lines while it lives.
class TraceLog {
public:
    // The sink keeps the address of this object, which is why copying is deleted.
    TraceLog() { ZKLegacy::Api::SetTraceSink(&TraceLog::Add, this); }
    ~TraceLog() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    std::vector<std::string> lines;

    // Lines that start with `prefix`, in order.
    std::vector<std::string> Starting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            // Searching backwards from position 0 can match only at the start of the line. An
            // empty prefix matches every line.
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }
    // Counts by prefix, so "driver 2D" counts both the on and the off lines.
    int Count(const std::string& prefix) const { return static_cast<int>(Starting(prefix).size()); }
    // Index of the first line starting with `prefix`, or -1.
    int Find(const std::string& prefix) const
    {
        // Comparing two results checks the order of two events, but -1 sorts before every index,
        // so rule it out first.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) == 0) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private:
    static void Add(const char* line, void* user)
    {
        std::string text(line);
        // Drops all trailing newlines, so "a\n\n" is stored as "a"; newlines inside the text stay.
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        static_cast<TraceLog*>(user)->lines.push_back(text);
    }
};
