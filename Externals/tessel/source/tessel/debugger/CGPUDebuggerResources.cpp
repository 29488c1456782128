// The engine debugger's resource reports: the hardware-buffer registry, the
// texture list with thumbnails, texture levels in tiles, the scene graph and
// its nodes' attributes, and the allocation records.

#include <algorithm>
#include <cstring>
#include <map>

#include "tessel/IDevice.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SScopedBufferMap.h"
#include "zkf/core/Mutex.h"

namespace tessel::debugger {

namespace {

// A thumbnail is always this square, whatever the texture's shape, and takes 128 * 128 * 4 = 65536
// bytes.
constexpr s32 kThumbnailSize = 128;

// Takes a texture's substitute away while the tool is shown the texture
// itself, and puts it back.
class SSubstituteAside {
public:
    // The member takes its own reference before the body removes the substitute, so the substitute
    // stays alive until the destructor puts it back.
    explicit SSubstituteAside(video::ITexture& texture) : m_texture(texture), m_substitute(texture.getSubstitute())
    {
        setTextureSubstitute(m_texture, nullptr);
    }
    ~SSubstituteAside() { setTextureSubstitute(m_texture, m_substitute); }
    SSubstituteAside(const SSubstituteAside&) = delete;
    SSubstituteAside& operator=(const SSubstituteAside&) = delete;

private:
    video::ITexture& m_texture;
    boost::intrusive_ptr<video::ITexture> m_substitute;
};
// Largest side of one tile message. A level of 600 by 300 goes out as three columns and two rows,
// six messages in all.
constexpr s32 kTileSize = 256;

// The address of an object as the 32-bit identifier the tool keys it by.
int32_t identifier(const void* object)
{
    // On a 64-bit platform this keeps the low half of the address: 0x7F12345678 becomes
    // 0x12345678. It serves for comparing and cannot be turned back into a pointer.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(object));
}

// Where the texture manager keeps a texture's count of users: the tool
// tells objects apart by that address.
int32_t counterIdentifier(const IReferenceCountedBase* object)
{
    // Converting the argument to the base class may shift the address, so this can differ from
    // identifier() of the same object.
    return identifier(object);
}

}  // namespace

zkf::Mutex& getDebuggerLock()
{
    // From the C heap and never destroyed: buffers may go after every
    // static of the engine has.
    static zkf::Mutex* const lock = new zkf::Mutex(true);
    return *lock;
}

// Counts the holders of the debugger lock together with those waiting for it, and counts a nested
// lock again.
std::atomic<int32_t>& getDebuggerLockUsers()
{
    static std::atomic<int32_t> users{0};
    return users;
}

SDebuggerLock::SDebuggerLock()
{
    // Raised before the wait, so that a thread blocked on the mutex is already counted.
    getDebuggerLockUsers().fetch_add(1, std::memory_order_acq_rel);
    getDebuggerLock().Lock();
}

SDebuggerLock::~SDebuggerLock()
{
    getDebuggerLock().Unlock();
    // Lowered after the unlock, so the count cannot read zero while the mutex is still held here.
    getDebuggerLockUsers().fetch_sub(1, std::memory_order_acq_rel);
}

// The XML payload adapter: what the attribute writer writes goes to the
// module's packet.
class CPacketWriteFile : public io::IWriteFile {
public:
    // The packet already has content when the adapter is made, so positions are counted from its
    // size at that moment.
    explicit CPacketWriteFile(zkf::debugger::PacketWriter& packet) : m_packet(packet), m_start(packet.GetSize()) {}
    s32 write(const void* buffer, u32 sizeToWrite) override
    {
        m_packet.WriteBytes(buffer, sizeToWrite);
        return static_cast<s32>(sizeToWrite);
    }
    // The packet is written front to back, so a seek is refused rather than ignored.
    bool seek(s32 /*finalPos*/, bool /*relativeMovement*/) override { return false; }
    s32 getPos() const override { return static_cast<s32>(m_packet.GetSize() - m_start); }
    const char* getFileName() const override { return ""; }
    const char* getFullPath() const override { return ""; }

private:
    zkf::debugger::PacketWriter& m_packet;
    u32 m_start;
};

// The registry keeps bare pointers and no references. A buffer has to be unregistered before its
// memory goes, or sendBufferList would read a dead object.
void CGPUDebugger::registerBuffer(const video::IBuffer* buffer)
{
    SDebuggerLock lock;
    m_buffers.insert(buffer);
}

void CGPUDebugger::unregisterBuffer(const video::IBuffer* buffer)
{
    // The same lock is held for a whole buffer report, so a buffer being destroyed waits here
    // until the report has finished with it.
    SDebuggerLock lock;
    m_buffers.erase(buffer);
}

size_t CGPUDebugger::getBufferCount() const
{
    SDebuggerLock lock;
    return m_buffers.size();
}

// Appends one record to a packet that the caller has begun and will send. The first byte tells
// whether a buffer follows at all, and a closing byte whether its contents do.
void CGPUDebugger::writeBufferRecord(const video::IBuffer* buffer, bool contents)
{
    if (buffer == nullptr) {
        m_packet.WriteUInt8(0);
        return;
    }
    // The reference count is written before the mapping below takes its own reference, so that one
    // does not show in the report.
    m_packet.WriteUInt8(1)
        .WriteInt32(counterIdentifier(buffer))
        .WriteInt32(buffer->getReferenceCount())
        .WriteInt32(identifier(buffer))
        .WriteUInt32(static_cast<u32>(buffer->getUsage() & 0xFu))
        .WriteInt32(static_cast<int32_t>(buffer->getSize()))
        .WriteUInt8(buffer->getClientData() != nullptr ? 1 : 0)
        // The flag, not the virtual test: a buffer registers from its base
        // constructor, before the driver's class is made.
        .WriteUInt8((buffer->getFlags() & video::EBF_BOUND) != 0 ? 1 : 0)
        .WriteUInt32(static_cast<u32>(buffer->getType()));
    if (!contents) {
        m_packet.WriteUInt8(0);
        return;
    }
    // The mapping's own scopes are not the frame's.
    const int32_t recording = m_recording;
    m_recording = 0;
    {
        video::IBuffer* mutableBuffer = const_cast<video::IBuffer*>(buffer);
        // The counted pointer needs a mutable buffer, hence the cast; the contents are mapped for
        // reading.
        const boost::intrusive_ptr<video::IBuffer> held(mutableBuffer);
        video::SScopedBufferMap mapping(held, video::EBMA_READ, 0, buffer->getSize());
        if (mapping.getData() != nullptr) {
            // No length goes with the bytes: the reader takes it from the size field earlier in
            // the record. A mapping that fails gives a single 0 instead.
            m_packet.WriteUInt8(1).WriteBytes(mapping.getData(), buffer->getSize());
        } else {
            m_packet.WriteUInt8(0);
        }
    }
    // Comes after the inner block on purpose: the mapping ends with that block, and the scopes of
    // its release must not be recorded either.
    m_recording = recording;
}

// One lock covers both the count and the walk, so the number at the head matches the records that
// follow even if other threads create buffers.
void CGPUDebugger::sendBufferList()
{
    SDebuggerLock lock;
    m_packet.Begin(EOM_BUFFERS).WriteInt32(static_cast<int32_t>(m_buffers.size()));
    for (const video::IBuffer* buffer : m_buffers) {
        writeBufferRecord(buffer, false);
    }
    Send(m_packet);
}

// Lets the object describe itself into a fresh attribute set under the tool's chosen option flags,
// then passes the set on to sendAttributes.
void CGPUDebugger::sendAttributesXML(int32_t type, const io::IAttributeExchangingObject& object)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    io::SAttributeReadWriteOptions options;
    options.Flags = m_attributeOptions;
    object.serializeAttributes(attributes.get(), &options);
    sendAttributes(type, *attributes);
}

