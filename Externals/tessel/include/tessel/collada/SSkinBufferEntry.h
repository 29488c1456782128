#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexProcessor.h"

namespace tessel::collada {

class ISkinTechnique;

// What a skinned mesh keeps per mesh buffer: the buffer it draws (made by
// the buffer's technique, over the source buffer's streams and the skin's
// influence records), the material, and the per-frame bookkeeping of the
// technique that skins it.
struct SSkinBufferEntry {
    boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    // One of the mesh's two techniques; null until one is chosen.
    ISkinTechnique* technique = nullptr;
    // The material's technique index when the technique was chosen, and
    // when the buffer was last prepared; 255 for none.
    u8 materialTechnique = 255;
    u8 appliedTechnique = 255;
    // Position of the SkinIndices stream among the output streams.
    u8 skinIndicesStream = 255;
    // The buffer's first vertex in the skin's influence records.
    u32 firstVertex = 0;
    // Frame count of the last skinning on the processor.
    u32 lastSkinnedFrame = 0xFFFFFFFFu;
    // First element of this buffer's joints in "Bone Matrices", and the
    // number of weights the shader reads (255: the skin's own count).
    u8 jointPaletteOffset = 0;
    u8 weightCountOverride = 255;
    // Frame count of the last update, and vertex attribute masks: skinned
    // by the technique, written this frame, written the frame before.
    u32 frameStamp = 0;
    u32 skinnedAttributes = 0;
    u32 writtenAttributes = 0;
    u32 previousWrittenAttributes = 0;
    // The driver's vertex processing of this buffer's skinned attributes.
    boost::intrusive_ptr<video::CVertexProcessor> processor;
};

// The joints of a skin as its techniques share them: bit 0 of `jointState`
// asks for the joints to be looked up again, bit 1 for the mesh's box to be
// recomputed; `jointMatrices` points at each joint node's absolute
// transformation, in joint order (null for a joint without node).
struct SSkinJointState {
    u32 jointState = 3;
    std::vector<const core::matrix4*> jointMatrices;
};

}  // namespace tessel::collada
