#pragma once

namespace zkf {
class ReadWriteSpinLock;
}

namespace tessel::scene {

// The process-wide lock of the scene graph. Every walk over child lists
// holds it for reading (a thread may hold it several times); adding and
// removing nodes take it for writing.
zkf::ReadWriteSpinLock& getSceneGraphLock();

// Read hold without a time limit; false only for a thread the lock refuses.
bool lockSceneGraphRead();
void unlockSceneGraphRead();
// True when the calling thread holds the lock for reading or writing.
bool isSceneGraphLocked();

// One read hold for a scope.
class SSceneGraphReadLock {
public:
    SSceneGraphReadLock() : m_locked(lockSceneGraphRead()) {}
    ~SSceneGraphReadLock()
    {
        if (m_locked) {
            unlockSceneGraphRead();
        }
    }
    SSceneGraphReadLock(const SSceneGraphReadLock&) = delete;
    SSceneGraphReadLock& operator=(const SSceneGraphReadLock&) = delete;

    // False when the lock refused the calling thread.
    bool isLocked() const { return m_locked; }

private:
    bool m_locked;
};

// One write hold for a scope.
class SSceneGraphWriteLock {
public:
    SSceneGraphWriteLock();
    ~SSceneGraphWriteLock();
    SSceneGraphWriteLock(const SSceneGraphWriteLock&) = delete;
    SSceneGraphWriteLock& operator=(const SSceneGraphWriteLock&) = delete;

private:
    bool m_locked;
};

}  // namespace tessel::scene
