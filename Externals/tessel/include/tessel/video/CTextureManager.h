#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector2d.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/SColor.h"
#include "zkf/core/RecursiveMutex.h"
#include "zkf/io/FileMonitor.h"

namespace tessel::io {
class IFileSystem;
class IReadFile;
}  // namespace tessel::io

namespace tessel::video {

class CImage;
class CTextureMemoryBudget;
class IImageLoader;
class IImageWriter;
class ILookupTableGenerator;
class ITextureMemoryProvider;
class IVideoDriver;
struct STextureDesc;

// The driver's registry of textures: every registered texture has a name and
// a 16-bit id, holds one reference from its entry, and is handed back (its
// entry removed) by the release that leaves only the caller and the entry.
//
// Name lookups, loads and registrations run under the manager's recursive
// mutex, so a name is registered once even when several threads ask for it.
class CTextureManager : public core::CNamedObjectCollection {
public:
    // Number of samples of a lookup table.
    static constexpr u32 LOOKUP_TABLE_SIZE = 512;

    // Bits of the option word.
    enum E_OPTION : u32 {
        // Keep client data after upload; when clear, binds let the driver
        // discard it.
        ETMO_KEEP_CLIENT_DATA = 0x001,
        ETMO_BIND_ON_CREATE = 0x002,
        ETMO_ABSOLUTE_PATH_NAMES = 0x004,
        ETMO_OPENED_FILE_NAMES = 0x008,
        ETMO_USAGE_DYNAMIC = 0x010,
        // Wins over ETMO_USAGE_DYNAMIC.
        ETMO_USAGE_SYSTEM = 0x020,
        // Use the levels stored in files; when clear only level 0 is loaded.
        ETMO_FILE_MIPMAPS = 0x040,
        // Look into zip archives for split and multi textures.
        ETMO_ARCHIVES = 0x080,
        // A texture made from a file gets its description only; its data is
        // loaded at its first bind.
        ETMO_DEFERRED_LOAD = 0x100,
        ETMO_LOAD_ON_LOCK = 0x200,
    };
    static constexpr u32 DEFAULT_OPTIONS = ETMO_BIND_ON_CREATE | ETMO_FILE_MIPMAPS;
    // Bytes the streaming budget lets resident streamed textures hold.
    static constexpr u32 STREAMING_BUDGET = 0x4000000;

    // Kinds of default texture.
    enum E_DEFAULT_TEXTURE : u32 {
        EDT_NOT_FOUND = 0,
        EDT_BIND_FAILED = 1,
    };

    // `driver` creates the textures; it may be null for a manager that only
    // keeps flags. With a driver the options start as DEFAULT_OPTIONS.
    explicit CTextureManager(IVideoDriver* driver = nullptr);
    ~CTextureManager() override;
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    // Creation flags given to every texture the manager creates from now on.
    // True when any bit of `flag` is set.
    bool getFlag(u32 flag) const { return (m_creationFlags & flag) != 0; }
    // Sets or clears the bits of `flag` directly.
    void setFlag(u32 flag, bool on)
    {
        if (on) {
            m_creationFlags |= flag;
        } else {
            m_creationFlags &= ~flag;
        }
    }
    u32 getFlags() const { return m_creationFlags; }

    // Whether texture files are watched for changes and reloaded; the
    // developer tool switches it.
    bool isFileWatching() const { return m_fileWatching; }
    void setFileWatching(bool on) { m_fileWatching = on; }

    IVideoDriver* getDriver() const { return m_driver; }
    // Texture files are opened through it; not owned, may be null.
    void setFileSystem(io::IFileSystem* fileSystem) { m_fileSystem = fileSystem; }
    io::IFileSystem* getFileSystem() const { return m_fileSystem; }

