/*
 * A video driver that needs no graphics device: textures and buffers come from their null
 * versions, and the screen target takes its size from the creation settings. The constructor sets
 * up the texture manager before anything else, and the destructor releases resources while that
 * manager still exists.
 */
#include "tessel/video/CNullDriver.h"

#include "tessel/os/Printer.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/app/App.h"
#include "zkf/app/CreationSettings.h"

namespace tessel::video {

namespace {

// The window size the creation settings ask for; 0 where they leave it open.
core::vector2di settingsWindowSize()
{
    // Without an application the size is 0 by 0. Width and height are judged separately, so one
    // can be set while the other stays 0.
    zkf::App* application = zkf::App::GetInstance();
    if (application == nullptr) {
        return core::vector2di(0, 0);
    }
    const zkf::CreationSettings& settings = application->GetCreationSettings();
    const s32 width = settings.width != zkf::CREATION_UNSET ? settings.width : 0;
    const s32 height = settings.height != zkf::CREATION_UNSET ? settings.height : 0;
    return core::vector2di(width, height);
}

}  // namespace

CNullDriver::CNullDriver(CZkfDevice* device)
    : IVideoDriver(device, 0xFFFFFFFFu), m_OwnTextureManager(std::make_unique<CTextureManager>(this))
{
    // The base class only gets a pointer; this class owns the manager and must clear the pointer
    // again in its destructor.
    setTextureManager(m_OwnTextureManager.get());
    // The image files the engine reads and writes.
    addImageFormats(*m_OwnTextureManager);
    DriverName = "NullDriver";
    VendorName = "Not available on this driver.";
    os::Printer::log("    Driver : Null", ELL_INFORMATION);
    os::Printer::log("    Renderer : NullDriver", ELL_INFORMATION);
    const core::vector2di windowSize = settingsWindowSize();
    setScreenArea(windowSize, core::vector2di(0, 0));
    createBatchesAndScratch();
    saveDetectedFeatures();
    init(new CScreenRenderTarget(this, core::dimension2di(windowSize.X, windowSize.Y)), SDriverLimits());
}

CNullDriver::~CNullDriver()
{
    // Runs first so that resources can still reach the texture manager. The manager itself is
    // destroyed with the members, after this body.
    releaseResources();
    setTextureManager(nullptr);
}

bool CNullDriver::flush(u32 flags)
{
    // Compared for equality, not tested as a bit: the flag combined with others draws nothing and
    // returns false. True means that a pending batch was drawn.
    return flags == EFF_DRAW_PENDING_BATCH && drawPendingBatch();
}

bool CNullDriver::drawPendingBatch()
{
    return IVideoDriver::drawPendingBatch();
}

boost::intrusive_ptr<ITexture> CNullDriver::createTexture(const char* name, const STextureDesc& desc)
{
    return createNullTexture(name, this, desc);
}

bool CNullDriver::resetTexture(ITexture* texture, const STextureDesc& desc)
{
    if (!texture) {
        return false;
    }
    // The requested format and layout are passed on as the actual ones too, since nothing here
    // converts them.
    texture->reset(desc, desc.pixelFormat, desc.layout);
    return true;
}

boost::intrusive_ptr<IBuffer> CNullDriver::createBuffer(const SBufferDesc& desc)
{
    return createNullBuffer(this, desc);
}

boost::intrusive_ptr<IVideoDriver> createNullDriver(CZkfDevice* device)
{
    return new CNullDriver(device);
}

}  // namespace tessel::video
