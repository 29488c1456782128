/*
 * Keeps textures in a registry by name and id, so that a second request for the same key finds the
 * first texture instead of making another. Requests look the name up under one recursive mutex
 * before they load or create, and registration writes the id back into the texture. Removal
 * through removeEntry takes the entry, its place among the listed textures and its file watch away
 * together. File changes travel from the monitor through its listener to onFileChanged, which
 * reloads the texture. Functions ending in Locked need the mutex held by their caller.
 */
#include "tessel/video/CTextureManager.h"

#include "CTextureManagerEntry.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CTextureMemoryBudget.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ILookupTableGenerator.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/core/Assert.h"
#include "zkf/io/FileMonitorListener.h"

namespace tessel::video {

namespace {

constexpr u32 BUCKET_COUNT = 32;
// The longest name makeUniqueName builds.
constexpr std::size_t UNIQUE_NAME_CAPACITY = 1015;

constexpr const char* DEFAULT_TEXTURE_STEMS[2] = {"tessel::texture-not-found", "tessel::texture-bind-failed"};
// One R8G8B8A8 texel of each kind, in memory order.
constexpr u8 DEFAULT_TEXTURE_TEXELS[2][4] = {{255, 0, 128, 255}, {55, 215, 55, 255}};
constexpr const char* WATCH_BOOKKEEPING_ERROR = "watch id/texture management error, @tessel: fix your logic/buf";

}  // namespace

// Hands the file monitor's changes to the manager.
class CTextureManager::CWatchListener : public zkf::FileMonitorListener {
public:
    explicit CWatchListener(CTextureManager& manager) : m_manager(manager) {}
    void OnFileChanged(int32_t watchId, const std::string& directory, const std::string& fileName,
                       uint8_t event) override
    {
        m_manager.onFileChanged(watchId, directory, fileName, event);
    }

private:
    CTextureManager& m_manager;
};

CTextureManager::CTextureManager(IVideoDriver* driver)
    : core::CNamedObjectCollection(BUCKET_COUNT),
      m_driver(driver),
      m_creationFlags(driver ? DEFAULT_OPTIONS : 0u),
      m_budget(new CTextureMemoryBudget(STREAMING_BUDGET, this)),
      m_fileMonitor(std::make_unique<zkf::FileMonitor>()),
      m_watchListener(std::make_unique<CWatchListener>(*this))
{
}

CTextureManager::~CTextureManager()
{
    // The budget was given this manager's address, so it is detached before any texture goes. The
    // file monitor is destroyed last because removing a watched entry still calls Unwatch on it.
    m_budget->detachManager();
    removeAll();
    // Textures that others still hold lose their id here, so their later
    // release does not come back to this manager.
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    clear();
    m_watchListener.reset();
    m_fileMonitor.reset();
}

boost::intrusive_ptr<ITexture> CTextureManager::findLocked(const char* name)
{
    const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(getId(name)));
    return entry ? entry->texture : nullptr;
}

boost::intrusive_ptr<ITexture> CTextureManager::findTexture(const char* name)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    return findLocked(name);
}

boost::intrusive_ptr<ITexture> CTextureManager::getTextureByIndex(u16 id)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(id));
    return entry ? entry->texture : nullptr;
}

// Answers the entry's own pointer by reference and takes no mutex, so the result is good only
// while the entry stays registered. Unknown ids share one static null pointer, which gives the
// reference something to refer to.
const boost::intrusive_ptr<ITexture>& CTextureManager::getTextureSlot(u16 id)
{
    static const boost::intrusive_ptr<ITexture> noTexture;
    const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(id));
    return entry ? entry->texture : noTexture;
}

bool CTextureManager::releaseReference(boost::intrusive_ptr<ITexture>& texture)
{
    // For a registered texture the entry holds one reference and the argument another, so a count
    // below 3 means that nobody else holds it. The count is read first because reset empties the
    // pointer.
    const bool last = texture && texture->getReferenceCount() < 3;
    texture.reset();
    return last;
}

const char* CTextureManager::getTextureName(u16 id)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    const SEntry* entry = getEntry(id);
    if (!entry || !entry->name || entry->name[0] == '\0') {
        return nullptr;
    }
    return entry->name;
}

