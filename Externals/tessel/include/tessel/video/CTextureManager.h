#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/ITextureFwd.h"
#include "zkf/core/RecursiveMutex.h"

namespace tessel::io {
class IFileSystem;
}

namespace tessel::video {

class ILookupTableGenerator;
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

    // `driver` creates the textures; it may be null for a manager that only
    // keeps flags.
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

    // A new texture of the driver for `desc`, registered under `name`. With
    // `reuseExisting` a name that is registered gives its texture instead;
    // otherwise the new texture takes the first free name of nameA ... nameZ,
    // nameAA ... (up to 1015 characters; past that the existing texture is
    // returned).
    boost::intrusive_ptr<ITexture> addTexture(const char* name, const STextureDesc& desc, bool reuseExisting = true);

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

private:
    struct STextureEntry;

    // Under m_mutex.
    boost::intrusive_ptr<ITexture> findLocked(const char* name);
    u16 registerLocked(const boost::intrusive_ptr<ITexture>& texture, const char* filePath,
                       const boost::intrusive_ptr<ILookupTableGenerator>& generator);
    boost::intrusive_ptr<ITexture> loadFromFile(const char* fileName, const char* key);

    IVideoDriver* m_driver;
    io::IFileSystem* m_fileSystem = nullptr;
    u32 m_creationFlags = 0;
    zkf::RecursiveMutex m_mutex;
    bool m_fileWatching = true;
};

}  // namespace tessel::video
