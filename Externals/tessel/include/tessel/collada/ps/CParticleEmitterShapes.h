#pragma once

#include <boost/intrusive_ptr.hpp>
#include <memory>

#include "tessel/collada/ps/CParticleRandom.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class CMeshBuffer;
class IMesh;
}  // namespace tessel::scene

namespace tessel::video {
class SMappedVertexStream;
class SScopedBufferMap;
}  // namespace tessel::video

namespace tessel::collada::ps {

// Where a system's particles are born. A shape follows the matrix it is
// given and remembers its state before the last change, so that the
// particles of one step can be spread along the emitter's movement.
class IParticleEmitterShape {
public:
    virtual ~IParticleEmitterShape() = default;
    // Around a batch of births: only the mesh maps its data for the batch.
    virtual void begin() {}
    virtual void end() {}
    // A random birth position under the current transform.
    virtual core::vector3df point(SRandomGenerator& random) = 0;
    // The same with the origin taken at `u` (0 to 1) from the previous
    // transform to the current one.
    virtual core::vector3df pointBetween(SRandomGenerator& random, f32 u) = 0;
    // The current state becomes the previous one; the new current state
    // comes from `matrix`.
    virtual void setTransform(const core::matrix4& matrix) = 0;
    virtual void syncPrevious() = 0;
};

// The three size parameters of the position part. Shapes keep their
// addresses: the sizes that give the local form are read when the shape
// recomputes it, the deviation and radii that `point` needs at every birth.
struct SEmitterShapeSizes {
    const f32* a = nullptr;
    const f32* b = nullptr;
    const f32* c = nullptr;
};

// Type 0: a box of `b` x `c` x `a` (x, y, z) centred on the origin.
class CBoxEmitterShape : public IParticleEmitterShape {
public:
    explicit CBoxEmitterShape(const SEmitterShapeSizes& sizes);
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousCorner = corner; }

    core::vector3df corner;
    core::vector3df previousCorner;
    core::vector3df edges[3];

private:
    core::vector3df pointFrom(const core::vector3df& origin, SRandomGenerator& random) const;
    void shape(const core::matrix4& matrix);
    SEmitterShapeSizes sizes;
};

// Type 1: a ball of radius `a`; directions come from the process-wide
// table the manager builds.
class CSphereEmitterShape : public IParticleEmitterShape {
public:
    explicit CSphereEmitterShape(const SEmitterShapeSizes& sizes);
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousCentre = centre; }

    core::vector3df centre;
    core::vector3df previousCentre;
    f32 effectiveRadius;

private:
    core::vector3df pointFrom(const core::vector3df& origin, SRandomGenerator& random) const;
    SEmitterShapeSizes sizes;
};

// Type 2: a cylinder of radius `a` and height `c` along y, centred on the
// origin.
class CCylinderEmitterShape : public IParticleEmitterShape {
public:
    explicit CCylinderEmitterShape(const SEmitterShapeSizes& sizes);
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousBase = base; }

    core::vector3df base;
    core::vector3df previousBase;
    core::vector3df axis;
    core::vector3df sideA;
    core::vector3df sideB;

private:
    core::vector3df pointFrom(const core::vector3df& origin, SRandomGenerator& random) const;
    void shape(const core::matrix4& matrix);
    SEmitterShapeSizes sizes;
};

// Type 3: one point, the translation of the transform. Draws nothing.
class CPointEmitterShape : public IParticleEmitterShape {
public:
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousPosition = position; }

    core::vector3df position;
    core::vector3df previousPosition;
};

// Type 4: a normal cloud of deviation `a` around the translation (neither
// rotated nor scaled).
class CGaussianEmitterShape : public IParticleEmitterShape {
public:
    explicit CGaussianEmitterShape(const SEmitterShapeSizes& sizes) : sizes(sizes) {}
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousCentre = centre; }

    core::vector3df centre;
    core::vector3df previousCentre;

private:
    core::vector3df pointFrom(const core::vector3df& origin, SRandomGenerator& random) const;
    SEmitterShapeSizes sizes;
};

// Type 5: a cone with its apex at height `c` on y over a base at the origin
// whose radius lies between `a` (inner) and `b` (outer).
class CConeEmitterShape : public IParticleEmitterShape {
public:
    explicit CConeEmitterShape(const SEmitterShapeSizes& sizes);
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousApex = apex; }

    core::vector3df apex;
    core::vector3df previousApex;
    core::vector3df axis;
    core::vector3df sideA;
    core::vector3df sideB;

private:
    core::vector3df pointFrom(const core::vector3df& origin, SRandomGenerator& random) const;
    void shape(const core::matrix4& matrix);
    SEmitterShapeSizes sizes;
};

// Type 6: a segment of length `a` along z from the origin.
class CLineEmitterShape : public IParticleEmitterShape {
public:
    explicit CLineEmitterShape(const SEmitterShapeSizes& sizes);
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousStart = start; }

    core::vector3df start;
    core::vector3df previousStart;
    core::vector3df segment;
    core::vector3df direction;

private:
    void shape(const core::matrix4& matrix);
    SEmitterShapeSizes sizes;
};

// Type 7: points on the triangles of a mesh's first buffer, which must own
// its geometry and hold 16-bit indices and float positions.
class CMeshEmitterShape : public IParticleEmitterShape {
public:
    // The text logged when a mesh is refused because its buffer does not
    // own its geometry.
    static const char* const NotOwnedMessage;

    CMeshEmitterShape();
    ~CMeshEmitterShape() override;
    CMeshEmitterShape(const CMeshEmitterShape&) = delete;
    CMeshEmitterShape& operator=(const CMeshEmitterShape&) = delete;

    // Keeps `mesh` when its first buffer can be read; otherwise logs why and
    // keeps none.
    void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh);
    scene::IMesh* getMesh() const { return mesh.get(); }
    // The indices births choose from: a whole number of triangles.
    u32 getIndexCount() const { return indexCount; }

    void begin() override;
    void end() override;
    core::vector3df point(SRandomGenerator& random) override;
    core::vector3df pointBetween(SRandomGenerator& random, f32 u) override;
    void setTransform(const core::matrix4& matrix) override;
    void syncPrevious() override { previousMatrix = currentMatrix; }

    core::matrix4 currentMatrix;
    core::matrix4 previousMatrix;

private:
    core::vector3df localPoint(SRandomGenerator& random) const;
    void drop();

    boost::intrusive_ptr<scene::IMesh> mesh;
    scene::CMeshBuffer* buffer = nullptr;
    u32 indexCount = 0;
    std::unique_ptr<video::SScopedBufferMap> indexMap;
    std::unique_ptr<video::SMappedVertexStream> positionMap;
    const u16* indices = nullptr;
    const u8* positions = nullptr;
    u32 stride = 0;
};

// The shape of `type` (0 to 7), or null for any other type.
std::unique_ptr<IParticleEmitterShape> createEmitterShape(s32 type, const SEmitterShapeSizes& sizes);

// Fills the process-wide table of emission directions the sphere reads:
// stratified unit vectors over the whole sphere, from a generator seeded
// with the C runtime's rand() + 1.
void buildEmissionDirections();

}  // namespace tessel::collada::ps
