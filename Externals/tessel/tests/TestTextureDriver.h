#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CNullTexture.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"

namespace tesseltest {

// A null texture that reports its destruction to the driver that made it.
class CountedNullTexture : public tessel::video::CNullTexture {
public:
    CountedNullTexture(const char* name, tessel::video::IVideoDriver* driver, const tessel::video::STextureDesc& desc,
                       std::shared_ptr<std::vector<std::string>> destroyed)
        : CNullTexture(name, driver, desc), m_destroyed(destroyed)
    {
    }
    ~CountedNullTexture() override { m_destroyed->push_back(getName()); }

private:
    // Shared, so a texture that outlives its driver still has a record.
    std::shared_ptr<std::vector<std::string>> m_destroyed;
};

// A driver that owns a texture manager and makes null textures, counting
// what it creates and recording what is destroyed.
class TestTextureDriver : public tessel::video::IVideoDriver {
public:
    // `supportedOptions`: the driver options (EDO_*) tests may switch on.
    explicit TestTextureDriver(tessel::u32 supportedOptions = 0) : IVideoDriver(supportedOptions), textures(this)
    {
        setTextureManager(&textures);
    }

    tessel::u32 getDriverType() const override { return 0; }

    boost::intrusive_ptr<tessel::video::ITexture> createTexture(const char* name,
                                                                const tessel::video::STextureDesc& desc) override
    {
        ++created;
        return boost::intrusive_ptr<tessel::video::ITexture>(new CountedNullTexture(name, this, desc, destroyedRecord));
    }

    // As the null driver: the texture is re-created in place.
    bool resetTexture(tessel::video::ITexture* texture, const tessel::video::STextureDesc& desc) override
    {
        texture->reset(desc, desc.pixelFormat, desc.layout);
        return true;
    }

    const std::vector<std::string>& destroyed() const { return *destroyedRecord; }

    int created = 0;
    std::shared_ptr<std::vector<std::string>> destroyedRecord = std::make_shared<std::vector<std::string>>();
    tessel::video::CTextureManager textures;
};

}  // namespace tesseltest