void CGPUDebugger::sendAttributes(int32_t type, io::IAttributes& attributes)
{
    // Begin must come before the adapter is made, because the adapter takes the packet's present
    // size as its position zero.
    m_packet.Begin(type);
    const boost::intrusive_ptr<CPacketWriteFile> file = new CPacketWriteFile(m_packet);
    const boost::intrusive_ptr<io::CXMLWriter> writer = new io::CXMLWriter(file);
    // The attributes writer is a temporary and is gone by the end of this statement, before the
    // packet is sent.
    io::CXMLAttributesWriter(writer, true).write(&attributes);
    Send(m_packet);
}

// Sends a begin message and then one message per texture. The begin message goes out even if there
// is no texture manager or the debugger is not running, so the tool still hears an answer.
void CGPUDebugger::sendTextureList(bool thumbnails)
{
    m_packet.Begin(EOM_TEXTURES_BEGIN);
    Send(m_packet);
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr || !isRunning()) {
        return;
    }
    SDebuggerLock lock;
    const u32 ids = textures->getIdTableSize();
    // Texture ids are 16 bits wide and the walk stops short of 0xFFFF, which keeps the cast below
    // from wrapping round to id 0.
    for (u32 id = 0; id < ids && id < 0xFFFFu; ++id) {
        // Empty slots in the id table are skipped. The reference keeps the texture alive while its
        // thumbnail is drawn.
        const boost::intrusive_ptr<video::ITexture> texture = textures->getTextureByIndex(static_cast<u16>(id));
        if (texture) {
            sendTexture(*textures, *texture, thumbnails);
        }
    }
}

