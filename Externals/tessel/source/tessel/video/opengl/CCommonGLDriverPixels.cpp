#include <memory>
#include <new>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/checkGLError.h"

namespace tessel::video {

namespace {

// Where a read-back lands before conversion: a small block on the stack, else
// the thread's scratch heap while it has room, else the general heap.
class CReadBackBlock {
public:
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
    if (depth && stencil) {
        return EPF_DEPTH24_STENCIL8;
    }
    if (depth) {
        return EPF_DEPTH32F;
    }
    return stencil ? EPF_STENCIL8 : EPF_R8G8B8A8;
}

}  // namespace

bool CCommonGLDriver::readPixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, u32 rotation,
                                 void* destination)
{
    const s32 width = rect.getWidth();
    const s32 height = rect.getHeight();
    if (width <= 0 || height <= 0 || destination == nullptr) {
        return false;
    }
    const bool windowCurrent = isWindowTargetCurrent();
    // GL counts the window's rows from the bottom. A single row needs no
    // flip, but its position is still counted from the bottom.
    const bool bottomUp = rowOrder == 1 || (rowOrder == 0 && windowCurrent);
    const bool flipped = bottomUp && height >= 2;
    s32 y = rect.UpperLeftCorner.Y;
    if (bottomUp) {
        const IRenderTarget* window = getWindowRenderTarget(getCurrentWindow());
        if (window == nullptr) {
            return false;
        }
        const core::dimension2di surface = window->getSurfaceSize();
        const bool turned = windowCurrent && (window->getOrientation() & 1) != 0;
        y = (turned ? surface.Width : surface.Height) - rect.UpperLeftCorner.Y - height;
    }

    const u32 readFormat = readBackFormatOf(pixelFormat);
    const SGLFormatRecord& record = m_formats[readFormat];
    const u32 readPitch = static_cast<u32>(width) * getPixelFormatDesc(readFormat).BytesPerPixel;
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

}  // namespace tessel::video