// Null for an unknown id as well as for a texture registered without a file path. The text belongs
// to the entry, so a caller that needs it beyond the entry's removal must copy it.
const char* CTextureManager::getTextureFileName(u16 id)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(id));
    if (!entry || entry->filePath.empty()) {
        return nullptr;
    }
    return entry->filePath.c_str();
}

std::string CTextureManager::resolvePath(const char* name)
{
    const std::string given = name ? name : "";
    if (!m_fileSystem || given.empty()) {
        return given;
    }
    // This flag is tested first and wins over ETMO_ABSOLUTE_PATH_NAMES. The file is opened just to
    // ask for its name, and the given name serves as the key if it cannot be opened or has none.
    if (getFlag(ETMO_OPENED_FILE_NAMES)) {
        boost::intrusive_ptr<io::IReadFile> file = m_fileSystem->createAndOpenFile(given.c_str());
        return file && file->getFileName() ? std::string(file->getFileName()) : given;
    }
    if (getFlag(ETMO_ABSOLUTE_PATH_NAMES)) {
        return m_fileSystem->getAbsolutePath(given.c_str());
    }
    return given;
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* fileName, const char* textureName)
{
    // A texture name, when given, replaces the path as the key, so one file can be registered
    // under several names. An unnamed request resolves the path, which happens before the mutex is
    // taken.
    const std::string key = textureName && textureName[0] != '\0' ? std::string(textureName) : resolvePath(fileName);
    if (key.empty()) {
        return nullptr;
    }
    // The first lookup is made under the mutex too: an unlocked walk of the
    // hash table would race with the rehash of a concurrent registration.
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    if (boost::intrusive_ptr<ITexture> texture = findLocked(key.c_str())) {
        return texture;
    }
    // The mutex stays held through the load, so no other request can register this key between the
    // failed lookup and the load. The file is opened by the given name, not by the key.
    return loadFromFile(fileName, key.c_str());
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(io::IReadFile* file, const char* textureName)
{
    if (!file) {
        return nullptr;
    }
    const std::string key =
        textureName && textureName[0] != '\0' ? std::string(textureName) : resolvePath(file->getFileName());
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    if (boost::intrusive_ptr<ITexture> texture = findLocked(key.c_str())) {
        return texture;
    }
    return loadTextureFile(file, key.c_str(), nullptr, nullptr);
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, s32 width, s32 height, u32 pixelFormat,
                                                           bool reuseExisting)
{
    STextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixelFormat = pixelFormat;
    desc.usage = getFlag(ETMO_USAGE_SYSTEM) ? ETU_SYSTEM : getFlag(ETMO_USAGE_DYNAMIC) ? ETU_DYNAMIC : ETU_STATIC;
    desc.hasMipmaps = m_driver && m_driver->getOption(EDO_MIPMAPS);
    return addTexture(name, desc, reuseExisting);
}

boost::intrusive_ptr<ITexture> CTextureManager::loadFromFile(const char* fileName, const char* key)
{
    boost::intrusive_ptr<io::IReadFile> file;
    if (m_fileSystem && fileName) {
        file = m_fileSystem->createAndOpenFile(fileName);
    }
    if (!file) {
        os::Printer::log("Could not find texture file", fileName ? fileName : "", ELL_ERROR);
        return nullptr;
    }
    if (m_loaders.empty()) {
        // The image formats register their loaders; without any, nothing
        // can read the file.
        os::Printer::log("No image loader can read texture file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    return loadTextureFile(file.get(), key, nullptr, nullptr);
}

namespace {

// The next candidate after `name`: the suffix that starts at `suffixStart`
// counts A, B, ... Z, then grows by a letter whose carry runs backwards
// through the suffix. False when the name would grow past the capacity.
bool nextUniqueCandidate(std::string& name, std::size_t suffixStart)
{
    // Each Z at the end makes the name one letter longer, so no candidate repeats. From "rock"
    // come rockA to rockZ, rockAA to rockAZ, then rockBAA: the Z before the new letter turns to A
    // and the A before that to B.
    if (name.size() == suffixStart) {
        if (name.size() + 1 > UNIQUE_NAME_CAPACITY) {
            return false;
        }
        name.push_back('A');
        return true;
    }
    if (name.back() < 'Z') {
        ++name.back();
        return true;
    }
    if (name.size() + 1 > UNIQUE_NAME_CAPACITY) {
        return false;
    }
    name.push_back('A');
    for (std::size_t i = name.size() - 2; i >= suffixStart; --i) {
        if (name[i] != 'Z') {
            ++name[i];
            break;
        }
        name[i] = 'A';
        // Stops at the first suffix letter, which leaves the given name unchanged; for an empty
        // given name it also keeps i from wrapping below 0.
        if (i == suffixStart) {
            break;
        }
    }
    return true;
}

}  // namespace

// Null means that uniqueName is free and the caller may create the texture; any other result is
// what the caller must answer instead. That is the existing texture, either because reuse was
// asked for or because no free suffix fitted within the capacity. A null name counts as an empty
// one.
boost::intrusive_ptr<ITexture> CTextureManager::resolveNameLocked(const char* name, bool reuseExisting,
                                                                  std::string& uniqueName)
{
    const char* givenName = name ? name : "";
    uniqueName = givenName;
    boost::intrusive_ptr<ITexture> existing = findLocked(givenName);
    if (!existing) {
        return nullptr;
    }
    if (reuseExisting) {
        os::Printer::logf(ELL_INFORMATION, "adding texture %s: name exists already", givenName);
        return existing;
    }
    const std::size_t suffixStart = uniqueName.size();
    do {
        if (!nextUniqueCandidate(uniqueName, suffixStart)) {
            os::Printer::logf(ELL_ERROR, "adding texture %s: Could not generate a unique name", givenName);
            return existing;
        }
    } while (getId(uniqueName.c_str()) != INVALID_ID);
    return nullptr;
}

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const STextureDesc& desc,
                                                           bool reuseExisting)
{
    if (!m_driver) {
        return nullptr;
    }
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    std::string uniqueName;
    if (boost::intrusive_ptr<ITexture> existing = resolveNameLocked(name, reuseExisting, uniqueName)) {
        return existing;
    }
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(uniqueName.c_str(), desc);
    if (!texture) {
        return nullptr;
    }
    if (registerLocked(texture, nullptr, nullptr) == INVALID_ID) {
        return nullptr;
    }
    // Listed only after registration has succeeded, since removeEntry is what takes the raw
    // pointer out of the list again.
    if (desc.listed != 0) {
        m_listedTextures.push_back(texture.get());
    }
    return texture;
}

u16 CTextureManager::registerTexture(const boost::intrusive_ptr<ITexture>& texture, const char* filePath)
{
    if (!texture || texture->isRegistered()) {
        return INVALID_ID;
    }
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    return registerLocked(texture, filePath, nullptr);
}

u16 CTextureManager::registerLocked(const boost::intrusive_ptr<ITexture>& texture, const char* filePath,
                                    const boost::intrusive_ptr<ILookupTableGenerator>& generator)
{
    STextureEntry* entry = new STextureEntry(texture);
    if (!entry) {
        os::Printer::log("Out of memory registering texture", texture->getName(), ELL_ERROR);
        return INVALID_ID;
    }
    if (filePath) {
        entry->filePath = filePath;
    }
    entry->generator = generator;
    const u16 id = add(entry);
    // The id goes into the texture only when add succeeds. releaseIfUnused, findEntryOf and the
    // watch functions rely on it to get from a texture back to its entry.
    if (id != INVALID_ID) {
        texture->setId(id);
    }
    return id;
}

boost::intrusive_ptr<ITexture> CTextureManager::getLookupTableTexture(ILookupTableGenerator* generator)
{
    if (!generator) {
        return nullptr;
    }
    const std::string& key = generator->getKey();
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    if (boost::intrusive_ptr<ITexture> existing = findLocked(key.c_str())) {
        return existing;
    }
    if (!m_driver) {
        return nullptr;
    }
    u8* samples = new (std::nothrow) u8[LOOKUP_TABLE_SIZE * sizeof(f32)];
    if (!samples) {
        os::Printer::log("Out of memory filling lookup table", key.c_str(), ELL_ERROR);
        return nullptr;
    }
    generator->fill(reinterpret_cast<f32*>(samples), LOOKUP_TABLE_SIZE);

    STextureDesc desc;
    desc.type = ETT_1D;
    desc.pixelFormat = EPF_LF;
    desc.layout = ETL_LINEAR;
    desc.usage = ETU_STATIC;
    desc.width = static_cast<s32>(LOOKUP_TABLE_SIZE);
    desc.height = 1;
    desc.depth = 1;
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(key.c_str(), desc);
    if (!texture) {
        // The samples have not been handed to setData yet, so they are still this function's to
        // delete.
        delete[] samples;
        os::Printer::log("Could not create lookup table texture", key.c_str(), ELL_ERROR);
        return nullptr;
    }
    texture->setData(samples, true, true);
    registerLocked(texture, nullptr, boost::intrusive_ptr<ILookupTableGenerator>(generator));
    return texture;
}

bool CTextureManager::removeTexture(u16 id, bool force)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    return removeEntry(id, force);
}

bool CTextureManager::removeEntry(u16 id, bool force)
{
    STextureEntry* entry = static_cast<STextureEntry*>(getEntry(id));
    if (!entry) {
        return false;
    }
    // Both values are copied out because remove may destroy the entry. From then on the raw
    // texture pointer is compared with the list but not dereferenced, as the texture may be gone
    // too.
    ITexture* texture = entry->texture.get();
    const s32 watchId = entry->watchId;
    if (!remove(id, force)) {
        return false;
    }
    // Listed textures and default slots hold no reference of their own (the
    // slots' reference is the caller's): forget them with the entry.
    for (auto it = m_listedTextures.begin(); it != m_listedTextures.end(); ++it) {
        if (*it == texture) {
            m_listedTextures.erase(it);
            break;
        }
    }
    if (watchId != 0) {
        forgetWatch(watchId, id);
    }
    return true;
}

bool CTextureManager::releaseIfUnused(ITexture* texture)
{
    if (!texture) {
        return false;
    }
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    const u16 id = texture->getId();
    const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(id));
    if (!entry || entry->texture.get() != texture) {
        // The id holds nothing or belongs to another texture: this one is not
        // registered, and the release must stop asking.
        texture->setId(INVALID_ID);
        return false;
    }
    // The caller's reference and the entry's make 2; a higher count means that another holder
    // still needs the texture.
    if (texture->getReferenceCount() != 2) {
        return false;
    }
    // The entry's reference goes with it, and the texture's id becomes
    // INVALID_ID first, so that release does not come back here.
    return removeEntry(id, true);
}

