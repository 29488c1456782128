#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/ITexture.h"

namespace tessel::video {

class IVideoDriver;
struct STextureDesc;

// The texture of the null driver: it keeps its client data only and never
// has driver storage, so it is never bound.
class CNullTexture : public ITexture {
public:
    CNullTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc) : ITexture(name, driver, desc) {}

protected:
    // Nothing to upload to: the data counts as handed over.
    bool bindImpl(u32 bindFlags, u32 argument) override;
    bool unbindImpl(u32 /*flags*/, u32 /*argument*/) override { return false; }
    void* mapImpl(u32 /*mode*/, u8 /*face*/, u8 /*level*/) override { return nullptr; }
    void unmapImpl() override {}
    void* getMappedData() override { return nullptr; }
    void generateMipmapsImpl() override {}
};

boost::intrusive_ptr<ITexture> createNullTexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);

}  // namespace tessel::video