void CGPUDebugger::sendTexture(video::CTextureManager& textures, video::ITexture& texture, bool thumbnail)
{
    // Drawn before the packet is begun. By the time the substitute is read below, drawThumbnail
    // has put it back, so the record shows the texture's real state.
    const bool drawn = thumbnail && drawThumbnail(texture);
    const char* registered = textures.getTextureName(texture.getId());
    const u32 format = texture.getPixelFormat();
    const char* formatName = format == 54 ? "unknown" : video::getPixelFormatName(format);
    // 0 no substitute, 2 the placeholder of the texture's type, 1 another.
    const boost::intrusive_ptr<video::ITexture>& substitute = texture.getSubstitute();
    // The placeholder has to be the one for this texture's own type to count as 2; a placeholder
    // of another type is reported as 1.
    const int32_t substitution = !substitute ? 0 : (substitute == m_placeholders[texture.getType()] ? 2 : 1);
    m_packet.Begin(EOM_TEXTURE)
        .WriteInt32(counterIdentifier(&texture))
        .WriteInt32(texture.getReferenceCount())
        .WriteInt16(static_cast<int16_t>(texture.getId()))
        .WriteString(texture.getName())
        .WriteString(registered != nullptr ? registered : "?")
        .WriteUInt32(static_cast<u32>(texture.getSize().Width))
        .WriteUInt32(static_cast<u32>(texture.getSize().Height))
        .WriteUInt32(texture.getClientMemorySize())
        .WriteUInt32(texture.getStorageSize(true, false))
        .WriteUInt8(texture.getLevelCount() > 1 ? 1 : 0)
        .WriteInt32(substitution)
        .WriteString(formatName != nullptr ? formatName : "unknown")
        .WriteString(formatName != nullptr ? formatName : "unknown")
        .WriteUInt8((texture.getFlags() & video::ITexture::EF_LOADED) != 0 ? 1 : 0);
    // The pixel header is always written. Without a thumbnail it reads 0, 0, 4 and no bytes
    // follow; with one it reads 128, 128, 4 and then 65536 bytes.
    const u32 side = drawn ? static_cast<u32>(kThumbnailSize) : 0u;
    m_packet.WriteUInt32(side).WriteUInt32(side).WriteUInt32(4u);
    if (drawn) {
        // The length is worked out rather than taken from m_pixels, which may be larger after a
        // texture tile was read into it.
        m_packet.WriteBytes(m_pixels.data(), static_cast<size_t>(kThumbnailSize) * kThumbnailSize * 4);
    }
    Send(m_packet);
}

// Saves what drawing into the current render target for the tool changes,
// and puts it back.
struct CGPUDebugger::SDriverStateGuard {
    // The initialisers read the old state before the body changes anything. The filter is kept by
    // address, so the filter object must outlive the guard.
    explicit SDriverStateGuard(CGPUDebugger& owner, video::IVideoDriver& driverRef, video::IRenderTarget& targetRef)
        : self(owner),
          driver(driverRef),
          target(targetRef),
          viewport(targetRef.getViewport()),
          scissor(targetRef.getScissor()),
          scissorEnabled(targetRef.isScissorEnabled()),
          clearColor(driverRef.getClearColor()),
          filter(&getCaptureFilter())
    {
        // Suspension is not saved like the rest: the destructor simply ends it. Two guards must
        // therefore not be alive at once.
        self.setSuspended(true);
        // The pass-through filter: the tool's view draws whatever the filters
        // in force for the frame leave out.
        setCaptureFilter(nullptr);
    }
    ~SDriverStateGuard()
    {
        // Batched draws of the tool must go out while its viewport, scissor and pass-through
        // filter still apply. Flushed later, they would be drawn with the frame's state.
        driver.flushIfBatching(video::EFF_DRAW_PENDING_BATCH);
        target.setViewport(viewport);
        target.setScissor(scissor);
        target.setScissorEnabled(scissorEnabled);
        driver.setClearColor(clearColor);
        setCaptureFilter(filter);
        self.setSuspended(false);
    }
    SDriverStateGuard(const SDriverStateGuard&) = delete;
    SDriverStateGuard& operator=(const SDriverStateGuard&) = delete;

    CGPUDebugger& self;
    video::IVideoDriver& driver;
    video::IRenderTarget& target;
    core::recti viewport;
    core::recti scissor;
    bool scissorEnabled;
    video::SColor clearColor;
    const SCaptureFilter* filter;
};

