/*
 * Gives access to the shader programs of a driver by name and id, and lends out one batching
 * object per program. Programs and their batchers sit in a CShaderProgramCollection, which the
 * methods here touch under m_programLock. That mutex is not recursive, so code running inside a
 * locked section must not call back into another method that locks it. The directory list is used
 * without the lock, and init has to supply the driver before placeholders are made, because they
 * receive it.
 */
#include "tessel/video/IShaderManager.h"

#include <algorithm>

#include "tessel/CZkfDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/video/CBatcher.h"
#include "tessel/video/CNullProgram.h"
#include "tessel/video/CShaderProgramCollection.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

// Written by the driver tweakable on the main thread, read while materials
// load on the same thread.
s32 sShaderSubstituteType = 0;

}  // namespace

IShaderManager::IShaderManager() : m_programs(std::make_unique<CShaderProgramCollection>()) {}

IShaderManager::~IShaderManager() = default;

void IShaderManager::init(IVideoDriver* driver, bool addWorkingDirectory)
{
    // The driver, its device and the file system may each be null. An unknown working directory
    // leaves m_workingDirectory as it was.
    m_driver = driver;
    CZkfDevice* device = driver != nullptr ? driver->getDevice() : nullptr;
    io::IFileSystem* fileSystem = device != nullptr ? device->getFileSystem() : nullptr;
    const char* workingDirectory = fileSystem != nullptr ? fileSystem->getWorkingDirectory() : nullptr;
    if (workingDirectory != nullptr) {
        m_workingDirectory = workingDirectory;
    }
    if (addWorkingDirectory) {
        addDirectory(m_workingDirectory.c_str(), false);
    }
}

u32 IShaderManager::removeUnusedPrograms()
{
    std::lock_guard<std::mutex> lock(m_programLock);
    return m_programs->removeUnused(false);
}

void IShaderManager::unloadAll()
{
    std::lock_guard<std::mutex> lock(m_programLock);
    m_programs->forEachEntry([](CShaderProgramCollection::SProgramEntry& entry) { entry.program->unload(); });
}

boost::intrusive_ptr<IDynamicBatcher> IShaderManager::createProgramInstance(const IShaderProgram& program)
{
    return new CBatcher(program);
}

void IShaderManager::addDirectory(const char* path, bool atFront)
{
    // A path already listed keeps its place, even when it is now asked for at the front.
    if (path == nullptr || std::find(m_directories.begin(), m_directories.end(), path) != m_directories.end()) {
        return;
    }
    m_directories.insert(atFront ? m_directories.begin() : m_directories.end(), path);
}

bool IShaderManager::addProgram(const boost::intrusive_ptr<IShaderProgram>& program)
{
    if (!program) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_programLock);
    return m_programs->add(program) != core::CNamedObjectCollection::INVALID_ID;
}

boost::intrusive_ptr<IDynamicBatcher> IShaderManager::getProgramInstance(u16 id)
{
    // Lookup and creation share one lock, so two threads asking for the same program get the same
    // batcher instead of making two.
    std::lock_guard<std::mutex> lock(m_programLock);
    CShaderProgramCollection::SProgramEntry* entry = m_programs->getProgramEntry(id);
    if (entry == nullptr) {
        return nullptr;
    }
    if (!entry->batcher) {
        entry->batcher = createProgramInstance(*entry->program);
    }
    return entry->batcher;
}

u32 IShaderManager::releaseUnusedInstances()
{
    // The driver's dynamic batching holds the batching object of the batch
    // it fills; it lets go of it when its frame ends, before this sweep.
    u32 released = 0;
    std::lock_guard<std::mutex> lock(m_programLock);
    m_programs->forEachEntry([&released](CShaderProgramCollection::SProgramEntry& entry) {
        // A count of 1 means that the entry holds the last reference. The lock keeps
        // getProgramInstance from handing the batcher out between this test and its release.
        if (entry.batcher && entry.batcher->getReferenceCount() == 1) {
            entry.batcher = nullptr;
            ++released;
        }
    });
    return released;
}

boost::intrusive_ptr<IShaderProgram> IShaderManager::getOrCreatePlaceholderProgram(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // The search, the choice of a free id and the registration form one step under the lock;
    // otherwise two callers could register the same name twice or pick the same id.
    std::lock_guard<std::mutex> lock(m_programLock);
    if (IShaderProgram* registered = m_programs->get(m_programs->getId(name))) {
        // The returned pointer takes its reference before the lock is released, so the program
        // cannot be removed as unused in between.
        return registered;
    }
    // Without a free id, or when the collection refuses the program, the caller gets null and has
    // to cope without a placeholder.
    const u16 id = m_programs->getLowestFreeId();
    if (id == core::CNamedObjectCollection::INVALID_ID) {
        return nullptr;
    }
    boost::intrusive_ptr<IShaderProgram> program = new CNullProgram(id, name, m_driver);
    if (m_programs->add(program) == core::CNamedObjectCollection::INVALID_ID) {
        return nullptr;
    }
    return program;
}

u16 IShaderManager::getProgramId(const char* name) const
{
    if (name == nullptr) {
        return core::CNamedObjectCollection::INVALID_ID;
    }
    std::lock_guard<std::mutex> lock(m_programLock);
    return m_programs->getId(name);
}

boost::intrusive_ptr<IShaderProgram> IShaderManager::getProgram(u16 id) const
{
    std::lock_guard<std::mutex> lock(m_programLock);
    return m_programs->get(id);
}

u32 IShaderManager::getProgramCount() const
{
    std::lock_guard<std::mutex> lock(m_programLock);
    return m_programs->getEntryCount();
}

void IShaderManager::clearPrograms()
{
    std::lock_guard<std::mutex> lock(m_programLock);
    m_programs->clear();
}

s32 getGlobalShaderSubstituteType()
{
    return sShaderSubstituteType;
}

void setGlobalShaderSubstituteType(s32 type)
{
    sShaderSubstituteType = type;
}

}  // namespace tessel::video
