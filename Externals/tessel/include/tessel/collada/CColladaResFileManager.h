#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "zkf/core/ReadWriteMutexLock.h"

namespace tessel {
class IDevice;
}

namespace tessel::io {
class IFileSystem;
class IReadFile;
}  // namespace tessel::io

namespace tessel::collada {

class CColladaResFile;

// The one place where binary Collada resource files (".bdae") are opened:
// it finds them through the engine file system, checks the package version,
// reads the resource inside and keeps every loaded file in a cache keyed by
// its absolute path while anybody uses it. The lock guards the cache and
// every load and unload; its write owner may re-enter (dependencies load
// inside a load).
class CColladaResFileManager : public IReferenceCounted {
public:
    // Load flags.
    enum : u32 {
        LOAD_CACHED_ONLY = 1,
        LOAD_ANIMATION_BLOCKS = 2,
        LOAD_MESH_BLOCKS = 4,
        LOAD_SKIN_BLOCKS = 8,
        LOAD_MORPH_BLOCKS = 16,
        LOAD_ATTACH_ANIMATOR = 64,
        LOAD_CREATE_TEXTURES = 128,
    };

    // Results of `unload`.
    enum EUnload : s32 { UNLOAD_LAST = 0, UNLOAD_FORCED = 1, UNLOAD_KEPT = 2, UNLOAD_NOT_CACHED = 3 };
    // Results of `checkVersion`.
    enum EVersion : s32 { VERSION_CURRENT = 0, VERSION_OUTDATED = 1, VERSION_BARE = 2 };

    using Cache = std::map<std::string, boost::intrusive_ptr<CColladaResFile>>;

    explicit CColladaResFileManager(IDevice* device);
    // A manager over a file system of its own (tools and tests without a device).
    explicit CColladaResFileManager(io::IFileSystem* fileSystem);
    ~CColladaResFileManager() override;

    // The first living manager, or null.
    static CColladaResFileManager* getInstance();

    IDevice* getDevice() const { return m_Device; }
    io::IFileSystem* getFileSystem() const;
    void setDriverTypeFlag(bool set) { m_DriverTypeFlag = set; }
    bool getDriverTypeFlag() const { return m_DriverTypeFlag; }

    // The cached file for `name`, loaded if needed; empty on failure.
    boost::intrusive_ptr<CColladaResFile> load(const char* name, u32 flags);
    // `load` with LOAD_CACHED_ONLY cleared.
    boost::intrusive_ptr<CColladaResFile> get(const char* name, u32 flags);
    // Loads `name` while the folder of `base` is mounted, so that a file named
    // relative to the file that names it is found.
    boost::intrusive_ptr<CColladaResFile>& loadRelativeTo(boost::intrusive_ptr<CColladaResFile>& result,
                                                          const CColladaResFile* base, const char* name, u32 flags);
    s32 unload(const char* name, bool force);

    s32 checkVersion(io::IReadFile* file) const;
    // A path that cannot be opened counts as bare: no conversion follows.
    s32 checkVersion(const char* path) const;
    // The resource inside a package and its data position, or the file itself
    // and 0. No file when a package holds neither resource entry.
    std::pair<boost::intrusive_ptr<io::IReadFile>, s32> openPackagedFile(io::IReadFile* file);

    // Prepares a freshly read file (called by `load` only): channels without
    // track handlers, material effects, particle shapes and other files'
    // level-of-detail controllers resolved, the blocks that flags bits 1 to 4 ask for read and published,
    // inline animation blocks published.
    void preload(CColladaResFile& file, u32 flags, io::IReadFile* packageFile);

    void setPackaged(bool set) { m_Packaged = set; }
    bool isPackaged() const { return m_Packaged; }
    void setDisablePackagingOnBareFile(bool set) { m_DisablePackagingOnBareFile = set; }
    void setPreferQuantized(bool set) { m_PreferQuantized = set; }
    // The converter writes a copy in the temporary directory, which is read
    // in place of the package; the package itself is left as it is.
    void setConvertToTemporaryFolder(bool set) { m_ConvertToTemporaryFolder = set; }

    // One line of the developer tools' list of loaded files.
    struct SLoadedFileInfo {
        std::string name;
        bool read = false;
        s32 windowSize = 0;
        u32 loadedSize = 0;
        s32 referenceCount = 0;
    };
    // The cache as the developer tools list it, in path order.
    std::vector<SLoadedFileInfo> listLoadedFiles();

    // A copy of the cache (its references included).
    Cache getCacheSnapshot();
    zkf::ReadWriteMutexLock& getLock() { return m_Lock; }

    // --- Effects of the loaded files, for the material dumps ---
    // Records that loaded file `file` defines effect `effect`. The loader
    // of effect libraries fills these; until then nothing does.
    void addLoadedEffect(const char* file, const char* effect);
    // The first file, in file-name order, that defines `effect`; "" when
    // none does.
    std::string findFileDefiningEffect(const char* effect) const;

private:
    // Rebuilds an outdated package through the external converter; the
    // package opened again, or null.
    boost::intrusive_ptr<io::IReadFile> convert(const std::string& source);

    // The preload's helpers: another file that `file` names by id (as given,
    // else beside `file`), logged when missing and refused (logged, null)
    // when the id leaves `file`'s folder, `what` naming the record that
    // holds the id in that report; and the walk of node records
    // (the counted array at `field`) and of instance entries that links
    // level-of-detail instances to the controllers of other files.
    boost::intrusive_ptr<CColladaResFile> openReferencedFile(const CColladaResFile& file, const char* fileId,
                                                             const char* what);
    void linkControllers(CColladaResFile& file, u32 field, u32 depth, u32& budget);
    void linkInstanceControllers(CColladaResFile& file, u32 field, u32 depth, u32& budget);

    IDevice* m_Device = nullptr;
    io::IFileSystem* m_FileSystem = nullptr;
    bool m_DriverTypeFlag = false;
    bool m_Packaged = true;
    bool m_DisablePackagingOnBareFile = false;
    bool m_PreferQuantized = false;
    bool m_ConvertToTemporaryFolder = false;
    Cache m_Cache;
    // Files whose load is under way: a file that names itself as a dependency,
    // directly or through others, is refused instead of recursing.
    std::set<std::string> m_Loading;
    zkf::ReadWriteMutexLock m_Lock;
    // File name to the effects it defines; std::map keeps file-name order.
    std::map<std::string, std::set<std::string>> m_LoadedEffects;
    mutable std::mutex m_LoadedEffectsMutex;
};

}  // namespace tessel::collada
