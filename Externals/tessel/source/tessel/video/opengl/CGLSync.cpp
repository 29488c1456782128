/*
 * Keeps one GPU fence at a time in m_handle, which holds a sync object pointer or an older fence
 * name, zero meaning none. insertFence replaces the fence; wait polls or blocks on it and drops it
 * once it has signalled. The kind of handle is not stored but read from the driver's entry table
 * on each use, so that table must stay the same, and the driver alive, while a fence exists.
 */
#include "tessel/video/opengl/CGLSync.h"

#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/GLResourceValues.h"

namespace tessel::video {

CGLSync::CGLSync(CCommonGLDriver* driver, u32 argument) : m_driver(driver), m_argument(argument) {}

CGLSync::~CGLSync()
{
    deleteHandle();
}

bool CGLSync::usesSyncObjects() const
{
    return m_driver->gl().glFenceSync != nullptr;
}

void CGLSync::deleteHandle()
{
    if (m_handle == 0) {
        return;
    }
    const gl::SDispatch& g = m_driver->gl();
    if (usesSyncObjects()) {
        gl::call(g.glDeleteSync, reinterpret_cast<gl::GLsync>(m_handle));
    } else {
        const gl::GLuint name = static_cast<gl::GLuint>(m_handle);
        gl::call(g.glDeleteFences, 1, &name);
    }
    m_handle = 0;
}

void CGLSync::insertFence()
{
    deleteHandle();
    const gl::SDispatch& g = m_driver->gl();
    if (usesSyncObjects()) {
        m_handle = reinterpret_cast<std::uintptr_t>(gl::call(g.glFenceSync, gl::SYNC_GPU_COMMANDS_COMPLETE, 0u));
        return;
    }
    gl::GLuint name = 0;
    gl::call(g.glGenFences, 1, &name);
    if (g.glSetFenceWithCondition != nullptr) {
        g.glSetFenceWithCondition(name, gl::ALL_COMPLETED_NV);
    } else {
        gl::call(g.glSetFence, name);
    }
    m_handle = name;
}

u32 CGLSync::clientWait(bool flush, u64 timeout) const
{
    const gl::SDispatch& g = m_driver->gl();
    if (usesSyncObjects()) {
        return gl::call(g.glClientWaitSync, reinterpret_cast<gl::GLsync>(m_handle),
                        flush ? gl::SYNC_FLUSH_COMMANDS_BIT : 0u, static_cast<gl::GLuint64>(timeout));
    }
    const gl::GLuint name = static_cast<gl::GLuint>(m_handle);
    // Fence names have no timed wait here: a nonzero timeout blocks until the fence is done,
    // however small the value.
    if (timeout != 0) {
        gl::call(g.glFinishFence, name);
        return gl::CONDITION_SATISFIED;
    }
    return gl::call(g.glTestFence, name) != 0 ? gl::CONDITION_SATISFIED : gl::TIMEOUT_EXPIRED;
}

bool CGLSync::wait(u64 timeout)
{
    if (m_handle == 0) {
        return true;
    }
    const u32 status = clientWait(timeout != 0, timeout);
    if (status != gl::CONDITION_SATISFIED && status != gl::ALREADY_SIGNALED) {
        return false;
    }
    // A signalled fence is deleted at once, so a further wait finds no handle and returns true.
    deleteHandle();
    return true;
}

}  // namespace tessel::video