// Draws the texture into the current render target and reads it back into m_pixels. The guard
// restores the driver's state but not the pixels, so that area of the target is left overwritten.
// Returns false when nothing could be drawn or read.
bool CGPUDebugger::drawThumbnail(video::ITexture& texture)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::C2DDrawer* drawer = driver != nullptr ? driver->get2DDrawer() : nullptr;
    video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    if (drawer == nullptr || target == nullptr) {
        return false;
    }
    const core::recti area(0, 0, kThumbnailSize, kThumbnailSize);
    const size_t bytes = static_cast<size_t>(kThumbnailSize) * kThumbnailSize * 4;
    // The buffer is shared with sendTextureLevel and only ever grows here, so repeated thumbnails
    // do not allocate again.
    if (m_pixels.size() < bytes) {
        m_pixels.resize(bytes);
    }
    bool read = false;
    {
        // Declared before the guard and so destroyed after it: the guard's last flush still runs
        // with the substitute out of the way.
        const SSubstituteAside aside(texture);
        SDriverStateGuard guard(*this, *driver, *target);
        target->setViewport(area);
        target->setScissor(area);
        // The scissor keeps the clear below within the thumbnail's area.
        target->setScissorEnabled(true);
        driver->setClearColor(video::SColor(128, 128, 128, 128));
        driver->clearBuffers(1);
        // A texture whose data has not come yet shows its stand-in.
        video::ITexture* shown = &texture;
        if ((texture.getFlags() & video::ITexture::EF_LOADED) == 0 && texture.getProxy()) {
            shown = texture.getProxy().get();
        }
        const core::dimension2di size = shown->getSize();
        // The 2D mode's projection maps the viewport's pixels.
        driver->begin2DMode();
        // The image is stretched to the square without keeping its proportions: a 512 by 256
        // texture fills all of 128 by 128.
        drawer->draw2DImage(shown, area, core::recti(0, 0, size.Width, size.Height));
        // The read must follow the flush; with the image still in the batch it would return the
        // bare clear colour.
        driver->flushIfBatching(video::EFF_DRAW_PENDING_BATCH);
        read = driver->readPixelsChecked(area, video::EPF_R8G8B8A8, 0, m_pixels.data(), 0, 1, false);
        driver->end2DMode();
    }
    return read;
}

// Draws one level of a texture at the level's own size, in pieces of at most 256 by 256, and sends
// every piece as a message. An id out of range, a negative level or an absent texture sends
// nothing.
void CGPUDebugger::sendTextureLevel(int32_t textureId, int32_t level)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    video::C2DDrawer* drawer = driver != nullptr ? driver->get2DDrawer() : nullptr;
    video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    if (textures == nullptr || drawer == nullptr || target == nullptr || !isRunning() || textureId < 0 ||
        textureId >= 0xFFFF || level < 0) {
        return;
    }
    const boost::intrusive_ptr<video::ITexture> texture = textures->getTextureByIndex(static_cast<u16>(textureId));
    if (!texture) {
        return;
    }
    const core::dimension2di size = texture->getSize();
    s32 levelWidth = std::max(size.Width, 1);
    s32 levelHeight = std::max(size.Height, 1);
    // Halves the size once per level with 1 as the floor: 600 by 300 at level 2 goes to 300 by 150
    // and then 150 by 75. The loop stops early at 1 by 1, so a huge level number costs no extra
    // turns.
    for (int32_t i = 0; i < level && (levelWidth > 1 || levelHeight > 1); ++i) {
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
    // Both settings belong to the texture and are not covered by the guard, so they are saved here
    // and restored by hand after the loops. A return added in between would leave the texture
    // changed.
    const video::E_TEXTURE_FILTER minFilter = texture->getMinFilter();
    const f32 lodBias = texture->getLODBias();
    const SSubstituteAside aside(*texture);
    SDriverStateGuard guard(*this, *driver, *target);
    texture->setMinFilter(static_cast<video::E_TEXTURE_FILTER>(3));
    // A bias would shift the choice of level, which here must follow from the drawn size alone.
    texture->setLODBias(0.0f);
    const size_t tileBytes = static_cast<size_t>(kTileSize) * kTileSize * 4;
    if (m_pixels.size() < tileBytes) {
        m_pixels.resize(tileBytes);
    }
    for (s32 y = 0; y < levelHeight; y += kTileSize) {
        for (s32 x = 0; x < levelWidth; x += kTileSize) {
            // Tiles at the right and lower edges are cut to what remains: a width of 600 gives
            // tiles of 256, 256 and 88.
            const s32 width = std::min(kTileSize, levelWidth - x);
            const s32 height = std::min(kTileSize, levelHeight - y);
            const core::recti tile(0, 0, width, height);
            target->setViewport(tile);
            target->setScissor(tile);
            target->setScissorEnabled(true);
            // The whole level scaled so that the tile's part covers the
            // viewport.
            const core::recti destination(-x, -y, levelWidth - x, levelHeight - y);
            driver->begin2DMode();
            // The source is the full texture and the destination the level's size, so the
            // reduction between them leads to the level: 600 texels over 300 pixels is level 1.
            // For a 600 by 300 level, the tile at 256, 256 uses the destination -256, -256, 344,
            // 44 and shows 88 fewer rows than columns would suggest: it is 256 by 44.
            drawer->draw2DImage(texture.get(), destination, core::recti(0, 0, size.Width, size.Height), &tile);
            driver->flushIfBatching(video::EFF_DRAW_PENDING_BATCH);
            const bool read = driver->readPixelsChecked(tile, video::EPF_R8G8B8A8, 0, m_pixels.data(), 0, 1, false);
            driver->end2DMode();
            // Every tile repeats the level's full size and its own place, so the tool can put the
            // picture together from any single message onwards.
            m_packet.Begin(EOM_TEXTURE_TILE)
                .WriteInt16(static_cast<int16_t>(textureId))
                .WriteInt16(static_cast<int16_t>(level))
                .WriteUInt32(static_cast<u32>(levelWidth))
                .WriteUInt32(static_cast<u32>(levelHeight))
                .WriteUInt32(static_cast<u32>(x))
                .WriteUInt32(static_cast<u32>(y))
                .WriteUInt32(static_cast<u32>(width))
                .WriteUInt32(static_cast<u32>(height))
                .WriteUInt32(4u);
            const size_t bytes = static_cast<size_t>(width) * height * 4;
            if (read) {
                m_packet.WriteBytes(m_pixels.data(), bytes);
            } else {
                // The tile's size is part of the message: a failed read
                // still fills it, with zeros.
                std::memset(m_pixels.data(), 0, bytes);
                m_packet.WriteBytes(m_pixels.data(), bytes);
            }
            Send(m_packet);
        }
    }
    // Every tile has flushed its own draws by now, so none is left pending that these changes
    // could reach.
    texture->setMinFilter(minFilter);
    texture->setLODBias(lodBias);
}

