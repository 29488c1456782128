#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/ILookupTableGenerator.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/SColor.h"

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

class IVideoDriver;

enum E_LIGHT_TYPE : u16 {
    ELT_POINT = 0,
    ELT_SPOT = 1,
    ELT_DIRECTIONAL = 2,
    ELT_AMBIENT = 3,
    ELT_COUNT = 4,
};

// "Point", "Spot", "Directional", "Ambient" and a null; the positions are the
// type values.
const char* const* getLightTypeNames();

// Where a light's transformation lives: borrowed from its owner (a null
// pointer then means the identity) or owned, in a block of the matrix block
// pool.
class CLightTransformation {
public:
    CLightTransformation() = default;
    ~CLightTransformation() { releaseOwned(); }
    CLightTransformation(const CLightTransformation&) = delete;
    CLightTransformation& operator=(const CLightTransformation&) = delete;

    const core::matrix4& get() const;
    bool isOwned() const { return !m_notOwned; }
    // Copies the current matrix into a pooled block the light owns.
    void makeOwned();
    // Gives back an owned block and points at `matrix` (null for identity).
    void borrow(const core::matrix4* matrix);
    // Only while owned; null otherwise.
    core::matrix4* getWritable() { return m_notOwned ? nullptr : m_matrix; }

private:
    void releaseOwned();

    core::matrix4* m_matrix = nullptr;
    bool m_notOwned = true;
};

// The data of one light. A counted record without virtual operations:
// intrusive_ptr_release destroys it at the last reference.
class CLight : public IReferenceCountedBase {
public:
    enum E_FLAG : u8 {
        EF_CAST_SHADOWS = 1,
        EF_ATTENUATION_STALE = 4,
        EF_SPOT_STALE = 8,
    };

    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;
    ~CLight();

    // With `holder`, the caller receives the light's transformation holder,
    // still borrowed and null, and manages it; without, the light owns an
    // identity matrix at once.
    static boost::intrusive_ptr<CLight> create(CLightTransformation** holder = nullptr);
    // Values, type and casts-shadows; no tables, no stale flags. Reading the
    // falloff marks this light's spot table stale.
    boost::intrusive_ptr<CLight> clone(CLightTransformation** holder = nullptr);

    u16 getType() const { return m_type; }
    void setType(u16 type) { m_type = type; }
    const SColorf& getAmbientColor() const { return m_ambient; }
    void setAmbientColor(const SColorf& color) { m_ambient = color; }
    const SColorf& getDiffuseColor() const { return m_diffuse; }
    void setDiffuseColor(const SColorf& color) { m_diffuse = color; }
    // A scale of the diffuse colour that the game's tracks animate; it is
    // not one of the light's attributes.
    f32 getIntensity() const { return m_intensity; }
    void setIntensity(f32 intensity) { m_intensity = intensity; }
    const SColorf& getSpecularColor() const { return m_specular; }
    void setSpecularColor(const SColorf& color) { m_specular = color; }
    const core::vector3df& getAttenuation() const { return m_attenuation; }
    void setAttenuation(const core::vector3df& attenuation)
    {
        m_attenuation = attenuation;
        m_flags |= EF_ATTENUATION_STALE;
    }
    void setAttenuationX(f32 constant)
    {
        m_attenuation.X = constant;
        m_flags |= EF_ATTENUATION_STALE;
    }
    void setAttenuationY(f32 linear)
    {
        m_attenuation.Y = linear;
        m_flags |= EF_ATTENUATION_STALE;
    }
    void setAttenuationZ(f32 quadratic)
    {
        m_attenuation.Z = quadratic;
        m_flags |= EF_ATTENUATION_STALE;
    }
    f32 getRadius() const { return m_radius; }
    void setRadius(f32 radius) { m_radius = radius; }
    f32 getInnerConeAngle() const { return m_innerCone; }
    void setInnerConeAngle(f32 angle)
    {
        m_innerCone = angle;
        m_flags |= EF_SPOT_STALE;
    }
    f32 getOuterConeAngle() const { return m_outerCone; }
    void setOuterConeAngle(f32 angle)
    {
        m_outerCone = angle;
        m_flags |= EF_SPOT_STALE;
    }
    // Writable access: marks the spot table stale, as every such access does.
    f32& getFalloff()
    {
        m_flags |= EF_SPOT_STALE;
        return m_falloff;
    }
    void setFalloff(f32 falloff)
    {
        m_falloff = falloff;
        m_flags |= EF_SPOT_STALE;
    }
    bool getCastShadows() const { return (m_flags & EF_CAST_SHADOWS) != 0; }
    void setCastShadows(bool on)
    {
        m_flags = static_cast<u8>(on ? (m_flags | EF_CAST_SHADOWS) : (m_flags & ~EF_CAST_SHADOWS));
    }
    u8 getFlags() const { return m_flags; }

    // The attenuation lookup table the driver binds for shaders: rebuilt
    // through the driver's texture manager when the attenuation changed, and
    // shared with every light of the same truncated attenuation. Null
    // without a texture manager.
    boost::intrusive_ptr<ITexture> getAttenuationTable(IVideoDriver* driver);
    // The spot table: dropped when the cone or falloff changed and nobody
    // else uses it.
    boost::intrusive_ptr<ITexture> getSpotTable();

    const core::matrix4& getTransformation() const { return m_transformation.get(); }
    CLightTransformation& getTransformationHolder() { return m_transformation; }

    // Type, colours, attenuation, radius, cone, falloff and casts-shadows into
    // the current group. Writing reads the falloff, so the spot table is
    // marked stale.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr);
    // Values missing from the group take the container's defaults; a missing
    // or unknown type keeps the current one. Sets no stale flag.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr);

private:
    CLight();

    SColorf m_ambient{0.0f, 0.0f, 0.0f, 1.0f};
    SColorf m_diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    f32 m_intensity = 1.0f;
    SColorf m_specular{1.0f, 1.0f, 1.0f, 1.0f};
    core::vector3df m_attenuation{1.0f, 0.0f, 0.0f};
    f32 m_radius;
    f32 m_innerCone = 0.0f;
    f32 m_outerCone = 45.0f;
    f32 m_falloff = 2.0f;
    CLightTransformation m_transformation;
    boost::intrusive_ptr<ITexture> m_spotTable;
    boost::intrusive_ptr<ITexture> m_attenuationTable;
    u16 m_type = ELT_POINT;
    u8 m_flags = EF_CAST_SHADOWS | EF_ATTENUATION_STALE | EF_SPOT_STALE;
};

// Fills the attenuation lookup table that shaders sample: 1 - i / count for
// i from 0, named by a key made of the truncated attenuation, so lights with
// equal truncated attenuation share one table.
class CLightAttenuationGenerator : public ILookupTableGenerator {
public:
    explicit CLightAttenuationGenerator(const core::vector3df& attenuation);

    void fill(f32* values, u32 count) const override;
    const std::string& getKey() const override { return m_key; }

private:
    std::string m_key;
    s32 m_mode = 0;
    core::vector3df m_attenuation;
};

}  // namespace tessel::video
