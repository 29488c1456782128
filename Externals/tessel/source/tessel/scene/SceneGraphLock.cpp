/*
 * Guards the scene graph with one shared reader-writer spin lock, reached through free functions
 * or a scoped write lock that releases only what it acquired.
 */
#include "tessel/scene/SceneGraphLock.h"

#include "zkf/core/ReadWriteSpinLock.h"

namespace tessel::scene {

namespace {
// Constant-initialised, so it exists before any static constructor walks a
// scene.
constinit zkf::ReadWriteSpinLock gSceneGraphLock;
}  // namespace

zkf::ReadWriteSpinLock& getSceneGraphLock()
{
    return gSceneGraphLock;
}

bool lockSceneGraphRead()
{
    // Returns whether the lock was taken; call unlockSceneGraphRead only after a true result.
    return gSceneGraphLock.LockRead(0xFFFFFFFFu);
}

void unlockSceneGraphRead()
{
    gSceneGraphLock.UnlockRead();
}

bool isSceneGraphLocked()
{
    return gSceneGraphLock.IsLockedByMe();
}

SSceneGraphWriteLock::SSceneGraphWriteLock() : m_locked(gSceneGraphLock.LockWrite(0xFFFFFFFFu)) {}

SSceneGraphWriteLock::~SSceneGraphWriteLock()
{
    if (m_locked) {
        gSceneGraphLock.UnlockWrite();
    }
}

}  // namespace tessel::scene