// Writes the nodes parent first, each with its number of direct children, which is enough to
// rebuild the tree. A root with two children, the first of which has one child, gives the counts
// 2, 1, 0, 0.
void CGPUDebugger::sendSceneGraph()
{
    scene::CSceneManager* scene = m_device != nullptr ? m_device->getSceneManager() : nullptr;
    SDebuggerLock lock;
    m_packet.Begin(EOM_SCENE);
    // Without a scene the message still goes out, with no nodes in it.
    if (scene != nullptr && scene->getRootSceneNode()) {
        // Held for the whole walk, so the links between nodes cannot change under it, and released
        // before the send.
        scene::SSceneGraphReadLock graph;
        scene::ISceneNode* root = scene->getRootSceneNode().get();
        for (scene::ISceneNode* node = root; node != nullptr;
             node = scene::ISceneNode::nextInPreOrder(node, true, root)) {
            const u32 type = node->getType();
            // Unpacks the type into four characters, lowest byte first: 0x64636261 reads "abcd".
            // The fifth byte ends the string.
            const char typeName[5] = {static_cast<char>(type & 0xFF), static_cast<char>((type >> 8) & 0xFF),
                                      static_cast<char>((type >> 16) & 0xFF), static_cast<char>((type >> 24) & 0xFF),
                                      0};
            u32 children = 0;
            for (scene::ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
                ++children;
            }
            m_packet.WriteString(node->getUID())
                .WriteString(typeName)
                .WriteString(node->getName())
                .WriteUInt32(children);
        }
    }
    Send(m_packet);
}

// Answers with the node's attributes as XML. A uid that matches no node gets no answer.
void CGPUDebugger::sendSceneNode(const char* uid)
{
    scene::CSceneManager* scene = m_device != nullptr ? m_device->getSceneManager() : nullptr;
    if (scene == nullptr || uid == nullptr) {
        return;
    }
    // The counted pointer keeps the node alive while it writes its attributes, even if it leaves
    // the scene meanwhile.
    const boost::intrusive_ptr<scene::ISceneNode> node = scene->getSceneNodeFromUID(uid);
    if (node) {
        sendAttributesXML(EOM_NODE, *node);
    }
}

void CGPUDebugger::sendAllocationRecords()
{
    CAllocationRecords& records = CAllocationRecords::getInstance();
    // The records' mutex is taken before the debugger lock. Code that needs both must keep this
    // order, or two threads could wait for each other for good.
    zkf::Mutex::ScopedLock held(records.getMutex());
    SDebuggerLock lock;
    // Nothing in this engine adds records: the report says so.
    m_packet.Begin(EOM_ALLOCATIONS).WriteInt32(0).WriteInt32(0);
    Send(m_packet);
}

CAllocationRecords& CAllocationRecords::getInstance()
{
    // Made on first use and never destroyed, so the records and their mutex stay usable while
    // other statics are torn down.
    static CAllocationRecords* const records = new CAllocationRecords;
    return *records;
}

}  // namespace tessel::debugger

