#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ILookupTableGenerator.h"
#include "tessel/video/ITexture.h"

namespace tessel::video {

// The registry's value: the texture (whose own name is the entry's name, so
// the entry does not copy it), the file it came from and, for lookup tables,
// the generator that filled it.
struct CTextureManager::STextureEntry : core::CNamedObjectCollection::SEntry {
    explicit STextureEntry(const boost::intrusive_ptr<ITexture>& registered)
        : SEntry(registered->getName(), false), texture(registered)
    {
    }

    bool isHeldOnlyByCollection() const override { return texture->getReferenceCount() == 1; }
    // A texture whose entry is gone must not claim the id any longer: the id
    // may be given to another texture, and the release would hand the wrong
    // one back.
    void onRemoved() override { texture->setId(INVALID_ID); }
    IReferenceCounted* getHeldObject() const override { return texture.get(); }

    std::string filePath;
    // File monitor watch of the file path (shared by a split archive's two
    // textures); 0 for none.
    s32 watchId = 0;
    boost::intrusive_ptr<ITexture> texture;
    boost::intrusive_ptr<ILookupTableGenerator> generator;
};

}  // namespace tessel::video
