#pragma once

namespace tessel::video {

class CMaterial;

// Keeps materials in some bookkeeping of its own (the scene manager's
// material list) besides one reference. A material with an owner tells it
// when a release finds only two references left, before the count drops,
// so that the owner lets go and the material does not linger with only the
// owner's reference. The owner is not counted.
class IMaterialOwner {
public:
    // The owner may still hold its bookkeeping entry and its reference.
    virtual void onMaterialReferenceDropToOne(CMaterial* material) = 0;

protected:
    ~IMaterialOwner() = default;
};

}  // namespace tessel::video
