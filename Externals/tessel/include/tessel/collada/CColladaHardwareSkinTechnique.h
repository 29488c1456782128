#pragma once

#include <map>
#include <utility>

#include "tessel/collada/ISkinTechnique.h"

namespace tessel::collada {

// Skinning in the vertex shader: the vertices stay as stored, and every
// frame the joints' skinning matrices go into the material's "Bone
// Matrices" (from the buffer's joint palette offset on) and the number of
// weights the shader blends into "Weight Mask".
class CColladaHardwareSkinTechnique : public ISkinTechnique {
public:
    using ISkinTechnique::ISkinTechnique;

    bool isSoftwareForBuffer(u32 /*index*/) const override { return false; }
    bool isSoftware() const override { return false; }
    bool prepare(SSkinBufferEntry& entry, scene::CMeshBuffer* source, video::IVideoDriver* driver, bool shared,
                 const SStreamDescriptor& process) override;
    void update(u32 index, SSkinBufferEntry& entry, scene::CMeshBuffer* source,
                boost::intrusive_ptr<video::CMaterial> material) override;
    // Some pass has a hardware-skinning program, and the first pass's
    // program has a "Bone Matrices" array of at least `jointCount` elements.
    bool accepts(const video::CMaterial* material, u8 technique, u32 jointCount) override;
    u32 onPrepareBufferForRendering(u32 pass, u32 index, video::IVideoDriver* driver, SSkinBufferEntry& entry,
                                    scene::CMeshBuffer* source) override;

private:
    // Per material renderer id: the parameter ids of "Bone Matrices" and
    // "Weight Mask" (0xFFFF for none).
    std::map<u16, std::pair<u16, u16>> m_ParameterIds;
};

}  // namespace tessel::collada
