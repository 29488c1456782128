/*
 * Copies rectangles of pixels between the current GL target and client memory. Both directions
 * first have toGLRows turn the top-down rectangle into a GL row and decide whether the rows run
 * bottom up. A read lands straight in the caller's memory when the layouts match, otherwise in a
 * CReadBackBlock, and convertPixels then does the flipping, rotation and repacking. A write
 * reverses the rows into a temporary copy if needed, saves the GL state that would alter the
 * pixels, draws them and puts the state back. Neither direction binds a target, so the right one
 * must be current before the call.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/GLFramebufferValues.h"
#include "tessel/video/opengl/checkGLError.h"

namespace tessel::video {

namespace {

// Where a read-back lands before conversion: a small block on the stack, else
// the thread's scratch heap while it has room, else the general heap.
class CReadBackBlock {
public:
    // Up to 64 bytes, such as 4 by 4 pixels of R8G8B8A8, stay in m_local. A scratch allocation
    // that yields null goes on to the heap, and if that fails too, data() is null, which
    // readPixels has to check.
    explicit CReadBackBlock(u64 bytes)
    {
        if (bytes <= sizeof(m_local)) {
            m_data = m_local;
            return;
        }
        if (core::getProcessBufferFreeBytes() >= static_cast<int64_t>(bytes)) {
            m_scratch = static_cast<u8*>(core::allocProcessBuffer(static_cast<size_t>(bytes)));
            m_data = m_scratch;
        }
        if (m_data == nullptr) {
            m_heap.reset(new (std::nothrow) u8[bytes]);
            m_data = m_heap.get();
        }
    }
    ~CReadBackBlock() { core::releaseProcessBuffer(m_scratch); }
    // A copy would release the same m_scratch twice, and its m_data could point into the other
    // object's m_local.
    CReadBackBlock(const CReadBackBlock&) = delete;
    CReadBackBlock& operator=(const CReadBackBlock&) = delete;

    u8* data() const { return m_data; }

private:
    alignas(16) u8 m_local[64];
    u8* m_scratch = nullptr;
    std::unique_ptr<u8[]> m_heap;
    u8* m_data = nullptr;
};

// GL reads depth and stencil in their own formats and colour as R8G8B8A8.
u32 readBackFormatOf(u32 format)
{
    const bool depth = hasPixelFormatFlag(format, EPFF_DEPTH);
    const bool stencil = hasPixelFormatFlag(format, EPFF_STENCIL);
    // Tested first, because a format with both flags would otherwise be read as depth alone and
    // lose its stencil.
    if (depth && stencil) {
        return EPF_DEPTH24_STENCIL8;
    }
    if (depth) {
        return EPF_DEPTH32F;
    }
    return stencil ? EPF_STENCIL8 : EPF_R8G8B8A8;
}

}  // namespace

bool CCommonGLDriver::toGLRows(const core::recti& rect, u32 rowOrder, s32& y, bool& bottomUp) const
{
    const bool windowCurrent = isWindowTargetCurrent();
    // Row order 1 forces bottom up, 0 follows the target (bottom up for the window, top down for a
    // frame buffer), and other values mean top down.
    bottomUp = rowOrder == 1 || (rowOrder == 0 && windowCurrent);
    y = rect.UpperLeftCorner.Y;
    if (!bottomUp) {
        return true;
    }
    // GL counts rows from the bottom of the target being read: the window's
    // whole surface (turned on its side for an odd orientation), or the
    // frame-buffer target itself, which may be of any height.
    const IRenderTarget* target = windowCurrent ? getWindowRenderTarget(getCurrentWindow()) : getCurrentRenderTarget();
    if (target == nullptr) {
        return false;
    }
    const core::dimension2di surface = target->getSurfaceSize();
    const bool turned = windowCurrent && (target->getOrientation() & 1) != 0;
    // GL wants the rectangle's lowest row, so the height is subtracted too. On a 1280 by 720
    // surface, a rectangle at Y 10 with height 20 starts at row 690, or at 1250 when turned.
    y = (turned ? surface.Width : surface.Height) - rect.UpperLeftCorner.Y - rect.getHeight();
    return true;
}

bool CCommonGLDriver::readPixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, u32 rotation,
                                 void* destination)
{
    const s32 width = rect.getWidth();
    const s32 height = rect.getHeight();
    if (width <= 0 || height <= 0 || destination == nullptr) {
        return false;
    }
    // A single row needs no flip, but its position is still counted from
    // the bottom.
    s32 y = 0;
    bool bottomUp = false;
    if (!toGLRows(rect, rowOrder, y, bottomUp)) {
        return false;
    }
    const bool flipped = bottomUp && height >= 2;

    const u32 readFormat = readBackFormatOf(pixelFormat);
    const SGLFormatRecord& record = m_formats[readFormat];
    const u32 readPitch = static_cast<u32>(width) * getPixelFormatDesc(readFormat).BytesPerPixel;
    // Rotations 0 and 1 both give index 0, the only index that allows a direct read; 2 gives 1.
    const u32 rotationIndex = rotation == 0 ? 0 : rotation - 1;
    // The caller's own layout is read into directly; rows are then flipped
    // in place.
    const bool direct = pixelFormat == readFormat && pitch == readPitch && rotationIndex == 0;
    CReadBackBlock scratch(direct ? 0 : static_cast<u64>(readPitch) * static_cast<u64>(height));
    u8* block = direct ? static_cast<u8*>(destination) : scratch.data();
    if (block == nullptr) {
        return false;
    }

    bindBuffer(2, 0, 0);
    // With an alignment of 4, GL would pad a 3-byte stencil row to 4 bytes, shifting later rows
    // and running past the block. The alignment goes back to 4 before the error check, so a failed
    // read restores it too.
    const bool packed = readPitch % 4 != 0;
    if (packed) {
        gl::call(m_gl.glPixelStorei, gl::PACK_ALIGNMENT, 1);
    }
    gl::call(m_gl.glReadPixels, rect.UpperLeftCorner.X, y, width, height, record.Format, record.Type, block);
    if (packed) {
        gl::call(m_gl.glPixelStorei, gl::PACK_ALIGNMENT, 4);
    }
    if (checkGLError(m_gl)) {
        return false;
    }
    if (direct && !flipped) {
        return true;
    }
    return convertPixels(readFormat, block, readPitch, pixelFormat, destination, pitch, static_cast<u32>(width),
                         static_cast<u32>(height), flipped, rotationIndex);
}

bool CCommonGLDriver::writePixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, const void* source)
{
    if ((pixelFormat != EPF_R8G8B8A8 && pixelFormat != EPF_STENCIL8) || source == nullptr) {
        return false;
    }
    const s32 width = rect.getWidth();
    const s32 height = rect.getHeight();
    const u32 rowBytes = static_cast<u32>(std::max(width, 0)) * getPixelFormatDesc(pixelFormat).BytesPerPixel;
    // The pitch only matters between rows, so a single row passes with any value. Several rows
    // must be tightly packed, as glDrawPixels is given no row length.
    if (width <= 0 || height <= 0 || (height != 1 && pitch != rowBytes)) {
        return false;
    }
    s32 y = 0;
    bool bottomUp = false;
    if (!toGLRows(rect, rowOrder, y, bottomUp)) {
        return false;
    }
    // GL takes the rows bottom up.
    std::unique_ptr<u8[]> reversed;
    const void* pixels = source;
    if (bottomUp && height >= 2) {
        reversed.reset(new (std::nothrow) u8[static_cast<size_t>(rowBytes) * static_cast<size_t>(height)]);
        if (!reversed) {
            return false;
        }
        const u8* from = static_cast<const u8*>(source);
        for (s32 row = 0; row < height; ++row) {
            std::memcpy(reversed.get() + static_cast<size_t>(height - 1 - row) * rowBytes,
                        from + static_cast<size_t>(row) * pitch, rowBytes);
        }
        pixels = reversed.get();
    }

    static constexpr gl::GLenum kSwitchedOff[6] = {gl::ALPHA_TEST, gl::BLEND,        gl::DEPTH_TEST,
                                                   gl::LIGHTING,   gl::SCISSOR_TEST, gl::STENCIL_TEST};
    // Read before anything is switched off. Fragments from glDrawPixels go through the same stages
    // as drawn geometry, so blending, a scissor or a test left on could change or drop pixels.
    gl::GLboolean enabled[6] = {};
    for (u32 i = 0; i < 6; ++i) {
        gl::call(m_gl.glGetBooleanv, kSwitchedOff[i], &enabled[i]);
    }
    gl::GLboolean colorMask[4] = {1, 1, 1, 1};
    gl::GLboolean depthMask = 1;
    gl::GLint stencilMask = -1;
    gl::call(m_gl.glGetBooleanv, gl::COLOR_WRITEMASK, colorMask);
    gl::call(m_gl.glGetBooleanv, gl::DEPTH_WRITEMASK, &depthMask);
    gl::call(m_gl.glGetIntegerv, gl::STENCIL_WRITEMASK, &stencilMask);
    for (gl::GLenum capability : kSwitchedOff) {
        gl::call(m_gl.glDisable, capability);
    }
    // The write masks apply to glDrawPixels as well. runStencilCoveragePass, for one, works with
    // colour writes off and a stencil mask of 4, under which only that one bit of a stencil value
    // would be written.
    gl::call(m_gl.glColorMask, gl::GLboolean(1), gl::GLboolean(1), gl::GLboolean(1), gl::GLboolean(1));
    gl::call(m_gl.glDepthMask, gl::GLboolean(0));
    gl::call(m_gl.glStencilMask, ~0u);

    bindBuffer(3, 0, 0);
    const bool packed = rowBytes % 4 != 0;
    if (packed) {
        gl::call(m_gl.glPixelStorei, gl::UNPACK_ALIGNMENT, 1);
    }
    // The rectangle's corner, not wherever the raster position was left.
    gl::call(m_gl.glWindowPos2i, rect.UpperLeftCorner.X, y);
    const SGLFormatRecord& record = m_formats[pixelFormat];
    gl::call(m_gl.glDrawPixels, width, height, record.Format, record.Type, pixels);
    if (packed) {
        // Goes back to the alignment the driver keeps in m_unpackAlignment, not to a fixed 4 as
        // the read does.
        gl::call(m_gl.glPixelStorei, gl::UNPACK_ALIGNMENT, static_cast<gl::GLint>(m_unpackAlignment));
    }

    // The changes above went straight to GL and not through the requested render state, so the
    // saved values have to go back the same way.
    for (u32 i = 0; i < 6; ++i) {
        gl::call(enabled[i] != 0 ? m_gl.glEnable : m_gl.glDisable, kSwitchedOff[i]);
    }
    gl::call(m_gl.glColorMask, colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    gl::call(m_gl.glDepthMask, depthMask);
    gl::call(m_gl.glStencilMask, static_cast<gl::GLuint>(stencilMask));
    return true;
}

}  // namespace tessel::video
