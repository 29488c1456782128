/*
 * Sets up an engine light from a 48-byte light record of a Collada database. The constructor keeps
 * the record only when it lies wholly inside the database, and fillLight then copies it in one go;
 * without a record the light keeps its defaults. Values that are not passed to the light are kept
 * in m_Values.
 */
#include "tessel/collada/CColladaLightSceneNode.h"

#include "tessel/core/loadBytes.h"

namespace tessel::collada {

namespace {

// The offsets count from the start of the record; the last field, at 44, takes four bytes and so
// ends exactly at 48.
constexpr u32 kLightRecordSize = 48;
constexpr u32 kLightKind = 8;
constexpr u32 kLightColour = 12;
constexpr u32 kLightIntensity = 16;
constexpr u32 kLightWord = 20;
constexpr u32 kLightShadowByte = 22;
constexpr u32 kLightByte = 23;
constexpr u32 kLightRadius = 24;
constexpr u32 kLightFactors = 44;

}  // namespace

// This one range check covers the direct reads in fillLight, which tests only for null.
CColladaLightSceneNode::CColladaLightSceneNode(const CColladaDatabase& database, const u8* light)
    : m_Database(database), m_Record(light != nullptr && database.contains(light, kLightRecordSize) ? light : nullptr)
{
    fillLight();
}

const char* CColladaLightSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

void CColladaLightSceneNode::fillLight()
{
    video::CLight* light = getLight();
    if (m_Record == nullptr || light == nullptr) {
        return;
    }
    const u8* r = m_Record;
    light->setIntensity(core::loadBytes<f32>(r + kLightIntensity));
    // The fourth colour byte goes in first: bytes 12 to 15 are passed in the order 15, 12, 13, 14.
    const video::SColorf colour(
        video::SColor(r[kLightColour + 3], r[kLightColour], r[kLightColour + 1], r[kLightColour + 2]));
    light->setSpecularColor(colour);
    // Three attenuation values, then three spot values.
    const u8* factors = m_Database.getSelfRelative(r + kLightFactors, 24);
    // Must not be called while factors is null. factor(5) reads bytes 20 to 23, the last of the 24
    // asked for.
    const auto factor = [factors](u32 i) { return core::loadBytes<f32>(factors + 4 * i); };
    const u32 kind = core::loadBytes<u32>(r + kLightKind);
    switch (kind) {
    case 0:
        light->setType(video::ELT_AMBIENT);
        light->setAmbientColor(colour);
        // An ambient light gives no diffuse or specular part, so the specular colour set above is
        // cleared again.
        light->setDiffuseColor(video::SColorf(0, 0, 0, 0));
        light->setSpecularColor(video::SColorf(0, 0, 0, 0));
        break;
    case 1:
    case 2:
        light->setType(kind == 1 ? video::ELT_POINT : video::ELT_SPOT);
        light->setDiffuseColor(colour);
        // Without the factors the light keeps the attenuation and cone values it already had.
        if (factors != nullptr) {
            light->setAttenuationX(factor(0));
            light->setAttenuationY(factor(1));
            light->setAttenuationZ(factor(2));
            if (kind == 2) {
                light->setInnerConeAngle(factor(3));
                light->setOuterConeAngle(factor(4));
                light->setFalloff(factor(5));
            }
        }
        break;
    case 3:
        light->setType(video::ELT_DIRECTIONAL);
        light->setDiffuseColor(colour);
        break;
    // An unknown kind leaves the type unchanged, but the fields below are still read.
    default:
        break;
    }
    // The node's box follows the type at its next query.
    m_Values.word = core::loadBytes<u16>(r + kLightWord);
    light->setRadius(core::loadBytes<f32>(r + kLightRadius));
    light->setCastShadows(r[kLightShadowByte] != 0);
    m_Values.floats[0] = core::loadBytes<f32>(r + 28);
    m_Values.floats[1] = core::loadBytes<f32>(r + 32);
    m_Values.byte = r[kLightByte];
    m_Values.floats[2] = core::loadBytes<f32>(r + 36);
    m_Values.floats[3] = core::loadBytes<f32>(r + 40);
}

}  // namespace tessel::collada