boost::intrusive_ptr<ITexture> CTextureManager::getDefaultTexture(u32 kind, u32 type)
{
    if (kind > EDT_BIND_FAILED || type > ETT_PROJECTION) {
        return nullptr;
    }
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    // Each kind has a row of 8 slots, so kind 1 with type 2 uses 1 * 8 + 2 = 10. A type of 8 or
    // more would run into the next row.
    boost::intrusive_ptr<ITexture>& slot = m_defaultTextures[kind * 8 + type];
    if (slot) {
        return slot;
    }
    // Made silently: a missing texture is asked for again and again, and
    // its stand-in is no news.
    ILogger* logger = os::Printer::getLogger();
    // The level is saved here and restored below with no return in between, so the silence ends
    // whether or not the texture could be made.
    const ELogLevel savedLevel = logger ? logger->getLogLevel() : ELL_NONE;
    if (logger) {
        logger->setLogLevel(ELL_NONE);
    }
    char name[64];
    snprintf(name, sizeof name, "%s-%s", DEFAULT_TEXTURE_STEMS[kind], getTextureTypeNames()[type]);
    for (char* c = name; *c != '\0'; ++c) {
        *c = *c == ' ' ? '-' : static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    }
    STextureDesc desc;
    desc.type = type;
    desc.pixelFormat = EPF_R8G8B8A8;
    // addTexture may answer a texture already registered under this name. A grown entry count
    // shows that it is new, and only then are texels and filters set, so an existing texture keeps
    // its own.
    const u32 before = getEntryCount();
    boost::intrusive_ptr<ITexture> texture = addTexture(name, desc, true);
    if (texture && getEntryCount() > before) {
        for (u32 face = 0; face < texture->getFaceCount(); ++face) {
            u8* texel = static_cast<u8*>(texture->lock(1, static_cast<u8>(face), 0));
            if (texel) {
                memcpy(texel, DEFAULT_TEXTURE_TEXELS[kind], 4);
                texture->unlock();
            }
        }
        texture->setMinFilter(ETF_NEAREST);
        texture->setMagFilter(ETF_NEAREST);
    }
    if (logger) {
        logger->setLogLevel(savedLevel);
    }
    // If creation failed the slot stays null, and the next request for this kind and type tries
    // again.
    slot = texture;
    return texture;
}