    // The registered texture of `name`, or null.
    boost::intrusive_ptr<ITexture> findTexture(const char* name);
    // The texture of `id`, or null for a free or out-of-range id.
    boost::intrusive_ptr<ITexture> getTextureByIndex(u16 id);
    // The registry's own pointer to the texture of `id`, read without the
    // manager's mutex (a per-draw path); a free or out-of-range id gives a
    // shared null pointer.
    const boost::intrusive_ptr<ITexture>& getTextureSlot(u16 id);
    // The name under which the texture of `id` is registered; null for a
    // free or out-of-range id and for an empty name. Valid while the
    // registration lasts.
    const char* getTextureName(u16 id);
    // The path the texture of `id` was loaded from, or null.
    const char* getTextureFileName(u16 id);

    // The texture registered under `textureName` (or under `fileName` when
    // it is null). A name not registered is opened through the file system
    // and loaded; when the file does not open, "Could not find texture file"
    // is logged and the result is null.
    boost::intrusive_ptr<ITexture> getTexture(const char* fileName, const char* textureName = nullptr);
    // The same for a file that is open already.
    boost::intrusive_ptr<ITexture> getTexture(io::IReadFile* file, const char* textureName = nullptr);
    // The name a file is registered under: with ETMO_OPENED_FILE_NAMES the
    // opened file's name, else with ETMO_ABSOLUTE_PATH_NAMES the absolute
    // path, else the name itself.
    std::string resolvePath(const char* name);

    // A new texture of the driver for `desc`, registered under `name`. With
    // `reuseExisting` a name that is registered gives its texture instead;
    // otherwise the new texture takes the first free name of nameA ... nameZ,
    // nameAA ... (up to 1015 characters; past that the existing texture is
    // returned).
    boost::intrusive_ptr<ITexture> addTexture(const char* name, const STextureDesc& desc, bool reuseExisting = true);
    // A 2D texture of `pixelFormat` with the usage of the options and
    // mipmaps when the driver makes them for new textures.
    boost::intrusive_ptr<ITexture> addTexture(const char* name, s32 width, s32 height, u32 pixelFormat,
                                              bool reuseExisting = true);

    // A texture made from `image` (see createTextureFromImage) under `name`,
    // which is reused or made unique as for a description.
    boost::intrusive_ptr<ITexture> addTexture(const char* name, CImage* image, u32 layoutOverride = 0,
                                              bool reuseExisting = true);

    // Registers a texture made elsewhere under its own name; its id, or
    // INVALID_ID when it is null or already registered.
    u16 registerTexture(const boost::intrusive_ptr<ITexture>& texture, const char* filePath = nullptr);

    // The shared 512 x 1 float table of the generator's key: the registered
    // one, or a new one that the generator fills and that keeps the
    // generator with its entry.
    boost::intrusive_ptr<ITexture> getLookupTableTexture(ILookupTableGenerator* generator);

    // Unregisters the texture of `id` when only the registry holds it (or
    // when `force`); false when nothing was removed.
    bool removeTexture(u16 id, bool force);

    // The texture's side of the release hand-back: when only the caller and
    // the registry hold the texture, unregisters it (its id becomes
    // INVALID_ID and the registry's reference goes). True when it did.
    bool releaseIfUnused(ITexture* texture);
    // Drops the caller's reference; true when only the caller and the
    // registry held the texture, so the drop unregistered it.
    static bool releaseReference(boost::intrusive_ptr<ITexture>& texture);

    // ---- Default textures, removal and binding ----
    // The 1 x 1 texture of `kind` (E_DEFAULT_TEXTURE) and texture type, made
    // once, silently, and kept until removeAll.
    boost::intrusive_ptr<ITexture> getDefaultTexture(u32 kind, u32 type);
    // Drops the default textures and unregisters every texture held by one
    // user besides the registry; the number unregistered.
    u16 removeAll();
    // Gives every registered texture's driver storage back.
    void releaseHardware();
    // Binds a texture that was just created or loaded, as the options ask.
    void bindTexture(ITexture* texture);