namespace tessel::debugger {

// First gathers counted references to the renderers, then writes them, so a renderer released
// meanwhile still exists when its record is written.
void CGPUDebugger::sendRendererList()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CMaterialRendererManager* renderers = driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
    SDebuggerLock lock;
    std::vector<boost::intrusive_ptr<video::CMaterialRenderer>> listed;
    if (renderers != nullptr) {
        // The ids may have gaps: walk them until every renderer was met.
        const u32 count = renderers->getRendererCount();
        // With three renderers at ids 0, 2 and 5 the walk ends after 5. The bound on the id ends
        // it if fewer are found than the manager counted.
        for (u32 id = 0; id < 0xFFFFu && listed.size() < count; ++id) {
            if (boost::intrusive_ptr<video::CMaterialRenderer> renderer =
                    renderers->getRenderer(static_cast<u16>(id))) {
                listed.push_back(std::move(renderer));
            }
        }
    }
    // Uses the number found, not the manager's count, so that the header agrees with the records
    // even when the walk came up short.
    m_packet.Begin(EOM_RENDERERS).WriteInt32(static_cast<int32_t>(listed.size()));
    for (const boost::intrusive_ptr<video::CMaterialRenderer>& renderer : listed) {
        // Less the reference this list holds.
        m_packet.WriteInt32(identifier(renderer.get()))
            .WriteInt32(renderer->getReferenceCount() - 1)
            .WriteInt32(renderer->getId())
            .WriteString(renderer->getName() != nullptr ? renderer->getName() : "");
    }
    Send(m_packet);
}

void CGPUDebugger::sendRenderer(int32_t rendererId)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CMaterialRendererManager* renderers = driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
    // The range is checked before the cast to 16 bits, where 65536 would turn into 0 and fetch
    // another renderer.
    if (renderers == nullptr || rendererId < 0 || rendererId >= 0xFFFF) {
        return;
    }
    SDebuggerLock lock;
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        renderers->getRenderer(static_cast<u16>(rendererId));
    if (!renderer) {
        return;
    }
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    io::SAttributeReadWriteOptions options;
    options.Flags = m_attributeOptions;
    renderer->serializeAttributes(attributes.get(), &options);
    sendAttributes(EOM_RENDERER, *attributes);
}

// Gathers all requested passes into one attribute set and sends it as a single XML message.
// Entries that name no existing renderer, technique or pass are left out without notice.
void CGPUDebugger::sendPassAttributes(zkf::debugger::PacketReader& reader)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CMaterialRendererManager* renderers = driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
    const int32_t count = reader.ReadInt32();
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    int32_t written = 0;
    // Each entry takes 12 bytes: a count past the payload stops there.
    for (int32_t i = 0; i < count && reader.Available() >= 12; ++i) {
        // All three numbers are read before any check, so that skipping an entry leaves the reader
        // at the start of the next one.
        const int32_t rendererId = reader.ReadInt32();
        const int32_t technique = reader.ReadInt32();
        const int32_t pass = reader.ReadInt32();
        if (renderers == nullptr || rendererId < 0 || rendererId >= 0xFFFF) {
            continue;
        }
        const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
            renderers->getRenderer(static_cast<u16>(rendererId));
        // The order matters: the technique is known to be in range before it is narrowed to 8 bits
        // and used to ask for the pass count.
        if (!renderer || technique < 0 || technique >= renderer->getTechniqueCount() || pass < 0 ||
            pass >= renderer->getPassCount(static_cast<u8>(technique))) {
            continue;
        }
        const u8 t = static_cast<u8>(technique);
        const video::CMaterialRenderer::STechniqueEntry* entry = renderer->getTechnique(t);
        // Transparency and discard are reported from the technique's first pass, whichever pass
        // was asked for; the render state further down comes from the chosen one.
        const video::SRenderPass* first = renderer->getPass(t, 0);
        const video::SRenderPass* chosen = renderer->getPass(t, static_cast<u8>(pass));
        // Opens three nested groups, renderer, technique and pass, which the three endGroup calls
        // close again. A further attribute belongs to whichever group is open at that point.
        attributes->beginGroup(renderer->getName() != nullptr ? renderer->getName() : "");
        attributes->addInt("id", rendererId);
        attributes->addBool("is_transparent", first != nullptr && first->renderState.getBlendEnable());
        attributes->addBool("has_discard",
                            first != nullptr && first->program != nullptr &&
                                (first->program->getFlags() & video::IShaderProgram::FLAG_HAS_DISCARD) != 0);
        attributes->beginGroup("technique");
        attributes->addString("name", entry != nullptr && entry->text != nullptr ? entry->text : "");
        attributes->addInt("id", technique);
        attributes->beginGroup("pass");
        attributes->addInt("id", pass);
        if (chosen != nullptr) {
            chosen->renderState.serializeAttributes(attributes.get());
        }
        attributes->endGroup();
        attributes->endGroup();
        attributes->endGroup();
        ++written;
    }
    // When no entry was valid, no message is sent, rather than an empty document.
    if (written > 0) {
        sendAttributes(EOM_PASSES, *attributes);
    }
}

}  // namespace tessel::debugger