u16 CTextureManager::removeAll()
{
    // The slots give up their references before the walk, so that the counts tested below no
    // longer include them.
    for (boost::intrusive_ptr<ITexture>& slot : m_defaultTextures) {
        slot = nullptr;
    }
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    u16 removed = 0;
    // By id, in bucket order: a texture's release may remove its alpha
    // texture from the registry too, so every id is looked up again.
    for (u16 id : getIdsInBucketOrder()) {
        STextureEntry* entry = static_cast<STextureEntry*>(getEntry(id));
        if (!entry || entry->texture->getReferenceCount() != 2) {
            continue;
        }
        boost::intrusive_ptr<ITexture> texture = entry->texture;
        const boost::intrusive_ptr<ITexture> alpha = texture->getAlphaTexture();
        // Noted before the removal, because afterwards the alpha texture may already have left the
        // registry.
        const bool alphaGoesToo = alpha && alpha->isRegistered() && alpha->getReferenceCount() == 2;
        // Held here too: unregister as if the other holder were releasing.
        texture->setId(INVALID_ID);
        if (removeEntry(id, true)) {
            removed = static_cast<u16>(removed + (alphaGoesToo ? 2 : 1));
        }
    }
    return removed;
}

void CTextureManager::releaseHardware()
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    for (u16 id : getIdsInBucketOrder()) {
        if (const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(id))) {
            entry->texture->unbind(6, 0);
        }
    }
}

