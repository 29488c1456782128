/*
 * Stands in for a graphics driver and a texture target so that tests can see which hooks ran and
 * in what order. The driver's hooks and the target's bind and unbind append text to the driver's
 * one call list, and the driver's last* and batch* fields keep the arguments and state that the
 * text leaves out. Nothing is drawn, and tests empty the list themselves when they want a fresh
 * start.
 */
#pragma once

#include <string>
#include <vector>

#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace tesseltest {

// A driver that records what reaches its graphics hooks, in order, as text.
class RenderTargetTestDriver : public tessel::video::IVideoDriver {
public:
    RenderTargetTestDriver() : IVideoDriver(0xFFFFFFFFu) {}

    tessel::u32 getDriverType() const override { return 0; }

    // Marks a batch as open without any geometry. drawPendingBatch closes it again, so a test
    // calls this once for each batch it expects to be drawn.
    void beginBatch() { setBatching(true); }

    std::vector<std::string> calls;
    // What readPixels returns; a test can set it to false to act out a failed read.
    bool readResult = true;
    tessel::core::recti lastRect;
    tessel::u32 lastPitch = 0;
    tessel::u32 lastRotation = 0;
    // The current target's rectangles as the last batch was drawn.
    tessel::core::recti batchViewport;
    tessel::core::recti batchScissor;

protected:
    bool drawPendingBatch() override
    {
        calls.push_back("draw batch");
        // Copies the rectangles at the moment of drawing, which lets a test prove that the batch
        // was drawn before a change took effect. With an empty stack there is no target and the
        // earlier copies stay.
        if (const tessel::video::IRenderTarget* target = getCurrentRenderTarget()) {
            batchViewport = target->getViewport();
            batchScissor = target->getScissor();
        }
        setBatching(false);
        return true;
    }
    void clearImpl(tessel::u32 flags) override
    {
        // Reads the values from the driver at call time, so the text shows what was in force when
        // the clear ran. std::to_string prints six decimals, so a depth of 0.5 reads "0.500000".
        const tessel::video::SClearValues values = getClearValues();
        calls.push_back("clear " + std::to_string(flags) + " colour " + std::to_string(values.ClearColor.color) +
                        " depth " + std::to_string(values.ClearDepth));
    }
    bool readPixels(const tessel::core::recti& rect, tessel::u32 /*pixelFormat*/, tessel::u32 pitch,
                    tessel::u32 /*rowOrder*/, tessel::u32 rotation, void* /*destination*/) override
    {
        calls.push_back("read");
        lastRect = rect;
        lastPitch = pitch;
        lastRotation = rotation;
        return readResult;
    }
    bool writePixels(const tessel::core::recti& rect, tessel::u32 /*pixelFormat*/, tessel::u32 /*pitch*/,
                     tessel::u32 /*rowOrder*/, const void* /*source*/) override
    {
        calls.push_back("write");
        lastRect = rect;
        return true;
    }
    void setViewportImpl(const tessel::core::recti& viewport) override
    {
        // Only the size goes into the text; two viewports of equal size at different places look
        // the same here.
        calls.push_back("viewport " + std::to_string(viewport.getWidth()) + "x" + std::to_string(viewport.getHeight()));
    }
    void setScissorImpl(bool enabled, const tessel::core::recti& /*scissor*/) override
    {
        calls.push_back(enabled ? "scissor on" : "scissor off");
    }
};

// A target that records its binds into its driver's call list.
class RecordingTarget : public tessel::video::CFrameBufferRenderTarget {
public:
    RecordingTarget(RenderTargetTestDriver* driver, std::string name, tessel::u32 antialiasingMode = 0)
        : CFrameBufferRenderTarget(driver, antialiasingMode), m_driver(driver), m_name(std::move(name))
    {
    }
    // Replaces the base class's bind, so it has to reset the rebind flag itself.
    void bind() override
    {
        m_driver->calls.push_back("bind " + m_name);
        setNeedsRebind(false);
    }
    void unbind() override { m_driver->calls.push_back("unbind " + m_name); }

private:
    // Not owned: the driver must still exist whenever the target is bound or unbound.
    RenderTargetTestDriver* m_driver;
    std::string m_name;
};

}  // namespace tesseltest
