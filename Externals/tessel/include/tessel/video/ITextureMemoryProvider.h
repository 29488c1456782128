#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/ITextureFwd.h"

namespace tessel::video {

// What a streamed texture asks about its memory: how much of it may stay,
// whether a proxy stands in while it loads, and the accounting of the bytes
// it holds against a budget. Textures without one are never streamed.
class ITextureMemoryProvider : public IReferenceCounted {
public:
    // Levels the texture should leave out when it loads.
    virtual u32 getLevelsToDrop(const ITexture* texture) const = 0;
    virtual bool canKeepAllLevels(const ITexture* texture) const = 0;
    // True when evicted data need not come back through a loading task.
    virtual bool keepsDataResident(const ITexture* texture) const = 0;
    virtual bool wantsImmediateLoad(const ITexture* texture) const = 0;
    virtual bool wantsProxy(const ITexture* texture) const = 0;
    // Levels of the smallest end of the chain a proxy keeps.
    virtual u32 getProxyLevelCount(const ITexture* texture) const = 0;
    // A proxy some other texture already made for this one, or null.
    virtual boost::intrusive_ptr<ITexture> findProxy(const ITexture* texture) const = 0;

    // Counts the texture's memory; false when it does not fit.
    virtual bool acquire(ITexture* texture) = 0;
    // The texture is destroyed or re-initialised: it no longer counts.
    virtual void release(ITexture* texture) = 0;
    // The driver set the texture on a texture unit.
    virtual void used(ITexture* texture) = 0;
    // Makes room for `bytes` more; false when it cannot.
    virtual bool reserve(u32 bytes) = 0;
};

}  // namespace tessel::video
