// The texture manager's loads from files: choosing a loader, filling
// textures from a file's header and levels, split and multi archives,
// reloads and colour keys.
#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "CTextureManagerEntry.h"

#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CZipReader.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CTextureMemoryBudget.h"
#include "tessel/video/IImageLoader.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SScopedTextureManagerFlag.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

namespace {

// Loads textures from files and can fill them again from a recorded source. loadTextureFile is the
// main path: it opens split or multi archives, has each picture turned into a texture, then
// registers and watches the results. A picture is either decoded to an image first or read by its
// loader straight into the texture, at once or later when loading is deferred. Reloads, deferred
// loads and loads on lock reopen the source by the path, offset and size kept on the texture. The
// colour key functions rewrite level 0 in place.
constexpr u32 ZIP_LOCAL_HEADER_SIGNATURE = 0x04034B50;
// Ties the halves of a split texture together by name: "rock" has its alpha in "rock-alpha".
// Loading builds that name and reloading takes it apart, so both depend on this text.
constexpr const char* ALPHA_SUFFIX = "-alpha";

const char* fileNameOf(io::IReadFile* file)
{
    return file && file->getFileName() ? file->getFileName() : "";
}

// The first four bytes, read from the start with the position put back.
bool isZipArchive(io::IReadFile* file)
{
    const s32 position = file->getPos();
    u8 bytes[4] = {};
    const bool read = file->seek(0) && file->read(bytes, 4) == 4;
    file->seek(position);
    // Put together lowest byte first, so the host's byte order does not matter: 50 4B 03 04 gives
    // 0x04034B50.
    const u32 signature = static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 |
                          static_cast<u32>(bytes[2]) << 16 | static_cast<u32>(bytes[3]) << 24;
    return read && signature == ZIP_LOCAL_HEADER_SIGNATURE;
}

// The first entry whose lookup name begins with `prefix`, or -1.
s32 findEntryByPrefix(const io::CZipReader& zip, const char* prefix)
{
    const std::size_t length = strlen(prefix);
    for (u32 i = 0; i < zip.getFileCount(); ++i) {
        const io::SZipFileEntry* entry = zip.getFileInfo(static_cast<s32>(i));
        if (entry && entry->lookupName.compare(0, length, prefix) == 0) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// The part after the last '/' or '\'.
std::string baseName(const char* path)
{
    const std::string text = path ? path : "";
    const std::size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

u32 usageFromOptions(const CTextureManager& manager, u32 usage)
{
    if (manager.getFlag(CTextureManager::ETMO_USAGE_SYSTEM)) {
        return ETU_SYSTEM;
    }
    if (manager.getFlag(CTextureManager::ETMO_USAGE_DYNAMIC)) {
        return ETU_DYNAMIC;
    }
    return usage;
}

// Loaders lock the levels they fill: the lock must not load them again.
bool fillTexture(CTextureManager& manager, IImageLoader& loader, io::IReadFile* file, const STextureDesc& desc,
                 ITexture* texture)
{
    SScopedTextureManagerFlag noLoadOnLock(&manager, CTextureManager::ETMO_LOAD_ON_LOCK, false);
    return loader.loadData(file, desc, boost::intrusive_ptr<ITexture>(texture));
}

}  // namespace

void CTextureManager::addImageLoader(const boost::intrusive_ptr<IImageLoader>& loader)
{
    if (loader) {
        m_loaders.push_back(loader);
    }
}

boost::intrusive_ptr<IImageLoader> CTextureManager::findLoader(io::IReadFile* file)
{
    if (!file) {
        return nullptr;
    }
    const s32 position = file->getPos();
    // Contents count before names: loaders look at the bytes in list order, and the first to
    // recognise them wins whatever the extension. The position is put back after each look, since
    // the next loader and the caller expect the file where it was.
    for (const boost::intrusive_ptr<IImageLoader>& loader : m_loaders) {
        const bool recognised = loader->isALoadableFileFormat(file);
        file->seek(position);
        if (recognised) {
            return loader;
        }
    }
    for (const boost::intrusive_ptr<IImageLoader>& loader : m_loaders) {
        if (loader->isALoadableFileExtension(file->getFileName())) {
            return loader;
        }
    }
    return nullptr;
}

boost::intrusive_ptr<io::IReadFile> CTextureManager::openSourceFile(ITexture* texture)
{
    if (!texture || !m_fileSystem || texture->getSourcePath().empty()) {
        return nullptr;
    }
    boost::intrusive_ptr<io::IReadFile> file = m_fileSystem->createAndOpenFile(texture->getSourcePath().c_str());
    // An offset of 0 or less means the source is the whole file, which is returned as opened.
    const s32 offset = texture->getSourceOffset();
    if (!file || offset <= 0) {
        return file;
    }
    // An entry of a split or multi archive: a deflated one holds compressed
    // bytes at its offset, so entries are opened through the zip reader,
    // which inflates them (stored ones come back as a window all the same).
    if (isZipArchive(file.get())) {
        boost::intrusive_ptr<io::CZipReader> zip(new io::CZipReader(file, true, true, 0, true));
        for (u32 i = 0; i < zip->getFileCount(); ++i) {
            const io::SZipFileEntry* entry = zip->getFileInfo(static_cast<s32>(i));
            // loadTextureFile recorded the entry's data position as the offset, so the same number
            // finds the entry again.
            if (entry && entry->dataPosition == offset) {
                boost::intrusive_ptr<io::IReadFile> opened = zip->openFile(static_cast<s32>(i));
                if (opened) {
                    opened->setFileName(texture->getName());
                }
                // Returned even when null: falling through to the raw window could feed compressed
                // bytes to a loader.
                return opened;
            }
        }
    }
    // A negative recorded size means up to the end, and one that is too large is cut: with a file
    // of 1000 bytes and offset 200, a recorded 900 becomes 800. An offset beyond the end makes the
    // size negative, which is refused below.
    const s32 available = file->getSize() - offset;
    const s32 size =
        texture->getSourceSize() < 0 || texture->getSourceSize() > available ? available : texture->getSourceSize();
    if (size < 0 || !file->seek(offset)) {
        return nullptr;
    }
    return new io::CLimitReadFile(file, size, texture->getName(), nullptr, false);
}

// Fills the texture as it stands from its recorded source, without the new client buffer and the
// binds of loadIntoTexture. A null texture or one without a source path ends at the first check,
// since openSourceFile returns null for it.
bool CTextureManager::loadData(ITexture* texture)
{
    boost::intrusive_ptr<io::IReadFile> file = openSourceFile(texture);
    if (!file) {
        return false;
    }
    boost::intrusive_ptr<IImageLoader> loader = findLoader(file.get());
    if (!loader) {
        os::Printer::logf(ELL_ERROR, "loading %s: no available loader", fileNameOf(file.get()));
        return false;
    }
    STextureDesc desc;
    if (!loader->loadHeader(file.get(), desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", fileNameOf(file.get()));
        return false;
    }
    if (!fillTexture(*this, *loader, file.get(), desc, texture)) {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", fileNameOf(file.get()));
        return false;
    }
    return true;
}

void CTextureManager::loadDataOnLock(ITexture* texture)
{
    // The keep flag is forced on around the load, so that code testing it does not let go of the
    // data being locked.
    SScopedTextureManagerFlag keep(this, ETMO_KEEP_CLIENT_DATA, true);
    loadData(texture);
}

// With reuse, the existing object is reset and returned, so pointers to it stay good; otherwise
// the driver creates a texture called name, which the caller still has to register.
boost::intrusive_ptr<ITexture> CTextureManager::createTextureFromFile(io::IReadFile* file, const char* path, s32 offset,
                                                                      const char* name, ITexture* reuse)
{
    if (!m_driver || !file) {
        return nullptr;
    }
    boost::intrusive_ptr<IImageLoader> loader = findLoader(file);
    if (!loader) {
        os::Printer::logf(ELL_ERROR, "loading %s: no available loader", fileNameOf(file));
        return nullptr;
    }
    // This way decodes at once, even when deferred loading is on, and leaves mipmaps and usage to
    // createTextureFromImage.
    if (!loader->prefersLoadingIntoTextures() && loader->canLoadImages()) {
        const boost::intrusive_ptr<CImage> image = loader->loadImage(file);
        if (!image) {
            return nullptr;
        }
        boost::intrusive_ptr<ITexture> texture = createTextureFromImage(name, image.get(), 0, reuse, 0);
        if (texture) {
            texture->markLoaded();
        }
        return texture;
    }
    STextureDesc desc;
    if (!loader->loadHeader(file, desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", fileNameOf(file));
        return nullptr;
    }
    // File levels count only if they exist and are allowed. The driver option can still give the
    // texture a mip chain, and setData below is then told that just level 0 comes from the file.
    const bool useFileLevels = desc.hasMipmaps && getFlag(ETMO_FILE_MIPMAPS);
    desc.hasMipmaps = m_driver->getOption(EDO_MIPMAPS) || useFileLevels;
    desc.usage = usageFromOptions(*this, desc.usage);
    boost::intrusive_ptr<ITexture> texture;
    if (reuse) {
        if (!m_driver->resetTextureChecked(reuse, desc)) {
            return nullptr;
        }
        texture = reuse;
    } else {
        texture = m_driver->createTextureChecked(name, desc);
        if (!texture) {
            return nullptr;
        }
    }
    texture->setData(nullptr, true, !useFileLevels);
    // Deferred loading stops here: the source is recorded and the dirty bit marks the texture as
    // still to be filled. loadIntoTexture, called without a file, reopens that source and clears
    // the bit.
    if (getFlag(ETMO_DEFERRED_LOAD)) {
        texture->setSourceInfo(path, offset, file->getSize());
        texture->m_s->dirty |= ITexture::ED_LOAD_FROM_SOURCE;
        return texture;
    }
    if (!loadIntoTexture(texture.get(), file, path, offset)) {
        return nullptr;
    }
    return texture;
}

// Does the actual fill. A given file is used and recorded as the texture's source, while a null
// file means reopening the source recorded earlier. The header is read again in both cases,
// because the loader needs its description to fill the levels.
bool CTextureManager::loadIntoTexture(ITexture* texture, io::IReadFile* file, const char* path, s32 offset)
{
    if (!texture) {
        return false;
    }
    boost::intrusive_ptr<io::IReadFile> source(file);
    if (file) {
        // createTextureFromFile has already read the header from this file, so it must be rewound
        // before the loader is chosen again.
        file->seek(0);
        texture->setSourceInfo(path, offset, file->getSize());
    } else {
        source = openSourceFile(texture);
        if (!source) {
            return false;
        }
    }
    boost::intrusive_ptr<IImageLoader> loader = findLoader(source.get());
    if (!loader) {
        os::Printer::logf(ELL_ERROR, "loading %s: no available loader", fileNameOf(source.get()));
        return false;
    }
    STextureDesc desc;
    if (!loader->loadHeader(source.get(), desc)) {
        os::Printer::logf(ELL_ERROR, "loading %s: corrupt header", fileNameOf(source.get()));
        return false;
    }
    desc.usage = usageFromOptions(*this, desc.usage);
    if (desc.layout == ETL_PSP2_RAW) {
        const bool filled = fillTexture(*this, *loader, source.get(), desc, texture);
        texture->setProxy(nullptr);
        texture->markLoaded();
        return filled;
    }
    const bool useFileLevels = desc.hasMipmaps && getFlag(ETMO_FILE_MIPMAPS);
    texture->setMemoryProvider(m_budget);
    texture->setData(nullptr, true, !useFileLevels);
    // Cleared before the fill, because the loader locks levels and the texture must no longer
    // count as waiting for its source.
    texture->clearDirty(ITexture::ED_LOAD_FROM_SOURCE);
    if (m_driver && m_driver->queryFeature(EVDF_TEXTURE_REFERENCE) && getFlag(ETMO_BIND_ON_CREATE) &&
        !getFlag(ETMO_KEEP_CLIENT_DATA)) {
        const bool wholeChain = !(texture->getFlags() & ITexture::EF_LEVEL0_ONLY);
        const bool compressed = isCompressedPixelFormat(texture->getPixelFormat()) && wholeChain;
        // A compressed chain of 256x128 passes as a power of two, while one of 300x200 needs
        // uniform pitch from both driver and layout. If neither holds, the early bind is skipped.
        const bool storable = !compressed ||
                              (m_driver->queryFeature(EVDF_TEXTURE_LINEAR_UNIFORM_PITCH) &&
                               texture->getLayout() == ETL_LINEAR_UNIFORM_PITCH) ||
                              texture->isPowerOfTwo();
        if (storable) {
            // Creates the storage only; the levels follow.
            texture->bind(10, 0);
        }
    }
    texture->setProxy(nullptr);
    if (!fillTexture(*this, *loader, source.get(), desc, texture)) {
        os::Printer::logf(ELL_ERROR, "loading %s: failed to load data", fileNameOf(source.get()));
        return false;
    }
    // Marked and bound only after the levels are in, so a failed fill reaches neither step.
    texture->markLoaded();
    bindTexture(texture);
    return true;
}

bool CTextureManager::reloadFromSource(ITexture* texture)
{
    boost::intrusive_ptr<io::IReadFile> file = openSourceFile(texture);
    if (!file) {
        return false;
    }
    // Copied, because loadIntoTexture sets the source path on this same texture, and a pointer
    // into the texture's own string might not survive that.
    const std::string path = texture->getSourcePath();
    return loadIntoTexture(texture, file.get(), path.c_str(), texture->getSourceOffset());
}

// Loads a plain file, a split archive or one entry of a multi archive under the name key. Null
// means there was no file, the split archive was broken or the colour texture failed; once the
// colour texture exists, a failing alpha texture is only logged.
boost::intrusive_ptr<ITexture> CTextureManager::loadTextureFile(io::IReadFile* file, const char* key, ITexture* reuse,
                                                                ITexture* reuseAlpha)
{
    if (!file) {
        return nullptr;
    }
    const std::string fileName = fileNameOf(file);
    boost::intrusive_ptr<io::IReadFile> colourFile(file);
    s32 colourOffset = file->getPos();
    boost::intrusive_ptr<io::IReadFile> alphaFile;
    s32 alphaOffset = 0;
    s32 channel = 3;
    std::string colourEntry;
    std::string alphaEntry;
    if (getFlag(ETMO_ARCHIVES) && isZipArchive(file)) {
        boost::intrusive_ptr<io::CZipReader> zip(new io::CZipReader(file, true, true, 0, true));
        const s32 split = zip->findFile("SPLIT");
        if (split >= 0) {
            boost::intrusive_ptr<io::IReadFile> splitFile = zip->openFile(split);
            u8 bytes[4] = {};
            if (!splitFile || splitFile->getSize() != 4 || splitFile->read(bytes, 4) != 4) {
                os::Printer::logf(ELL_ERROR, "loading %s: corrupt SPLIT file", fileName.c_str());
                return nullptr;
            }
            // The channel number is stored lowest byte first: 03 00 00 00 is channel 3, and FF FF
            // FF FF comes out as -1.
            channel = static_cast<s32>(static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 |
                                       static_cast<u32>(bytes[2]) << 16 | static_cast<u32>(bytes[3]) << 24);
            // A negative channel would pass a check of the upper bound only.
            if (channel < 0 || channel > 3) {
                os::Printer::logf(ELL_ERROR, "loading %s: invalid alpha channel: %d", fileName.c_str(), channel);
                return nullptr;
            }
            const s32 rgb = findEntryByPrefix(*zip, "rgb");
            const s32 alpha = findEntryByPrefix(*zip, "alpha");
            if (rgb < 0 || alpha < 0) {
                const char* missing = rgb < 0 && alpha < 0 ? "rgb and no alpha" : rgb < 0 ? "rgb" : "alpha";
                os::Printer::logf(ELL_ERROR, "loading %s: incomplete split texture (no %s)", fileName.c_str(), missing);
                return nullptr;
            }
            colourFile = zip->openFile(rgb);
            alphaFile = zip->openFile(alpha);
            // These positions become the textures' source offsets, by which openSourceFile later
            // finds the entries.
            colourOffset = zip->getFileInfo(rgb)->dataPosition;
            alphaOffset = zip->getFileInfo(alpha)->dataPosition;
            colourEntry = zip->getFileInfo(rgb)->zipFileName;
            alphaEntry = zip->getFileInfo(alpha)->zipFileName;
            if (!colourFile || !alphaFile) {
                os::Printer::logf(ELL_ERROR, "loading %s: corrupt SPLIT file", fileName.c_str());
                return nullptr;
            }
        } else if (zip->findFile("MULTI") >= 0) {
            // The archive is searched for an entry called like the archive file itself:
            // "pack/rock.tga" looks for "rock.tga". Without a match, or if the entry does not
            // open, the archive file itself goes on to the loaders.
            const s32 entry = zip->findFile(baseName(fileName.c_str()).c_str());
            if (entry >= 0) {
                if (boost::intrusive_ptr<io::IReadFile> opened = zip->openFile(entry)) {
                    colourFile = opened;
                    colourOffset = zip->getFileInfo(entry)->dataPosition;
                }
            }
        }
    }
    const std::string shownEntry = colourEntry.empty() ? "" : "/" + colourEntry;
    // Done before m_mutex is taken here, so this function does not hold the lock during the colour
    // load; the alpha load further down does run under it.
    const boost::intrusive_ptr<ITexture> texture =
        createTextureFromFile(colourFile.get(), fileName.c_str(), colourOffset, key, reuse);
    if (!texture) {
        os::Printer::logf(ELL_ERROR, "Could not load texture: %s%s", fileName.c_str(), shownEntry.c_str());
        return nullptr;
    }
    os::Printer::logf(ELL_INFORMATION, "Loaded texture: %s%s", fileName.c_str(), shownEntry.c_str());

    zkf::RecursiveMutex::ScopedLock lock(m_mutex);
    STextureEntry* entry = findEntryOf(texture.get());
    // Worked out before filePath is overwritten, as it decides whether a new watch is needed.
    const bool pathChanged = !entry || entry->filePath != fileName;
    if (!entry) {
        registerLocked(texture, fileName.c_str(), nullptr);
        entry = findEntryOf(texture.get());
    } else {
        entry->filePath = fileName;
    }
    // A reload from the same path keeps the watch it has; a new texture or a changed path needs
    // one.
    if (entry && (!reuse || pathChanged)) {
        const char* watched =
            file->getFullPath() && file->getFullPath()[0] != '\0' ? file->getFullPath() : fileName.c_str();
        watch(entry, watched);
    }
    if (!alphaFile) {
        return texture;
    }
    const std::string alphaName = std::string(key) + ALPHA_SUFFIX;
    // A texture that already has the alpha name is not replaced unless it was passed in for reuse.
    if (findLocked(alphaName.c_str()) && !reuseAlpha) {
        return texture;
    }
    const boost::intrusive_ptr<ITexture> alpha =
        createTextureFromFile(alphaFile.get(), fileName.c_str(), alphaOffset, alphaName.c_str(), reuseAlpha);
    if (!alpha) {
        os::Printer::logf(ELL_ERROR, "Could not load texture: %s/%s", fileName.c_str(), alphaEntry.c_str());
        return texture;
    }
    os::Printer::logf(ELL_INFORMATION, "Loaded texture: %s/%s", fileName.c_str(), alphaEntry.c_str());
    STextureEntry* alphaEntryValue = findEntryOf(alpha.get());
    if (!alphaEntryValue) {
        registerLocked(alpha, fileName.c_str(), nullptr);
        alphaEntryValue = findEntryOf(alpha.get());
    }
    // Both textures come from one archive, so the alpha entry joins the colour entry's watch,
    // unless there is none or it is already the same one.
    if (alphaEntryValue && entry && entry->watchId != 0 && alphaEntryValue->watchId != entry->watchId) {
        shareWatch(alphaEntryValue, entry);
    }
    texture->setAlphaTexture(alpha, static_cast<u32>(channel));
    return texture;
}

// Refills existing texture objects from fileName, so pointers held elsewhere stay valid. Either
// half of a split pair may be given: the colour texture is worked out from the name and both
// halves are reloaded together. True tells only that the colour texture loaded.
bool CTextureManager::reloadTexture(ITexture* texture, const char* fileName)
{
    if (!texture || !m_fileSystem || !fileName) {
        return false;
    }
    boost::intrusive_ptr<io::IReadFile> file = m_fileSystem->createAndOpenFile(fileName);
    if (!file) {
        return false;
    }
    // These references keep both halves alive while they are unlinked and evicted.
    boost::intrusive_ptr<ITexture> colour(texture);
    boost::intrusive_ptr<ITexture> alpha;
    std::string name = texture->getName();
    const std::size_t suffix = strlen(ALPHA_SUFFIX);
    // Strictly longer, so a texture called just "-alpha" is an ordinary one. "rock-alpha" loses 6
    // of its 10 characters and leads to "rock".
    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, ALPHA_SUFFIX) == 0) {
        name.resize(name.size() - suffix);
        colour = findTexture(name.c_str());
        if (!colour) {
            return false;
        }
        alpha = colour->getAlphaTexture();
        // Only an alpha texture that follows the naming rule is refilled with its colour texture;
        // one linked under another name stays linked and is left alone.
        if (alpha && std::string(alpha->getName()) == name + ALPHA_SUFFIX) {
            colour->setAlphaTexture(nullptr, 0);
        } else {
            alpha = nullptr;
        }
    } else if (colour->getAlphaTexture() && std::string(colour->getAlphaTexture()->getName()) == name + ALPHA_SUFFIX) {
        alpha = colour->getAlphaTexture();
        colour->setAlphaTexture(nullptr, 0);
    }
    evict(colour.get(), false);
    if (alpha) {
        evict(alpha.get(), false);
    }
    return loadTextureFile(file.get(), name.c_str(), colour.get(), alpha.get()) != nullptr;
}

bool CTextureManager::makeColorKeyTexture(ITexture* texture, SColor color)
{
    // In the order applyColorKey reads. The alpha is passed along but plays no part in the match.
    const u8 key[4] = {static_cast<u8>(color.getAlpha()), static_cast<u8>(color.getRed()),
                       static_cast<u8>(color.getGreen()), static_cast<u8>(color.getBlue())};
    return applyColorKey(texture, key);
}

bool CTextureManager::makeColorKeyTexture(ITexture* texture, core::vector2di position)
{
    if (!texture) {
        return false;
    }
    const core::dimension2di size = texture->getSize();
    // Outside the texture the key would be read past the texels.
    if (position.X < 0 || position.Y < 0 || position.X >= size.Width || position.Y >= size.Height) {
        os::Printer::logf(ELL_ERROR, "Color key position %d,%d lies outside texture %s", position.X, position.Y,
                          texture->getName());
        return false;
    }
    const u32 format = texture->getPixelFormat();
    const u32 bytes = format == EPF_A1R5G5B5 ? 2u : 4u;
    const u8* texels = static_cast<const u8*>(texture->lock(1, 0, 0));
    if (!texels) {
        os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
        return false;
    }
    u8 key[4] = {};
    const std::size_t index = static_cast<std::size_t>(position.Y) * static_cast<std::size_t>(size.Width) +
                              static_cast<std::size_t>(position.X);
    // Copied out so that the texture can be unlocked first, because applyColorKey takes its own
    // lock.
    memcpy(key, texels + index * bytes, bytes);
    texture->unlock();
    if (format == EPF_A1R5G5B5) {
        // Back to the colour form applyColorKey expects.
        const u16 texel = static_cast<u16>(key[0] | key[1] << 8);
        // Each 5-bit part is moved up by 3 and applyColorKey moves it down again, so nothing is
        // lost: texel 0x7C00 has red 31, passed as 248 and read back as 31.
        const u8 colour[4] = {255, static_cast<u8>(((texel >> 10) & 0x1F) << 3),
                              static_cast<u8>(((texel >> 5) & 0x1F) << 3), static_cast<u8>((texel & 0x1F) << 3)};
        return applyColorKey(texture, colour);
    }
    return applyColorKey(texture, key);
}

// `keyTexel`: alpha, red, green, blue.
bool CTextureManager::applyColorKey(ITexture* texture, const u8* keyTexel)
{
    if (!texture) {
        return false;
    }
    const u32 format = texture->getPixelFormat();
    if (format != EPF_A1R5G5B5 && format != EPF_A8R8G8B8) {
        os::Printer::log("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
        return false;
    }
    u8* texels = static_cast<u8*>(texture->lock(1, 0, 0));
    if (!texels) {
        os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
        return false;
    }
    const u32 height = static_cast<u32>(texture->getSize().Height);
    if (format == EPF_A1R5G5B5) {
        const u32 pitch = texture->getPitch() & ~1u;
        // The low three bits of each channel are dropped, so near colours match too. Red 255,
        // green 0, blue 255 gives 0xFC1F with the alpha bit set.
        const u16 key =
            static_cast<u16>(0x8000u | (keyTexel[1] >> 3) << 10 | (keyTexel[2] >> 3) << 5 | (keyTexel[3] >> 3));
        for (u32 y = 0; y < height; ++y) {
            u8* row = texels + static_cast<std::size_t>(y) * pitch;
            // Runs over the pitch, not the width, so padding texels are keyed as well.
            for (u32 x = 0; x < pitch / 2; ++x) {
                u16 texel = 0;
                memcpy(&texel, row + x * 2, 2);
                // Alpha is set before the comparison, so colour alone decides. Texels that differ
                // end up opaque, and those that match become 0, transparent black.
                texel = static_cast<u16>(texel | 0x8000u);
                texel = texel == key ? u16(0) : texel;
                memcpy(row + x * 2, &texel, 2);
            }
        }
    } else {
        // Alpha is the lowest byte in memory, then red, green and blue.
        const u32 pitch = texture->getPitch();
        // Red 255, green 0, blue 255 gives 0xFF00FFFF; here all eight bits of each channel must
        // match.
        const u32 key = 0xFFu | static_cast<u32>(keyTexel[1]) << 8 | static_cast<u32>(keyTexel[2]) << 16 |
                        static_cast<u32>(keyTexel[3]) << 24;
        for (u32 y = 0; y < height; ++y) {
            u8* row = texels + static_cast<std::size_t>(y) * pitch;
            for (u32 x = 0; x < pitch / 4; ++x) {
                u32 texel = 0;
                memcpy(&texel, row + x * 4, 4);
                // Earlier transparency is lost: a texel cleared by a previous key turns from 0
                // into 0x000000FF, opaque black, unless it matches the new key.
                texel |= 0xFFu;
                texel = texel == key ? 0u : texel;
                memcpy(row + x * 4, &texel, 4);
            }
        }
    }
    texture->unlock();
    return true;
}

}  // namespace tessel::video
