#include "tessel/video/opengl/CGLTextureDeletionTask.h"

#include "tessel/EngineTaskManagers.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "zkf/task/TaskManager.h"

namespace tessel::video {

namespace {

// The driver's video-memory counters a texture is charged to.
constexpr u32 kTexturesActualCounter = 2;
constexpr u32 kTexturesRequestedCounter = 3;
constexpr u32 kDebugTexturesCounter = 4;

}  // namespace

CGLTextureDeletionTask::CGLTextureDeletionTask(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                                               const void* cachedTexture)
    : zkf::Task(true),
      m_driver(driver),
      m_name(name),
      m_actualSize(actualSize),
      m_requestedSize(requestedSize),
      m_cachedTexture(cachedTexture)
{
}

void CGLTextureDeletionTask::post(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                                  const void* cachedTexture)
{
    zkf::TaskManager& manager = getEngineTaskManager(EETK_GRAPHICS);
    if (driver->isMainThread() || manager.IsSynchronous()) {
        deleteName(driver, name, actualSize, requestedSize, cachedTexture);
        return;
    }
    manager.PushTask(new CGLTextureDeletionTask(driver, name, actualSize, requestedSize, cachedTexture), true);
}

void CGLTextureDeletionTask::Run()
{
    deleteName(m_driver, m_name, m_actualSize, m_requestedSize, m_cachedTexture);
}

void CGLTextureDeletionTask::deleteName(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                                        const void* cachedTexture)
{
    if (cachedTexture != nullptr) {
        driver->forgetBoundTexture(cachedTexture);
    }
    if (name == 0) {
        return;
    }
    if (requestedSize == -1) {
        driver->addVideoMemory(kDebugTexturesCounter, -static_cast<s32>(actualSize));
    } else {
        driver->addVideoMemory(kTexturesActualCounter, -static_cast<s32>(actualSize));
        driver->addVideoMemory(kTexturesRequestedCounter, -requestedSize);
    }
    const gl::GLuint glName = name;
    gl::call(driver->gl().glDeleteTextures, 1, &glName);
}

}  // namespace tessel::video
