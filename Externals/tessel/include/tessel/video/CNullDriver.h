#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

// The driver used when nothing is to be drawn: the driver state works as
// usual, textures keep their client data, and everything that would reach a
// graphics interface does nothing and answers false or null.
class CNullDriver : public IVideoDriver {
public:
    explicit CNullDriver(CZkfDevice* device);
    ~CNullDriver() override;

    u32 getDriverType() const override { return 0; }
    // R5G6B5.
    u32 getColorFormat() const override { return 5; }

    bool begin2DMode() override { return true; }
    bool end2DMode() override { return true; }

    // Textures and buffers of client data only.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override;
    boost::intrusive_ptr<IBuffer> createBuffer(const SBufferDesc& desc) override;

    // Flag 1 draws the pending batch and answers whether one was drawn;
    // nothing else reaches a graphics interface, so it answers false.
    bool flush(u32 flags) override;

    // ---- Textures, queries, syncs and render buffers ----
    // The texture is re-created in place; queries, syncs and render buffers
    // stay the base's null answers.
    bool resetTexture(ITexture* texture, const STextureDesc& desc) override;
    // ---- end of textures, queries, syncs and render buffers ----

protected:
    // Without a screen nothing is presented; the clear flags still clear.
    void swapBuffersImpl(u32 /*clearFlags*/) override {}
    // The current batch when it holds geometry: it is counted as a draw
    // and emptied.
    bool drawPendingBatch() override;

private:
    std::unique_ptr<CTextureManager> m_OwnTextureManager;
};

// Always succeeds.
boost::intrusive_ptr<IVideoDriver> createNullDriver(CZkfDevice* device);

}  // namespace tessel::video
