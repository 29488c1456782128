/*
 * Loads resource files and shares them through a cache keyed by absolute path. A load looks in the
 * cache, opens the file, has an outdated package converted, builds a CColladaResFile and preloads
 * it. The file under construction calls back into openPackagedFile for its data and into load for
 * its dependencies, and its destructor may call unload, so m_Lock has to let the thread that holds
 * it for writing enter again. The table of loaded effects stands apart from this and has a mutex
 * of its own.
 */
#include "tessel/collada/CColladaResFileManager.h"

#include <cstdio>
#include <cstring>

#include "tessel/IDevice.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/ColladaConverter.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CZipReader.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"
#include "zkf/core/LittleEndian.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada {

namespace lay = res::layout;

namespace {

// Made and released by the device on the main thread. A second device's
// manager does not replace the first one's.
CColladaResFileManager* sThis = nullptr;

bool startsWithZipSignature(io::IReadFile* file)
{
    const s32 position = file->getPos();
    u8 signature[4] = {};
    const bool read = file->seek(0) && file->read(signature, 4) == 4;
    file->seek(position);
    return read && zkf::ReadLe32(signature) == lay::ZipSignature;
}

// Takes a path out of the set of loads under way when the load ends.
class LoadingMark {
public:
    LoadingMark(std::set<std::string>& loading, const std::string& key) : m_Loading(loading), m_Key(key)
    {
        m_Loading.insert(m_Key);
    }
    ~LoadingMark() { m_Loading.erase(m_Key); }
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;

private:
    std::set<std::string>& m_Loading;
    // Held by reference: the string has to outlive the mark, as the local key in load does.
    const std::string& m_Key;
};

}  // namespace

CColladaResFileManager::CColladaResFileManager(IDevice* device) : m_Device(device)
{
    if (sThis == nullptr) {
        sThis = this;
    }
}

CColladaResFileManager::CColladaResFileManager(io::IFileSystem* fileSystem) : m_FileSystem(fileSystem)
{
    if (sThis == nullptr) {
        sThis = this;
    }
}

CColladaResFileManager::~CColladaResFileManager()
{
    if (sThis == this) {
        sThis = nullptr;
    }
    // Files still held elsewhere outlive the manager: they must not call back.
    Cache cache;
    // The files die with the local map while m_Cache is already empty, so an unload called from
    // their destructors finds nothing to erase. A count of 1 is the cache's own reference; such a
    // file keeps its manager pointer, which still works because the local map goes before the
    // manager's members do.
    cache.swap(m_Cache);
    for (auto& entry : cache) {
        if (entry.second->getReferenceCount() > 1) {
            entry.second->detachManager();
        }
    }
}

CColladaResFileManager* CColladaResFileManager::getInstance()
{
    // Null again once the first manager is gone, even if a second one still exists.
    return sThis;
}

io::IFileSystem* CColladaResFileManager::getFileSystem() const
{
    if (m_FileSystem != nullptr) {
        return m_FileSystem;
    }
    return m_Device != nullptr ? m_Device->getFileSystem() : nullptr;
}

// A hit returns the cached file whatever the flags say: blocks asked for now are not read if the
// load that cached the file did not ask for them.
boost::intrusive_ptr<CColladaResFile> CColladaResFileManager::load(const char* name, u32 flags)
{
    io::IFileSystem* fileSystem = getFileSystem();
    if (fileSystem == nullptr || name == nullptr) {
        return nullptr;
    }
    const std::string key = fileSystem->getAbsolutePath(name);
    {
        zkf::ReadWriteMutexLock::ScopedReadLock shared(m_Lock);
        const auto hit = m_Cache.find(key);
        if (hit != m_Cache.end()) {
            return hit->second;
        }
    }
    zkf::ReadWriteMutexLock::ScopedWriteLock exclusive(m_Lock);
    // Looked up again, because another thread may have loaded the file between the release of the
    // read lock and this point.
    const auto hit = m_Cache.find(key);
    if (hit != m_Cache.end()) {
        return hit->second;
    }
    // A load reads and relocates a whole resource: it shows in captures with
    // the file's path, named only while someone records.
    static zkf::debugger::ProfilerCategory category("tessel/Collada", true);
    std::string detail;
    if (category.IsEnabled()) {
        detail = "File: " + key;
    }
    zkf::debugger::ProfilerScope scope("[Tessel] CResFileManager::load", detail.c_str(), category);
    if ((flags & LOAD_CACHED_ONLY) != 0) {
        return nullptr;
    }
    // A file enters the cache only after it is built. If A needs B and B needs A, the inner load
    // of A misses the cache, and this set is what ends the recursion.
    if (m_Loading.count(key) != 0) {
        os::Printer::logf(ELL_ERROR, "Collada resource file depends on itself: %s", key.c_str());
        return nullptr;
    }
    boost::intrusive_ptr<io::IReadFile> file = fileSystem->createAndOpenFile(key.c_str());
    if (!file) {
        os::Printer::logf(ELL_WARNING, "File not found: %s", key.c_str());
        return nullptr;
    }
    if (checkVersion(file.get()) == VERSION_OUTDATED) {
        // The package is closed first, since convert may replace it on disk.
        file = nullptr;
        file = convert(key);
        if (!file) {
            return nullptr;
        }
    }
    LoadingMark mark(m_Loading, key);
    boost::intrusive_ptr<CColladaResFile> loaded(new CColladaResFile(key.c_str(), file.get(), *this));
    if (!loaded->isRead()) {
        os::Printer::logf(ELL_WARNING, "Could not read Collada resource file %s: %s", key.c_str(),
                          loaded->getError().c_str());
        return nullptr;
    }
    // Cached before the preload, so that a referenced file which refers back to this one gets it
    // from the cache instead of running into the self-dependency error.
    m_Cache.emplace(key, loaded);
    if (loaded->getImage().getBase() == 0) {
        preload(*loaded, flags, file.get());
    }
    return loaded;
}

