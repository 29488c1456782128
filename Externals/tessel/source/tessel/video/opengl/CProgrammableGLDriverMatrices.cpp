/*
 * Feeds the engine matrices from the transforms the driver is given, and takes the driver into and
 * out of a 2D mode measured in pixels. applyTransform lets the base driver have a transform first,
 * then passes it on as projection, view or model. begin2DMode saves what end2DMode puts back, and
 * in between setViewportImpl rebuilds the projection when the viewport changes size. Position
 * decoding replaces the model matrix alone, so the stored world transform can restore it.
 */
#include "tessel/io/IAttributes.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::video {

namespace {

// Render-to-texture mirrors Y: the row that makes clip-space y.
void negateYRow(core::matrix4& matrix)
{
    for (u32 element : {1u, 5u, 9u, 13u}) {
        matrix[element] = -matrix[element];
    }
}

}  // namespace

void CProgrammableGLDriver::applyTransform(E_TRANSFORMATION_STATE slot, const core::matrix4& matrix)
{
    CCommonGLDriver::applyTransform(slot, matrix);
    switch (slot) {
    case ETS_PROJECTION: {
        core::matrix4 projection = matrix;
        // Starts as identity and takes the same steps as the projection, so it ends up holding
        // just the mirroring and orientation added to the caller's matrix.
        core::matrix4 compensation;
        if (m_flipped) {
            negateYRow(projection);
            negateYRow(compensation);
        }
        applyOrientationToMatrix(projection);
        applyOrientationToMatrix(compensation);
        m_engineMatrices.setProjection(projection, compensation);
        break;
    }
    case ETS_VIEW:
        m_engineMatrices.setView(matrix);
        break;
    default:
        m_engineMatrices.setModel(matrix);
        break;
    }
}

void CProgrammableGLDriver::serializeDriverAttributes(io::IAttributes* out) const
{
    CCommonGLDriver::serializeDriverAttributes(out);
    out->addMatrix("Projection Compensation", m_engineMatrices.getCompensation());
}

bool CProgrammableGLDriver::begin2DMode()
{
    if (isInScene()) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
    // Remembered so that end2DMode turns batching off again only if it was off here.
    m_batchingBefore2D = getOption(EDO_DYNAMIC_BATCHING);
    if (!m_batchingBefore2D) {
        setOption(EDO_DYNAMIC_BATCHING, true);
    }
    for (u32 slot = 0; slot < ETS_COUNT; ++slot) {
        m_transformsBefore2D[slot] = getTransform(static_cast<E_TRANSFORMATION_STATE>(slot));
    }
    const core::matrix4 identity;
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_WORLD, identity);
    // Mode 1 lets setViewportImpl rebuild the projection. end2DMode leaves this mode before it
    // restores the transforms, so a later resize does not replace the restored projection.
    m_renderMode = 1;
    rebuild2DProjection();
    return true;
}

bool CProgrammableGLDriver::end2DMode()
{
    if (isInScene()) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
    if (!m_batchingBefore2D) {
        setOption(EDO_DYNAMIC_BATCHING, false);
    }
    m_renderMode = 2;
    setTransform(ETS_WORLD, m_transformsBefore2D[ETS_WORLD]);
    setTransform(ETS_VIEW, m_transformsBefore2D[ETS_VIEW]);
    setTransform(ETS_PROJECTION, m_transformsBefore2D[ETS_PROJECTION]);
    return true;
}

void CProgrammableGLDriver::rebuild2DProjection()
{
    const IRenderTarget* target = getCurrentRenderTarget();
    build2DProjection(target != nullptr ? target->getViewport() : core::recti(0, 0, 0, 0));
}

void CProgrammableGLDriver::build2DProjection(const core::recti& viewport)
{
    m_2DSize = core::dimension2di(viewport.getWidth(), viewport.getHeight());
    const f32 width = static_cast<f32>(m_2DSize.Width);
    const f32 height = static_cast<f32>(m_2DSize.Height);
    // glOrtho(0, width, height, 0, -1, 1).
    core::matrix4 projection;
    // An empty viewport gives a scale of 0 instead of a division by zero.
    projection[0] = width != 0.0f ? 2.0f / width : 0.0f;
    projection[5] = height != 0.0f ? -2.0f / height : 0.0f;
    projection[10] = -1.0f;
    // Both offsets include a shift of 0.375 pixel. At 800 by 600, x = 0 lands on -1 + 0.375 *
    // 0.0025 = -0.9990625 and y = 0 on 1 - 0.00125 = 0.99875.
    projection[12] = -1.0f + 0.375f * projection[0];
    projection[13] = 1.0f + 0.375f * projection[5];
    setTransform(ETS_PROJECTION, projection);
}

void CProgrammableGLDriver::setViewportImpl(const core::recti& viewport)
{
    CCommonGLDriver::setViewportImpl(viewport);
    // The projection depends on the size alone, so a viewport that only moves keeps it.
    if (m_renderMode == 1 && core::dimension2di(viewport.getWidth(), viewport.getHeight()) != m_2DSize) {
        build2DProjection(viewport);
    }
}

// Folds the decoding into the model matrix: a packed position p becomes world * (offset + scale *
// p). With an identity world, scale 2 and offset 10, p = 3 gives 16. The offset goes through the
// world matrix before the columns are scaled, or it would be scaled as well.
void CProgrammableGLDriver::beginPositionDecode(const core::vector3df& scale, const core::vector3df& offset)
{
    core::matrix4 model = getTransform(ETS_WORLD);
    core::vector3df translation;
    model.transformVect(translation, offset);
    for (u32 row = 0; row < 3; ++row) {
        model[row] *= scale.X;
        model[4 + row] *= scale.Y;
        model[8 + row] *= scale.Z;
    }
    model[12] = translation.X;
    model[13] = translation.Y;
    model[14] = translation.Z;
    m_engineMatrices.setModel(model);
}

void CProgrammableGLDriver::endPositionDecode()
{
    m_engineMatrices.setModel(getTransform(ETS_WORLD));
}

// Indexed by component type: entry 0 takes 127 to 1 and entry 1 takes 255 to 1. Type 6 and
// anything above it leave values unchanged.
f32 CProgrammableGLDriver::getNormalisationFactor(u32 componentType)
{
    constexpr f32 kFactors[] = {
        1.0f / 127.0f,        1.0f / 255.0f, 1.0f / 32767.0f, 1.0f / 65535.0f, 1.0f / 2147483648.0f,
        1.0f / 4294967296.0f, 1.0f};
    return componentType < 7 ? kFactors[componentType] : 1.0f;
}

void CProgrammableGLDriver::getImageTextureCoordinates(const core::rectf& source, const core::dimension2di& textureSize,
                                                       f32 out[4])
{
    const f32 width = static_cast<f32>(textureSize.Width);
    const f32 height = static_cast<f32>(textureSize.Height);
    if (width <= 0.0f || height <= 0.0f) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    out[0] = source.UpperLeftCorner.X / width;
    out[1] = source.UpperLeftCorner.Y / height;
    out[2] = source.LowerRightCorner.X / width;
    out[3] = source.LowerRightCorner.Y / height;
}

// Inverts a perspective projection with GL's depth range of -1 to 1. For near 1 and far 3, element
// 10 is -2 and element 14 is -3, which gives -3 / -3 = 1 and -3 / -1 = 3.
void CProgrammableGLDriver::getCameraNearFar(const core::matrix4& projection, f32 out[2])
{
    out[0] = projection[14] / (projection[10] - 1.0f);
    out[1] = projection[14] / (projection[10] + 1.0f);
}

}  // namespace tessel::video