void CTextureManager::bindTexture(ITexture* texture)
{
    if (!texture) {
        return;
    }
    const bool keep = getFlag(ETMO_KEEP_CLIENT_DATA);
    if (texture->getFlags() & ITexture::EF_BOUND) {
        // Bound again only so that the driver can let the client data go.
        if (!texture->getClientData() || keep) {
            return;
        }
    } else if (!getFlag(ETMO_BIND_ON_CREATE)) {
        return;
    }
    // The value 2 is added for a texture that does not own its data and 1 when client data need
    // not be kept. A non-owning texture without the keep flag is thus bound with 3, an owning one
    // with the keep flag with 0.
    u32 flags = (texture->getFlags() & ITexture::EF_OWNS_DATA) ? 0u : 2u;
    if (!keep) {
        flags |= 1u;
    }
    texture->bind(flags, 0);
}

void CTextureManager::update()
{
    if (m_fileMonitor) {
        m_fileMonitor->Update();
    }
}

void CTextureManager::setFileMonitorClock(zkf::FileMonitorClock clock, void* user)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    // Watch ids belong to the monitor that gave them, so it cannot be swapped while an entry holds
    // one; the call is then ignored without a message. Set the clock before the first watch.
    if (!m_watchUsers.empty()) {
        return;
    }
    m_watchListener.reset();
    m_fileMonitor = std::make_unique<zkf::FileMonitor>(clock, user);
    m_watchListener = std::make_unique<CWatchListener>(*this);
}

CTextureManager::STextureEntry* CTextureManager::findEntryOf(const ITexture* texture)
{
    if (!texture) {
        return nullptr;
    }
    STextureEntry* entry = static_cast<STextureEntry*>(getEntry(texture->getId()));
    return entry && entry->texture.get() == texture ? entry : nullptr;
}