namespace tessel::debugger {

// Works on its own copy of the list of loaded files, so the count at the head and the records
// after it agree.
void CGPUDebugger::sendResourceFiles()
{
    SDebuggerLock lock;
    collada::CColladaResFileManager* files = collada::CColladaResFileManager::getInstance();
    const std::vector<collada::CColladaResFileManager::SLoadedFileInfo> loaded =
        files != nullptr ? files->listLoadedFiles() : std::vector<collada::CColladaResFileManager::SLoadedFileInfo>();
    m_packet.Begin(EOM_RES_FILES).WriteUInt32(static_cast<u32>(loaded.size()));
    for (const collada::CColladaResFileManager::SLoadedFileInfo& file : loaded) {
        // The window is the part of the data read on demand: what stays
        // resident is the rest.
        const u32 window = file.windowSize > 0 ? static_cast<u32>(file.windowSize) : 0u;
        // The resident size never drops below zero: 1000 bytes with a window of 300 leaves 700,
        // while a window of 1200 gives 0 instead of wrapping round.
        m_packet.WriteString(file.name)
            .WriteUInt8(file.read ? 1 : 0)
            .WriteUInt32(file.loadedSize)
            .WriteUInt32(file.loadedSize > window ? file.loadedSize - window : 0u)
            .WriteInt32(file.referenceCount);
    }
    Send(m_packet);
}

// Sends the string heap as one raw block, preceded by its record count and byte size. With no
// heap, or no scratch memory, both are 0 and no bytes follow.
void CGPUDebugger::sendSharedStrings()
{
    SDebuggerLock lock;
    const bool exists = core::CSharedStringHeap::exists();
    const size_t size = exists ? core::CSharedStringHeap::getDumpSize() : 0;
    // A scratch block of the thread's process buffers, given back at once.
    u8* dump = size != 0 ? static_cast<u8*>(core::allocProcessBuffer(size)) : nullptr;
    const size_t written = dump != nullptr ? core::CSharedStringHeap::dump(dump, size) : 0;
    // The count of the records that fit: strings may come between the size
    // and the dump.
    int32_t count = 0;
    // A record is a 4-byte length, the characters and 4 more bytes. Strings of 3 and 5 characters
    // take 11 and 13 bytes, so the position goes 0, 11, 24 and the count ends at 2.
    for (size_t at = 0; at + 4 <= written;) {
        u32 length = 0;
        // Copied out because a record can start at any byte and the length need not be aligned.
        std::memcpy(&length, dump + at, 4);
        at += 4 + length + 4;
        ++count;
    }
    m_packet.Begin(EOM_SHARED_STRINGS).WriteInt32(count).WriteInt32(static_cast<int32_t>(written));
    m_packet.WriteBytes(dump, written);
    core::releaseProcessBuffer(dump);
    Send(m_packet);
}

// Works like sendRendererList: references are gathered first, ids with gaps are walked until the
// manager's count is met, and the number found heads the message.
void CGPUDebugger::sendProgramList()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::IShaderManager* shaders = driver != nullptr ? driver->getShaderManager() : nullptr;
    SDebuggerLock lock;
    std::vector<boost::intrusive_ptr<video::IShaderProgram>> listed;
    if (shaders != nullptr) {
        const u32 count = shaders->getProgramCount();
        for (u32 id = 0; id < 0xFFFFu && listed.size() < count; ++id) {
            if (boost::intrusive_ptr<video::IShaderProgram> program = shaders->getProgram(static_cast<u16>(id))) {
                listed.push_back(std::move(program));
            }
        }
    }
    m_packet.Begin(EOM_PROGRAMS).WriteInt32(static_cast<int32_t>(listed.size()));
    for (const boost::intrusive_ptr<video::IShaderProgram>& program : listed) {
        // One is taken off the reference count for the reference held by the local list.
        m_packet.WriteInt32(counterIdentifier(program.get()))
            .WriteInt32(program->getReferenceCount() - 1)
            .WriteInt32(program->getId())
            .WriteString(program->getName())
            // The override value: the program's substitute request.
            .WriteUInt32(static_cast<uint32_t>(program->getSubstituteRequest()));
    }
    Send(m_packet);
}

void CGPUDebugger::sendProgram(int32_t programId)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::IShaderManager* shaders = driver != nullptr ? driver->getShaderManager() : nullptr;
    // As with renderers, the id is checked before it is narrowed to 16 bits, so an id out of range
    // gets no answer instead of another program's attributes.
    if (shaders == nullptr || programId < 0 || programId >= 0xFFFF) {
        return;
    }
    SDebuggerLock lock;
    const boost::intrusive_ptr<video::IShaderProgram> program = shaders->getProgram(static_cast<u16>(programId));
    if (program) {
        sendAttributesXML(EOM_PROGRAM, *program);
    }
}

void CGPUDebugger::sendAnalyzerProgress(uint32_t recordedDraws)
{
    // Goes through the debugger's instance, so a call made while there is none does nothing.
    CGPUDebugger* debugger = getInstance();
    if (debugger == nullptr) {
        return;
    }
    debugger->m_packet.Begin(EOM_ANALYZER_PROGRESS).WriteUInt32(recordedDraws);
    debugger->Send(debugger->m_packet);
}