boost::intrusive_ptr<io::IReadFile> CColladaResFileManager::convert(const std::string& source)
{
    // The converter writes a temporary file, which replaces the package only
    // once it passes the version check: a converter that fails half-way must
    // not destroy the package.
    io::IFileSystem* fileSystem = getFileSystem();
    boost::intrusive_ptr<io::IWriteFile> temporary = fileSystem->createTemporaryWriteFile();
    if (!temporary) {
        os::Printer::logf(ELL_ERROR, "No temporary file to convert %s into", source.c_str());
        return nullptr;
    }
    const std::string target = temporary->getFullPath();
    temporary = nullptr;
    if (runColladaConverter(source.c_str(), target.c_str()) != 0 || checkVersion(target.c_str()) != VERSION_CURRENT) {
        ZKF_ASSERT_MSG(
            false,
            "Error: ColladaConverter failed to update the BDAE to the requested version\nProssible reasons:\n1. "
            "There's no source.dae inside the BDAE\n2. You ran setup.exe in another location/version of tessel "
            "than the one you are currently using\n3. The ColladaConverter.exe is outdated\nUsed converter: "
            "%s\nPress CONTINUE for more details.\n",
            getColladaConverterPath().c_str());
        std::remove(target.c_str());
        return nullptr;
    }
    if (m_ConvertToTemporaryFolder) {
        // The copy stays in the temporary directory, which the program
        // empties at its next start; the file is cached under its package's key.
        return fileSystem->createAndOpenFile(target.c_str());
    }
    if (std::rename(target.c_str(), source.c_str()) != 0) {
        std::remove(target.c_str());
        return nullptr;
    }
    return fileSystem->createAndOpenFile(source.c_str());
}

boost::intrusive_ptr<CColladaResFile> CColladaResFileManager::get(const char* name, u32 flags)
{
    // Clearing LOAD_CACHED_ONLY makes a miss read from disk, so null here means that the load
    // itself failed.
    return load(name, flags & ~u32{LOAD_CACHED_ONLY});
}

boost::intrusive_ptr<CColladaResFile>& CColladaResFileManager::loadRelativeTo(
    boost::intrusive_ptr<CColladaResFile>& result, const CColladaResFile* base, const char* name, u32 flags)
{
    // Held from adding the folder to removing it, so that no other thread's load opens a file
    // while the borrowed folder is registered. The load below enters the same lock again.
    zkf::ReadWriteMutexLock::ScopedWriteLock exclusive(m_Lock);
    io::IFileSystem* fileSystem = getFileSystem();
    std::string folder =
        fileSystem != nullptr && base != nullptr ? fileSystem->getFileDir(base->getName().c_str()) : "";
    bool registered = false;
    if (!folder.empty()) {
        if (folder.back() != '/' && folder.back() != '\\') {
            folder += '/';
        }
        registered = fileSystem->addFolderFileArchive(folder.c_str(), true, true);
    }
    result = load(name, flags);
    if (registered) {
        fileSystem->removeFileArchive(folder.c_str());
    }
    return result;
}