void CTextureManager::watch(STextureEntry* entry, const char* path)
{
    if (!entry || !m_fileMonitor || !path || path[0] == '\0') {
        return;
    }
    // An entry has at most one watch, so the old one is given up first, even if the new path then
    // cannot be watched. An id of 0 stands for no watch and gets no bookkeeping.
    unwatch(entry);
    const s32 watchId = m_fileMonitor->WatchFile(path, m_watchListener.get());
    entry->watchId = watchId;
    if (watchId != 0) {
        // Both tables must change together: one pair here and one use in m_watchUsers for each
        // watched entry. A new id starts there at 0, so its first user makes 1.
        m_watchTextures.emplace(watchId, entry->texture->getId());
        ++m_watchUsers[watchId];
    }
}

void CTextureManager::shareWatch(STextureEntry* entry, const STextureEntry* with)
{
    if (!entry || !with) {
        return;
    }
    if (with->watchId == 0) {
        ZKF_ASSERT_MSG(false, "logic error: sharing invalid texture file watch");
        return;
    }
    unwatch(entry);
    // Both entries now carry the same id. With textures 3 and 7 on watch 5, m_watchTextures holds
    // (5, 3) and (5, 7) and m_watchUsers[5] is 2. Forgetting the first leaves 1 and the watch runs
    // on; forgetting the second reaches 0 and ends it.
    entry->watchId = with->watchId;
    m_watchTextures.emplace(entry->watchId, entry->texture->getId());
    ++m_watchUsers[entry->watchId];
}

void CTextureManager::unwatch(STextureEntry* entry)
{
    if (!entry || entry->watchId == 0) {
        return;
    }
    // Must run while the texture still has its id, as the pair is found by it. Zeroing the watch
    // id afterwards makes a second unwatch do nothing.
    forgetWatch(entry->watchId, entry->texture->getId());
    entry->watchId = 0;
}

void CTextureManager::forgetWatch(s32 watchId, u16 id)
{
    // Works from plain ids because removeEntry calls it after the entry is gone. Several textures
    // can stand under one watch id, so the search must match the texture id as well and erase that
    // single pair, not the whole range.
    auto pairs = m_watchTextures.equal_range(watchId);
    auto pair = pairs.first;
    while (pair != pairs.second && pair->second != id) {
        ++pair;
    }
    ZKF_ASSERT_MSG(pair != pairs.second, "%s", WATCH_BOOKKEEPING_ERROR);
    if (pair != pairs.second) {
        m_watchTextures.erase(pair);
    }
    // The watch stays while another entry of a split archive shares it.
    auto users = m_watchUsers.find(watchId);
    if (users != m_watchUsers.end() && --users->second == 0) {
        m_watchUsers.erase(users);
        if (m_fileMonitor) {
            m_fileMonitor->Unwatch(watchId);
        }
    }
}

void CTextureManager::onFileChanged(s32 watchId, const std::string& directory, const std::string& fileName, u8 event)
{
    // Deletions are ignored and leave the loaded texture as it is; with m_fileWatching off every
    // event is dropped.
    if (event == zkf::FileMonitorListener::kDeleted || !m_fileWatching) {
        return;
    }
    u16 textureId = INVALID_ID;
    {
        zkf::RecursiveMutex::ScopedLock lock(m_mutex);
        const auto pair = m_watchTextures.find(watchId);
        if (pair == m_watchTextures.end()) {
            ZKF_ASSERT_MSG(false, "%s", WATCH_BOOKKEEPING_ERROR);
            return;
        }
        // Only the id leaves the locked block, so this function does not hold the mutex across the
        // reload. getTextureByIndex then answers a reference of its own, which keeps the texture
        // alive until reloadTexture returns, even if another thread removes the entry.
        textureId = pair->second;
    }
    // An id whose texture went meanwhile has nothing to reload.
    boost::intrusive_ptr<ITexture> texture = getTextureByIndex(textureId);
    if (!texture) {
        return;
    }
    const std::string path = directory + "/" + fileName;
    reloadTexture(texture.get(), path.c_str());
}

}  // namespace tessel::video
