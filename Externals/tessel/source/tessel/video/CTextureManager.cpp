#include "tessel/video/CTextureManager.h"

#include <cstring>
#include <new>
#include <string>

#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/ILookupTableGenerator.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

namespace {

constexpr u32 BUCKET_COUNT = 32;
// The longest name makeUniqueName builds.
constexpr std::size_t UNIQUE_NAME_CAPACITY = 1015;

}  // namespace

// The registry's value: the texture (whose own name is the entry's name, so
// the entry does not copy it), the file it came from and, for lookup tables,
// the generator that filled it.
struct CTextureManager::STextureEntry : core::CNamedObjectCollection::SEntry {
    explicit STextureEntry(const boost::intrusive_ptr<ITexture>& registered)
        : SEntry(registered->getName(), false), texture(registered)
    {
    }

    bool isHeldOnlyByCollection() const override { return texture->getReferenceCount() == 1; }
    // A texture whose entry is gone must not claim the id any longer: the id
    // may be given to another texture, and the release would hand the wrong
    // one back.
    void onRemoved() override { texture->setId(INVALID_ID); }

    std::string filePath;
    // File monitor watch of the file path; 0 for none.
    u32 watchId = 0;
    boost::intrusive_ptr<ITexture> texture;
    boost::intrusive_ptr<ILookupTableGenerator> generator;
};

CTextureManager::CTextureManager(IVideoDriver* driver) : core::CNamedObjectCollection(BUCKET_COUNT), m_driver(driver) {}

CTextureManager::~CTextureManager()
{
    // Textures that others still hold lose their id here, so their later
    // release does not come back to this manager.
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    clear();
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

const char* CTextureManager::getTextureName(u16 id)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    const SEntry* entry = getEntry(id);
    if (!entry || !entry->name || entry->name[0] == '\0') {
        return nullptr;
    }
    return entry->name;
}

const char* CTextureManager::getTextureFileName(u16 id)
{
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    const STextureEntry* entry = static_cast<const STextureEntry*>(getEntry(id));
    if (!entry || entry->filePath.empty()) {
        return nullptr;
    }
    return entry->filePath.c_str();
}

boost::intrusive_ptr<ITexture> CTextureManager::getTexture(const char* fileName, const char* textureName)
{
    const char* key = textureName && textureName[0] != '\0' ? textureName : fileName;
    if (!key || key[0] == '\0') {
        return nullptr;
    }
    // The first lookup is made under the mutex too: an unlocked walk of the
    // hash table would race with the rehash of a concurrent registration.
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    if (boost::intrusive_ptr<ITexture> texture = findLocked(key)) {
        return texture;
    }
    return loadFromFile(fileName, key);
}

boost::intrusive_ptr<ITexture> CTextureManager::loadFromFile(const char* fileName, const char* /*key*/)
{
    boost::intrusive_ptr<io::IReadFile> file;
    if (m_fileSystem && fileName) {
        file = m_fileSystem->createAndOpenFile(fileName);
    }
    if (!file) {
        os::Printer::log("Could not find texture file", fileName ? fileName : "", ELL_ERROR);
        return nullptr;
    }
    // Images are decoded by the image loaders, which the manager does not
    // have yet: the file is found but nothing can read it.
    os::Printer::log("No image loader can read texture file", file->getFileName(), ELL_ERROR);
    return nullptr;
}

namespace {

// The next candidate after `name`: the suffix that starts at `suffixStart`
// counts A, B, ... Z, then grows by a letter whose carry runs backwards
// through the suffix. False when the name would grow past the capacity.
bool nextUniqueCandidate(std::string& name, std::size_t suffixStart)
{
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
        if (i == suffixStart) {
            break;
        }
    }
    return true;
}

}  // namespace

boost::intrusive_ptr<ITexture> CTextureManager::addTexture(const char* name, const STextureDesc& desc,
                                                           bool reuseExisting)
{
    if (!m_driver) {
        return nullptr;
    }
    const char* givenName = name ? name : "";
    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    std::string uniqueName = givenName;
    if (boost::intrusive_ptr<ITexture> existing = findLocked(givenName)) {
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
    }
    boost::intrusive_ptr<ITexture> texture = m_driver->createTexture(uniqueName.c_str(), desc);
    if (!texture) {
        return nullptr;
    }
    if (registerLocked(texture, nullptr, nullptr) == INVALID_ID) {
        return nullptr;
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
    return remove(id, force);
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
    if (texture->getReferenceCount() != 2) {
        return false;
    }
    // The entry's reference goes with it, and the texture's id becomes
    // INVALID_ID first, so that release does not come back here.
    return remove(id, true);
}

}  // namespace tessel::video
