/*
 * Sets up a camera from a record in a collada database and, in the aimed form, points it along the
 * record's direction. The constructor applies the up axis and projection once. The aimed camera
 * recomputes its up vector and target from the absolute transformation at each registration,
 * before the base class registers it.
 */
#include "tessel/collada/CColladaCameraSceneNode.h"

#include <algorithm>
#include <cmath>

#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"

namespace tessel::collada {

namespace {

constexpr u32 kCameraProjection = 4;
constexpr u32 kCameraViewSize = 8;
constexpr u32 kCameraAspect = 12;
constexpr u32 kCameraNear = 16;
constexpr u32 kCameraFar = 20;
constexpr u32 kCameraUp = 24;
constexpr u32 kCameraDirection = 36;

core::vector3df loadCameraVector(const u8* field)
{
    return core::vector3df(core::loadBytes<f32>(field), core::loadBytes<f32>(field + 4),
                           core::loadBytes<f32>(field + 8));
}

}  // namespace

// A record that does not fit wholly inside the database is kept as null, and the other methods
// test for that instead of checking the bounds of each field.
CColladaCameraSceneNode::CColladaCameraSceneNode(const CColladaDatabase& database, const u8* camera)
    : CTargetCameraSceneNode(nullptr, core::vector3df(0, 0, 0), 0),
      m_Database(database),
      m_Record(camera != nullptr && database.contains(camera, res::layout::CameraSize) ? camera : nullptr)
{
    // An axis value other than 0, 1 or 2 leaves the base class's up vector in place.
    switch (m_Database.getUpAxis()) {
    case 0:
        setUpVector(core::vector3df(1, 0, 0));
        break;
    case 1:
        setUpVector(core::vector3df(0, 1, 0));
        break;
    case 2:
        setUpVector(core::vector3df(0, 0, 1));
        break;
    default:
        break;
    }
    if (m_Record == nullptr) {
        return;
    }
    const f32 size = core::loadBytes<f32>(m_Record + kCameraViewSize);
    // The one size field is a field of view when the projection is 0, and half the view height
    // otherwise.
    if (core::loadBytes<u32>(m_Record + kCameraProjection) == 0) {
        setFOV(size);
    } else {
        setOrthogonal(true);
        setOrthoHalfHeight(size);
    }
    setAspectRatio(core::loadBytes<f32>(m_Record + kCameraAspect));
    setNearValue(core::loadBytes<f32>(m_Record + kCameraNear));
    setFarValue(core::loadBytes<f32>(m_Record + kCameraFar));
}

CColladaCameraSceneNode::~CColladaCameraSceneNode() = default;

const char* CColladaCameraSceneNode::getUID() const
{
    const char* id = m_Record != nullptr ? m_Database.getId(m_Record) : nullptr;
    return id != nullptr ? id : "";
}

const char* CColladaCameraSceneNode::getTargetReference() const
{
    // The constructor checked CameraSize bytes, so the range up to the end of the target field is
    // checked here. A missing target gives an empty string, not null.
    const char* target = m_Record != nullptr && m_Database.contains(m_Record, res::layout::CameraTarget + 4)
                             ? m_Database.getString(m_Record + res::layout::CameraTarget)
                             : nullptr;
    return target != nullptr ? target : "";
}

bool CColladaAimedCameraSceneNode::onRegisterSceneNode(u32 context)
{
    const u8* record = getRecord();
    if (record != nullptr) {
        const core::matrix4& matrix = getAbsoluteTransformation();
        core::vector3df up;
        matrix.rotateVect(up, loadCameraVector(record + kCameraUp));
        setUpVector(up);
        const core::vector3df position = getAbsolutePosition();
        // The target's distance grows with the position: at (5000, 20, -300) it is 5000 times the
        // direction. A short offset added to large coordinates would lose precision to float
        // rounding and make the aim jitter.
        const f32 reach = std::max({std::abs(position.X), std::abs(position.Y), std::abs(position.Z), 1.0f});
        core::vector3df target = loadCameraVector(record + kCameraDirection) * reach;
        // The up vector was just rotated, but the target is a point and needs the translation too.
        matrix.transformVect(target);
        setTarget(target);
    }
    return scene::CCameraSceneNode::onRegisterSceneNode(context);
}

}  // namespace tessel::collada
