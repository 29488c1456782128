/*
 * Holds a light's colours, cone, radius and type, and hands out the lookup tables made for it.
 * Lights are reference counted through the intrusive_ptr functions. The transformation is either
 * borrowed from elsewhere or owned in a pooled block, and create decides which by whether the
 * caller asks for the holder. The attenuation table is made on request: a stale flag sends the
 * next getAttenuationTable to the texture manager with a generator that supplies the key and the
 * values.
 */
#include "tessel/video/CLight.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "tessel/core/CMatrixBlockPool.h"
#include "tessel/io/CScalarAttributes.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

// A light's type is the index into this list, both when written and when read back, so the order
// must match the type values. The null ends the list.
constexpr const char* LIGHT_TYPE_NAMES[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

// Lets go of a lookup table that only this light uses. The manager's
// registration is the one other holder such a table has: the release hands it
// back, so the registration goes with the light's reference.
void dropTableIfUnused(boost::intrusive_ptr<ITexture>& table)
{
    if (!table) {
        return;
    }
    // A count of 2 on a registered table means the light and the manager. A third holder keeps the
    // table alive, so the light's reference is then left alone.
    const s32 count = table->getReferenceCount();
    if (count <= 1 || (count == 2 && table->isRegistered())) {
        table.reset();
    }
}

const core::matrix4& identity()
{
    static const core::matrix4 matrix;
    return matrix;
}

}  // namespace

const char* const* getLightTypeNames()
{
    return LIGHT_TYPE_NAMES;
}

void intrusive_ptr_add_ref(const CLight* light) noexcept
{
    light->grab();
}

void intrusive_ptr_release(const CLight* light)
{
    if (light->drop()) {
        delete light;
    }
}

const core::matrix4& CLightTransformation::get() const
{
    // No matrix reads as the shared default one, so callers get a valid reference in each state.
    return m_matrix ? *m_matrix : identity();
}

void CLightTransformation::makeOwned()
{
    if (!m_notOwned) {
        return;
    }
    // The source may be the borrowed matrix or the shared default. It is copied before m_matrix is
    // replaced, and the borrowed original stays untouched.
    const core::matrix4& source = get();
    void* block = core::CMatrixBlockPool::take();
    static_assert(sizeof(core::matrix4) <= core::CMatrixBlockPool::BLOCK_SIZE, "a matrix fits one pooled block");
    m_matrix = new (block) core::matrix4(source);
    m_notOwned = false;
}

// The holder keeps just the pointer, so the matrix must outlive the borrowing. Null brings back
// the shared default.
void CLightTransformation::borrow(const core::matrix4* matrix)
{
    releaseOwned();
    // Borrowed matrices are never written through the holder.
    m_matrix = const_cast<core::matrix4*>(matrix);
    m_notOwned = true;
}

void CLightTransformation::releaseOwned()
{
    if (m_notOwned || !m_matrix) {
        return;
    }
    // The matrix was built in place in a pooled block, so it is destroyed by hand and the block
    // goes back to the pool, not to delete. A second call finds nothing to do.
    m_matrix->~matrix4();
    core::CMatrixBlockPool::give(m_matrix);
    m_matrix = nullptr;
    m_notOwned = true;
}

// The default is about 5.3e18, whose square still fits an f32.
CLight::CLight() : m_radius(std::sqrt(2.8356862219877405e37f)) {}

CLight::~CLight() = default;

// With a holder the caller gets access to the transformation inside the light, valid as long as
// the light lives, and can lend it a matrix. Without one the light gets its own matrix.
boost::intrusive_ptr<CLight> CLight::create(CLightTransformation** holder)
{
    boost::intrusive_ptr<CLight> light(new CLight());
    if (holder) {
        *holder = &light->m_transformation;
    } else {
        light->m_transformation.makeOwned();
    }
    return light;
}

boost::intrusive_ptr<CLight> CLight::clone(CLightTransformation** holder)
{
    boost::intrusive_ptr<CLight> copy = create(holder);
    copy->m_ambient = m_ambient;
    copy->m_diffuse = m_diffuse;
    copy->m_specular = m_specular;
    copy->m_attenuation = m_attenuation;
    copy->m_radius = m_radius;
    copy->m_innerCone = m_innerCone;
    copy->m_outerCone = m_outerCone;
    copy->m_falloff = getFalloff();
    copy->m_type = m_type;
    copy->m_flags = static_cast<u8>(m_flags & EF_CAST_SHADOWS);
    return copy;
}

