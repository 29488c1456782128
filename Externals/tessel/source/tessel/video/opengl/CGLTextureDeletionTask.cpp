/*
 * Deletes a texture's GL name and takes its size off the driver's video-memory counters. post
 * copies the plain values into a job handed to the driver's resources, and deleteName does the
 * work on the driver that runs the job.
 */
#include "tessel/video/opengl/CGLTextureDeletionTask.h"

#include "CGLDriverResources.h"
#include "tessel/video/opengl/CCommonGLDriver.h"

namespace tessel::video {

namespace {

// The driver's video-memory counters a texture is charged to.
constexpr u32 kTexturesActualCounter = 2;
constexpr u32 kTexturesRequestedCounter = 3;
constexpr u32 kDebugTexturesCounter = 4;

}  // namespace

void CGLTextureDeletionTask::post(CCommonGLDriver* driver, u32 name, u32 actualSize, s32 requestedSize,
                                  const void* cachedTexture)
{
    driver->getResources()->postDeletion([name, actualSize, requestedSize, cachedTexture](CCommonGLDriver& owner) {
        deleteName(owner, name, actualSize, requestedSize, cachedTexture);
    });
}

void CGLTextureDeletionTask::deleteName(CCommonGLDriver& driver, u32 name, u32 actualSize, s32 requestedSize,
                                        const void* cachedTexture)
{
    // Comes before the check for name zero, so the driver forgets the binding even of a texture
    // that has no GL name.
    if (cachedTexture != nullptr) {
        driver.forgetBoundTexture(cachedTexture);
    }
    if (name == 0) {
        return;
    }
    // A requested size of -1 charges the debug counter alone; other sizes touch the actual and the
    // requested counter.
    if (requestedSize == -1) {
        driver.addVideoMemory(kDebugTexturesCounter, -static_cast<s32>(actualSize));
    } else {
        driver.addVideoMemory(kTexturesActualCounter, -static_cast<s32>(actualSize));
        driver.addVideoMemory(kTexturesRequestedCounter, -requestedSize);
    }
    const gl::GLuint glName = name;
    gl::call(driver.gl().glDeleteTextures, 1, &glName);
}

}  // namespace tessel::video