    // ---- Images ----
    // New images with one reference: over `data` (adopted when `adopt`,
    // freed with the image when also `ownsData`), or of undefined pixels.
    static boost::intrusive_ptr<CImage> createImage(u32 pixelFormat, const core::dimension2du& size, void* data,
                                                    bool adopt, bool ownsData);
    static boost::intrusive_ptr<CImage> createImage(u32 pixelFormat, const core::dimension2du& size);
    // The image a loader decodes from the file; null when no loader reads it
    // or the loader cannot make images.
    boost::intrusive_ptr<CImage> createImageFromFile(io::IReadFile* file);
    boost::intrusive_ptr<CImage> createImageFromFile(const char* path);
    // A 2D texture of the image's format and size, with the image's levels
    // when it carries a whole chain and ETMO_FILE_MIPMAPS is set. The image's
    // pixels are shared without a copy only when the texture stores them as
    // they are and uploads (and lets go of) them at once on a thread with a
    // current GL context; otherwise they are copied, converted when the
    // driver stores another format. `layoutOverride` 0 keeps the layout
    // Linear; `reuse` is re-created in place instead of making a texture.
    boost::intrusive_ptr<ITexture> createTextureFromImage(const char* name, CImage* image, u32 layoutOverride,
                                                          ITexture* reuse, u32 memoryClass);
    // Whether the calling thread has a current GL context, asked before
    // sharing an image's pixels; tests replace it. Null restores the
    // framework's answer.
    using ContextQuery = bool (*)();
    void setContextQuery(ContextQuery query) { m_contextQuery = query; }

    // Writers are kept in the order they were added; the caller that saves
    // a file chooses among them.
    void addImageWriter(const boost::intrusive_ptr<IImageWriter>& writer);
    u32 getImageWriterCount() const { return static_cast<u32>(m_writers.size()); }
    // Null past the last writer.
    IImageWriter* getImageWriter(u32 index) const;

    // ---- Image loaders and loading from files ----
    // Loaders are asked by content, in the order they were added, then by
    // file extension.
    void addImageLoader(const boost::intrusive_ptr<IImageLoader>& loader);
    u32 getImageLoaderCount() const { return static_cast<u32>(m_loaders.size()); }
    boost::intrusive_ptr<IImageLoader> findLoader(io::IReadFile* file);
    // The texture's source file, cut to the image's byte range.
    boost::intrusive_ptr<io::IReadFile> openSourceFile(ITexture* texture);
    // Loads an existing texture's data from its source file.
    bool loadData(ITexture* texture);
    boost::intrusive_ptr<ITexture> createTextureFromFile(io::IReadFile* file, const char* path, s32 offset,
                                                         const char* name, ITexture* reuse);
    bool loadIntoTexture(ITexture* texture, io::IReadFile* file, const char* path, s32 offset);
    // The split- and multi-archive aware load behind getTexture and reloads;
    // registers what it loads.
    boost::intrusive_ptr<ITexture> loadTextureFile(io::IReadFile* file, const char* key, ITexture* reuse,
                                                   ITexture* reuseAlpha);
    // Loads the texture (and its split alpha) again from `fileName`.
    bool reloadTexture(ITexture* texture, const char* fileName);
    // The load of a deferred texture at its first bind.
    bool reloadFromSource(ITexture* texture);
    // Turns every texel of `color` transparent (0) and all others opaque;
    // A1R5G5B5 and A8R8G8B8 textures only.
    bool makeColorKeyTexture(ITexture* texture, SColor color);
    // The same with the colour of the texel at `position` of level 0.
    bool makeColorKeyTexture(ITexture* texture, core::vector2di position);