boost::intrusive_ptr<ITexture> CLight::getAttenuationTable(IVideoDriver* driver)
{
    if (!(m_flags & EF_ATTENUATION_STALE)) {
        return m_attenuationTable;
    }
    CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    if (!manager) {
        // The stale flag stays set without a manager, so a later call with a driver tries again.
        return m_attenuationTable;
    }
    dropTableIfUnused(m_attenuationTable);
    boost::intrusive_ptr<CLightAttenuationGenerator> generator(new CLightAttenuationGenerator(m_attenuation));
    m_attenuationTable = manager->getLookupTableTexture(generator.get());
    m_flags = static_cast<u8>(m_flags & ~EF_ATTENUATION_STALE);
    return m_attenuationTable;
}

boost::intrusive_ptr<ITexture> CLight::getSpotTable()
{
    if (m_flags & EF_SPOT_STALE) {
        dropTableIfUnused(m_spotTable);
        m_flags = static_cast<u8>(m_flags & ~EF_SPOT_STALE);
    }
    return m_spotTable;
}

void CLight::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* /*options*/)
{
    if (!out) {
        return;
    }
    out->addEnum("Type", static_cast<s32>(m_type), getLightTypeNames());
    out->addColorf("AmbientColor", m_ambient);
    out->addColorf("DiffuseColor", m_diffuse);
    out->addColorf("SpecularColor", m_specular);
    out->addVector3d("Attenuation", m_attenuation);
    out->addFloat("Radius", m_radius);
    out->addFloat("InnerConeAngle", m_innerCone);
    out->addFloat("OuterConeAngle", m_outerCone);
    out->addFloat("Falloff", getFalloff());
    out->addBool("CastShadows", getCastShadows());
}

void CLight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    if (!in) {
        return;
    }
    // A 16-bit type cannot hold "no type"; storing -1 would give an invalid
    // light, so a missing or unknown type keeps the current one.
    const s32 type = in->getEnumIndex("Type", getLightTypeNames());
    // The upper bound also keeps out an index that is in the name list but is no type.
    if (type >= 0 && type < ELT_COUNT) {
        m_type = static_cast<u16>(type);
    }
    m_ambient = in->getColorf("AmbientColor");
    m_diffuse = in->getColorf("DiffuseColor");
    m_specular = in->getColorf("SpecularColor");
    m_attenuation = in->getVector3d("Attenuation");
    m_radius = in->getFloat("Radius");
    m_innerCone = in->getFloat("InnerConeAngle");
    m_outerCone = in->getFloat("OuterConeAngle");
    m_falloff = in->getFloat("Falloff");
    setCastShadows(in->getBool("CastShadows"));
}

CLightAttenuationGenerator::CLightAttenuationGenerator(const core::vector3df& attenuation) : m_attenuation(attenuation)
{
    m_key.reserve(30);
    char buffer[40];
    // Three letters, three times eight digits and two more make 29 characters. The step through
    // u32 keeps a negative number at eight digits where long has 64 bits: -1 gives ffffffff.
    std::snprintf(buffer, sizeof(buffer), "Att%08lx%08lx%08lx%02x",
                  static_cast<unsigned long>(static_cast<u32>(io::truncateToInt(attenuation.X))),
                  static_cast<unsigned long>(static_cast<u32>(io::truncateToInt(attenuation.Y))),
                  static_cast<unsigned long>(static_cast<u32>(io::truncateToInt(attenuation.Z))),
                  static_cast<unsigned>(m_mode));
    m_key = buffer;
}

void CLightAttenuationGenerator::fill(f32* values, u32 count) const
{
    if (!values) {
        return;
    }
    for (u32 i = 0; i < count; ++i) {
        // For a count of 4 the ramp is 1, 0.75, 0.5, 0.25, so it stops one step short of 0. A
        // count of 0 skips the loop and with it the division.
        values[i] = 1.0f - static_cast<f32>(i) / static_cast<f32>(count);
    }
}

}  // namespace tessel::video