s32 CColladaResFileManager::unload(const char* name, bool force)
{
    zkf::ReadWriteMutexLock::ScopedWriteLock exclusive(m_Lock);
    io::IFileSystem* fileSystem = getFileSystem();
    if (fileSystem == nullptr || name == nullptr) {
        return UNLOAD_NOT_CACHED;
    }
    const auto found = m_Cache.find(fileSystem->getAbsolutePath(name));
    if (found == m_Cache.end()) {
        return UNLOAD_NOT_CACHED;
    }
    // The count includes the cache's own reference. At 1 the file goes and the result is
    // UNLOAD_LAST. At 3 it is kept without force; with force it leaves the cache while its two
    // other holders keep it alive, giving UNLOAD_FORCED.
    const s32 count = found->second->getReferenceCount();
    if (count >= 2 && !force) {
        return UNLOAD_KEPT;
    }
    // Out of the map before the last reference goes: the file's destructor
    // may unload its dependencies from this same cache.
    boost::intrusive_ptr<CColladaResFile> dropped = std::move(found->second);
    m_Cache.erase(found);
    dropped.reset();
    return count < 2 ? UNLOAD_LAST : UNLOAD_FORCED;
}

// VERSION_BARE covers a null file and anything that is not a zip; a zip without a version entry
// counts as outdated, which makes load convert it.
s32 CColladaResFileManager::checkVersion(io::IReadFile* file) const
{
    if (file == nullptr || !startsWithZipSignature(file)) {
        return VERSION_BARE;
    }
    io::CZipReader zip(file, true, true, 0, true);
    boost::intrusive_ptr<io::IReadFile> version = zip.createAndOpenFile(lay::EntryVersion);
    if (!version) {
        return VERSION_OUTDATED;
    }
    // At most ten bytes go into eleven zeroed ones, so the text of an entry of ten bytes or more
    // still ends in a zero.
    char text[11] = {};
    const s32 size = version->getSize();
    version->read(text, static_cast<u32>(size < 10 ? size : 10));
    return std::strcmp(text, lay::VersionText) == 0 ? VERSION_CURRENT : VERSION_OUTDATED;
}

s32 CColladaResFileManager::checkVersion(const char* path) const
{
    io::IFileSystem* fileSystem = getFileSystem();
    boost::intrusive_ptr<io::IReadFile> file = fileSystem != nullptr ? fileSystem->createAndOpenFile(path) : nullptr;
    // A file that cannot be opened reads as bare, as an empty one does; convert asks for
    // VERSION_CURRENT and so rejects both.
    return file ? checkVersion(file.get()) : VERSION_BARE;
}

// Returns the stream to read the resource from and its position, which the file keeps as its
// window position. The variant chosen by m_PreferQuantized is tried first, then the other; with
// neither, the stream is null and the file's constructor records the error.
std::pair<boost::intrusive_ptr<io::IReadFile>, s32> CColladaResFileManager::openPackagedFile(io::IReadFile* file)
{
    if (file == nullptr) {
        return {nullptr, 0};
    }
    if (m_Packaged && startsWithZipSignature(file)) {
        file->seek(0);
        io::CZipReader zip(file, true, true, 0, true);
        const char* preferred = m_PreferQuantized ? lay::EntryQuantized : lay::EntryNotQuantized;
        const char* other = m_PreferQuantized ? lay::EntryNotQuantized : lay::EntryQuantized;
        s32 position = 0;
        boost::intrusive_ptr<io::IReadFile> entry = zip.createAndOpenFile(preferred, &position);
        if (!entry) {
            entry = zip.createAndOpenFile(other, &position);
        }
        return {entry, entry ? position : 0};
    }
    // This is a switch for the whole manager: after one bare file, later zips are handed over
    // whole instead of being searched for an entry.
    if (m_DisablePackagingOnBareFile && m_Packaged) {
        m_Packaged = false;
    }
    return {file, 0};
}

std::vector<CColladaResFileManager::SLoadedFileInfo> CColladaResFileManager::listLoadedFiles()
{
    zkf::ReadWriteMutexLock::ScopedReadLock shared(m_Lock);
    std::vector<SLoadedFileInfo> list;
    for (const auto& [name, file] : m_Cache) {
        list.push_back(
            {name, file->isRead(), file->getWindowSize(), file->getImage().LoadedSize, file->getReferenceCount()});
    }
    return list;
}

CColladaResFileManager::Cache CColladaResFileManager::getCacheSnapshot()
{
    zkf::ReadWriteMutexLock::ScopedReadLock shared(m_Lock);
    // The copy holds a reference to each file, so unload without force keeps them while it lives.
    return m_Cache;
}

void CColladaResFileManager::addLoadedEffect(const char* file, const char* effect)
{
    if (file == nullptr || effect == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_LoadedEffectsMutex);
    m_LoadedEffects[file].insert(effect);
}

std::string CColladaResFileManager::findFileDefiningEffect(const char* effect) const
{
    if (effect == nullptr) {
        return std::string();
    }
    // Files are searched in the map's own order, and the first that lists the effect wins.
    std::lock_guard<std::mutex> lock(m_LoadedEffectsMutex);
    for (const auto& [file, effects] : m_LoadedEffects) {
        if (effects.count(effect) != 0) {
            return file;
        }
    }
    return std::string();
}

}  // namespace tessel::collada