    // ---- Streaming ----
    CTextureMemoryBudget* getMemoryBudget() const { return m_budget.get(); }
    // The texture to sample in place of `texture`: itself, or its proxy
    // while it streams in (queueing its load once).
    boost::intrusive_ptr<ITexture> getUsableTexture(ITexture* texture);
    // Drops a texture's client data and driver storage; off the main thread
    // the storage is released by a task posted to the engine queue.
    void evict(ITexture* texture, bool mayBeOffMainThread);
    // The budget's eviction: the texture has left the budget's list already.
    void dropTextureData(ITexture* texture, bool mayBeOffMainThread);
    // Loads a streamed texture's data now, on the calling thread; what a
    // loading task runs. `discard`: let the driver drop the client data
    // after upload; `bindAfterLoad`: bind an unbound texture.
    void runLoadingRequest(const boost::intrusive_ptr<ITexture>& texture, bool discard, bool bindAfterLoad);
    // Cuts `desc` to its `keep` smallest levels, never below one block of
    // its pixel format; the level count kept.
    static u32 shrinkDescription(STextureDesc& desc, u32 keep);

    // ---- File watching ----
    // Delivers the file changes that are due; once per frame.
    void update();
    // The monitor's clock (tests step it); only before anything is watched.
    void setFileMonitorClock(zkf::FileMonitorClock clock, void* user);
    void onFileChanged(s32 watchId, const std::string& directory, const std::string& fileName, u8 event);
    // ---- end of the manager's loading, streaming and watching ----

private:
    struct STextureEntry;

    // Under m_mutex.
    boost::intrusive_ptr<ITexture> findLocked(const char* name);
    u16 registerLocked(const boost::intrusive_ptr<ITexture>& texture, const char* filePath,
                       const boost::intrusive_ptr<ILookupTableGenerator>& generator);
    // The existing texture when `name` is taken and is to be reused (or
    // when no unique name fits); else null, with the name to register under.
    boost::intrusive_ptr<ITexture> resolveNameLocked(const char* name, bool reuseExisting, std::string& uniqueName);
    boost::intrusive_ptr<ITexture> loadFromFile(const char* fileName, const char* key);
    // The lock path's load: the data arrives as client data that is kept.
    void loadDataOnLock(ITexture* texture);
    bool removeEntry(u16 id, bool force);
    STextureEntry* findEntryOf(const ITexture* texture);
    void watch(STextureEntry* entry, const char* path);
    void shareWatch(STextureEntry* entry, const STextureEntry* with);
    void unwatch(STextureEntry* entry);
    // Drops texture `id` from watch `watchId`, and the watch with its last user.
    void forgetWatch(s32 watchId, u16 id);
    bool applyColorKey(ITexture* texture, const u8* keyTexel);
    boost::intrusive_ptr<ITexture> makeProxy(ITexture* texture, ITextureMemoryProvider* provider);
    void postLoadingRequest(const boost::intrusive_ptr<ITexture>& texture);

    friend class ITexture;
    class CWatchListener;

    IVideoDriver* m_driver;
    io::IFileSystem* m_fileSystem = nullptr;
    // DEFAULT_OPTIONS with a driver; a manager that only keeps flags starts
    // with none.
    u32 m_creationFlags = 0;
    zkf::RecursiveMutex m_mutex;
    bool m_fileWatching = true;
    ContextQuery m_contextQuery = nullptr;

    std::vector<boost::intrusive_ptr<IImageLoader>> m_loaders;
    std::vector<boost::intrusive_ptr<IImageWriter>> m_writers;
    // Index kind x 8 + texture type.
    boost::intrusive_ptr<ITexture> m_defaultTextures[16];
    // Textures whose description asked to be listed; nothing reads them.
    std::vector<ITexture*> m_listedTextures;
    boost::intrusive_ptr<CTextureMemoryBudget> m_budget;
    // The listener goes before the monitor it is bound to.
    std::unique_ptr<zkf::FileMonitor> m_fileMonitor;
    std::unique_ptr<CWatchListener> m_watchListener;
    // Watch id to the textures it reloads, and how many entries share it.
    std::multimap<s32, u16> m_watchTextures;
    std::map<s32, u32> m_watchUsers;
};

}  // namespace tessel::video