// Writes four lists in a fixed order, columns, frames, draws and coverages, each after its count.
// Later lists point into earlier ones by position, so neither the order of the lists nor that of
// their entries may change here alone.
void CGPUDebugger::sendAnalyzerCapture(const CGPUAnalyzer& analyzer)
{
    zkf::debugger::PacketWriter& packet = m_packet;
    packet.Begin(EOM_ANALYZER_CAPTURE);
    const std::vector<std::string>& columns = analyzer.getColumnNames();
    packet.WriteUInt32(static_cast<uint32_t>(columns.size()));
    for (const std::string& column : columns) {
        packet.WriteString(column);
    }
    // Every frame record, also the emptied ones of earlier captures.
    const auto& frames = analyzer.getFrames();
    packet.WriteUInt32(static_cast<uint32_t>(frames.size()));
    for (const auto& frame : frames) {
        const SFrameBuffer& image = frame->buffers[0];
        // Negative sizes are raised to 0 before the conversion, where -1 would become an enormous
        // unsigned number. A frame with no area gives 0 bytes and so no image.
        const size_t bytes =
            static_cast<size_t>(std::max(frame->Height, 0)) * static_cast<size_t>(std::max(frame->Width, 0)) * 4u;
        // An image of another size than the frame's (never read, or read
        // at another size) is not sent: the tool sizes it by the frame.
        const bool hasImage = image.BytesPerPixel == 4 && image.Width == frame->Width &&
                              image.Height == frame->Height && bytes != 0 && image.pixels.size() == bytes;
        packet.WriteString(frame->Name)
            .WriteUInt32(static_cast<uint32_t>(std::max(frame->Width, 0)))
            .WriteUInt32(static_cast<uint32_t>(std::max(frame->Height, 0)))
            .WriteInt32(frame->SubId)
            .WriteInt32(frame->Aux)
            .WriteUInt32(hasImage ? 4u : 0u);
        // The 4 or 0 written just before tells the reader whether pixels follow; their number
        // comes from the frame's width and height.
        if (hasImage) {
            packet.WriteBytes(image.pixels.data(), image.pixels.size());
        }
    }
    // The draws refer to their frame by its position in the list above.
    const auto& draws = analyzer.getDraws();
    packet.WriteUInt32(static_cast<uint32_t>(draws.size()));
    for (const auto& draw : draws) {
        // A draw without a frame is given index 0, the same as one that belongs to the first frame
        // in the list.
        const int32_t frameIndex = draw->frame != nullptr ? draw->frame->Index : 0;
        packet.WriteUInt32(static_cast<uint32_t>(frameIndex)).WriteInt32(static_cast<int32_t>(draw->values.size()));
        for (const int32_t value : draw->values) {
            packet.WriteInt32(value);
        }
        packet.WriteUInt32(static_cast<uint32_t>(draw->coverageLinks.size()));
        // Pairs of a column's number and the coverage value linked to it.
        for (const auto& [column, coverage] : draw->coverageLinks) {
            packet.WriteUInt32(static_cast<uint32_t>(column)).WriteInt32(coverage);
        }
    }
    const auto& coverages = analyzer.getCoverages();
    packet.WriteUInt32(static_cast<uint32_t>(coverages.size()));
    for (const auto& coverage : coverages) {
        // Ranks count from 1 and the message counts from 0, so rank 3 is sent as 2. A coverage
        // without a draw has rank 0 here and is sent as 4294967295, which matches no position in
        // the list.
        const int32_t rank = coverage->getDraw() != nullptr ? coverage->getDraw()->getRank() : 0;
        const core::vector2di origin = coverage->getOrigin();
        const core::dimension2di size = coverage->getSize();
        packet.WriteUInt32(static_cast<uint32_t>(rank - 1))
            .WriteUInt32(static_cast<uint32_t>(origin.X))
            .WriteUInt32(static_cast<uint32_t>(origin.Y))
            .WriteUInt32(static_cast<uint32_t>(size.Width))
            .WriteUInt32(static_cast<uint32_t>(size.Height))
            .WriteInt32(coverage->getPixelCount())
            .WriteUInt32(static_cast<uint32_t>(CCaptureCoverage::getChunkCount()));
        // Every chunk writes a length, also when it is empty, so a chunk is known by its place in
        // the sequence and the reader can step over the missing ones.
        for (int32_t chunk = 0; chunk < CCaptureCoverage::getChunkCount(); ++chunk) {
            int32_t length = 0;
            const u8* bytes = coverage->getChunk(chunk, length);
            packet.WriteInt32(bytes != nullptr ? length : 0);
            if (bytes != nullptr && length > 0) {
                packet.WriteBytes(bytes, static_cast<size_t>(length));
            }
        }
    }
    Send(packet);
}

}  // namespace tessel::debugger
