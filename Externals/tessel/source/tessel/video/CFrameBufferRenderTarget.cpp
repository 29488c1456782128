/*
 * Collects the textures and render buffers that a frame-buffer target draws into and refuses
 * combinations that cannot work together. setRenderBuffer and setTexture first test what the
 * driver and the given object allow, then call addAttachment, which compares the newcomer with
 * what is already attached and returns an emptied record for the caller to fill.
 * shareDepthWithStencil runs last, because it copies the filled record. The records share one
 * array, m_attachments, with m_colorCount telling how many colour records are in use. The first
 * accepted attachment also fixes the size that later ones must have.
 */
#include "tessel/video/CFrameBufferRenderTarget.h"

#include "tessel/os/Printer.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

bool hasDepthBit(u32 format)
{
    return (getPixelFormatDesc(format).Flags & EPFF_DEPTH) != 0;
}
bool hasStencilBit(u32 format)
{
    return (getPixelFormatDesc(format).Flags & EPFF_STENCIL) != 0;
}
// DEPTH24_STENCIL8 is the one format that fills both records.
bool isPackedDepthStencil(u32 format)
{
    return hasDepthBit(format) && hasStencilBit(format);
}

// The depth and stencil records sit at the index of their attachment type, which is why
// checkDepthOrStencil and getAttachment can index m_attachments with the type itself. Colour
// records start at FIRST_COLOR_RECORD.
constexpr u32 DEPTH_RECORD = EAT_DEPTH;
constexpr u32 STENCIL_RECORD = EAT_STENCIL;
constexpr u32 CUBE_FACE_COUNT = 6;

// setTexture prints the face name before it has checked the face range, so a number of 6 or more
// must not reach the name table.
const char* cubeMapFaceName(u32 face)
{
    return face < CUBE_FACE_COUNT ? getCubeMapFaceNames()[face] : "unknown";
}

// The message of both refusals for drivers without frame-buffer objects;
// the colour one is cut short as it has always been printed.
constexpr const char* kNoFramebufferObjects =
    "rendering to attachment type %s not supported because driver does not support framebuffer objects%s";

}  // namespace

// A width of -1 means that no size is fixed yet; addAttachment tests for it and takes over the
// size of the first attachment it accepts.
CFrameBufferRenderTarget::CFrameBufferRenderTarget(IVideoDriver* driver, u32 antialiasingMode)
    : IRenderTarget(driver, core::dimension2di(-1, -1), antialiasingMode)
{
}

// Compares a new depth or stencil attachment with the two existing records and changes nothing.
// The type must be EAT_DEPTH or EAT_STENCIL, since it is used directly as an array index.
bool CFrameBufferRenderTarget::checkDepthOrStencil(u32 type, u32 pixelFormat, const void* object, u32 colorSlot) const
{
    const SRenderTargetAttachment& record = m_attachments[type];
    // NEXT_COLOR_SLOT means "add", so an occupied record is an error. Another slot value means
    // "replace", and the occupied record is accepted.
    if (!record.isEmpty() && colorSlot == NEXT_COLOR_SLOT) {
        os::Printer::logf(ELL_ERROR, "%s attachement already added", getAttachmentTypeName(type));
        return false;
    }
    const u32 otherType = type == EAT_DEPTH ? EAT_STENCIL : EAT_DEPTH;
    const SRenderTargetAttachment& other = m_attachments[otherType];
    // A packed format may serve as depth while the stencil record is empty or holds the very same
    // object, and the other way round. With packed texture A attached as depth, A is accepted as
    // stencil too, but a second packed texture B is refused.
    if (isPackedDepthStencil(pixelFormat)) {
        if (!other.isEmpty() && other.getObject() != object) {
            os::Printer::logf(ELL_ERROR, "invalid packed depth stencil attachment (does not match added %s attachment)",
                              getAttachmentTypeName(otherType));
            return false;
        }
        return true;
    }
    if (isPackedDepthStencil(record.getPixelFormat())) {
        os::Printer::logf(ELL_ERROR, "invalid %s attachment (does not match added packed depth stencil attachment)",
                          getAttachmentTypeName(type));
        return false;
    }
    return true;
}

// Returns the record to fill, or null once the reason has been logged. The object is compared here
// but not stored, so the caller has to write the kind and the object at once: by then the record
// has been emptied and, for a new colour, already counted.
SRenderTargetAttachment* CFrameBufferRenderTarget::addAttachment(u32 type, u32 pixelFormat,
                                                                 const core::dimension2di& size, const void* object,
                                                                 u32 colorSlot)
{
    const bool sized = getSize().Width != -1;
    // The fixed size also binds replacements: after a 512x512 attachment a 256x256 one is refused,
    // even for a slot that is about to be overwritten.
    if (sized && size != getSize()) {
        os::Printer::logf(ELL_ERROR,
                          "Textures or render buffers attached to the same render target must have the same size "
                          "(current size is %dx%d, trying to add one with size %dx%d)",
                          getSize().Width, getSize().Height, size.Width, size.Height);
        return nullptr;
    }

    // Every check comes before any change, so that a refusal leaves the
    // target as it was: a target sized by a refused first attachment would
    // refuse the next, valid one of another size.
    u32 recordIndex = 0;
    // These two flags put off changes to the colour count and to the other depth or stencil record
    // until nothing can fail any more.
    bool growsColorCount = false;
    bool clearsOther = false;
    switch (type) {
    case EAT_DEPTH:
    case EAT_STENCIL: {
        // A packed format has both bits and therefore passes for either type.
        const bool fits = type == EAT_DEPTH ? hasDepthBit(pixelFormat) : hasStencilBit(pixelFormat);
        if (!fits) {
            os::Printer::logf(ELL_ERROR, "invalid pixel format (%s) for %s attachment", getPixelFormatName(pixelFormat),
                              type == EAT_DEPTH ? "EAT_DEPTH" : "EAT_STENCIL");
            return nullptr;
        }
        if (!checkDepthOrStencil(type, pixelFormat, object, colorSlot)) {
            return nullptr;
        }
        recordIndex = type;
        break;
    }
    case EAT_COLOR: {
        if (hasDepthBit(pixelFormat) || hasStencilBit(pixelFormat)) {
            os::Printer::logf(ELL_ERROR, "invalid pixel format (%s) for EAT_COLOR attachment",
                              getPixelFormatName(pixelFormat));
            return nullptr;
        }
        // The first colour record sets the format for the rest. The test also applies when slot 0
        // itself is replaced, so its format cannot be changed that way.
        const SRenderTargetAttachment& first = m_attachments[FIRST_COLOR_RECORD];
        if (!first.isEmpty() && first.getPixelFormat() != pixelFormat) {
            os::Printer::logf(ELL_ERROR,
                              "Textures or render buffers attached to the same render target must have the same "
                              "color format (current format is %s, trying to add one with format %s",
                              getPixelFormatName(first.getPixelFormat()), getPixelFormatName(pixelFormat));
            return nullptr;
        }
        u32 slot = colorSlot;
        if (colorSlot == NEXT_COLOR_SLOT) {
            // Without a driver a single colour attachment is possible. Otherwise the smaller of
            // the driver's limit and MAX_COLOR_ATTACHMENTS counts: with a limit of 4, the call
            // that finds m_colorCount at 4 is refused.
            const u32 limit = getDriver() != nullptr ? getDriver()->getMaxColorAttachments() : 1;
            if (m_colorCount >= limit || m_colorCount >= MAX_COLOR_ATTACHMENTS) {
                os::Printer::log("Color attachment overflow", ELL_ERROR);
                return nullptr;
            }
            slot = m_colorCount;
            // An explicit slot must already be in use. New slots are appended at m_colorCount,
            // which keeps the used colour records free of gaps.
            growsColorCount = true;
        } else if (colorSlot >= m_colorCount) {
            os::Printer::log("color attachment index out of bounds", ELL_ERROR);
            return nullptr;
        }
        recordIndex = FIRST_COLOR_RECORD + slot;
        break;
    }
    case EAT_DEPTH_STENCIL:
        // Adding needs both records empty, since a combined attachment claims the two of them.
        if (colorSlot == NEXT_COLOR_SLOT &&
            (!m_attachments[DEPTH_RECORD].isEmpty() || !m_attachments[STENCIL_RECORD].isEmpty())) {
            os::Printer::log("depth or stencil attachment already added", ELL_ERROR);
            return nullptr;
        }
        // The format picks the record. A packed format goes to the depth record first and is
        // mirrored into the stencil record by shareDepthWithStencil.
        if (hasDepthBit(pixelFormat)) {
            recordIndex = DEPTH_RECORD;
        } else if (hasStencilBit(pixelFormat)) {
            recordIndex = STENCIL_RECORD;
        } else {
            os::Printer::logf(ELL_ERROR, "wrong pixel format (%s) for attachment to EAT_DEPTH_STENCIL",
                              getPixelFormatName(pixelFormat));
            return nullptr;
        }
        // When a combined attachment is replaced, its other half must go as well, or an old
        // stencil object would stay beside a new depth-only one.
        clearsOther = true;
        break;
    default:
        os::Printer::logf(ELL_ERROR, "invalid attachment type %u", type);
        return nullptr;
    }

    if (!sized) {
        // Viewport and scissor start out covering the whole target; later attachments leave them
        // alone.
        setSize(size);
        setViewport(core::recti(0, 0, size.Width, size.Height));
        setScissor(getViewport());
    }
    if (growsColorCount) {
        ++m_colorCount;
    }
    if (clearsOther) {
        m_attachments[recordIndex == DEPTH_RECORD ? STENCIL_RECORD : DEPTH_RECORD].clear();
    }
    SRenderTargetAttachment& record = m_attachments[recordIndex];
    // setRenderBuffer writes neither Face nor Level, so it relies on the record being emptied here
    // when a buffer takes the place of a texture.
    record.clear();
    setNeedsRebind(true);
    return &record;
}

// Copies the whole depth record, so it must run after the caller has filled it. A packed object
// attached as plain EAT_DEPTH is not mirrored; its stencil half has to be attached separately.
void CFrameBufferRenderTarget::shareDepthWithStencil(u32 type, u32 pixelFormat)
{
    if (type != EAT_DEPTH_STENCIL || !isPackedDepthStencil(pixelFormat)) {
        return;
    }
    m_attachments[STENCIL_RECORD] = m_attachments[DEPTH_RECORD];
}

// The capability and discard checks stand before addAttachment because that call already alters
// the target when it succeeds. A null buffer is refused without a log entry.
bool CFrameBufferRenderTarget::setRenderBuffer(E_ATTACHMENT_TYPE type, IRenderBuffer* buffer, u32 colorSlot,
                                               bool discardable)
{
    if (buffer == nullptr) {
        return false;
    }
    IVideoDriver* driver = getDriver();
    if (driver == nullptr || !driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        os::Printer::log("can not set render buffer, video driver does not support frame buffer objects", ELL_ERROR);
        return false;
    }
    // The sample count in effect is the smaller of the two limits: a mode asking for 8 samples on
    // a driver that manages 4 counts as 4.
    const u32 samples =
        core::min_(static_cast<u32>(driver->getMaxSamples()), getAntialiasingModeSampleCount(getAntialiasingMode()));
    // Keeping the contents of a multisampled depth or stencil buffer needs a driver feature of its
    // own. Colour, discardable and single-sample buffers pass without it.
    if (samples > 1 && type != EAT_COLOR && !discardable &&
        !driver->queryFeature(EVDF_FRAMEBUFFER_DEPTH_STENCIL_MULTISAMPLE)) {
        os::Printer::logf(ELL_ERROR,
                          "can not assign non-discardable render buffer for %s because video driver does not "
                          "support multisampling depth/stencil as output",
                          getAttachmentTypeName(type));
        return false;
    }
    if (type == EAT_COLOR) {
        // The slot being written is left out of the comparison, as its setting is about to be
        // replaced. With three colours and colorSlot 1, slots 0 and 2 are compared; for a new
        // colour the slot equals m_colorCount, so the existing ones are all compared.
        const u32 settingSlot = colorSlot == NEXT_COLOR_SLOT ? m_colorCount : colorSlot;
        for (u32 slot = 0; slot < m_colorCount; ++slot) {
            if (slot != settingSlot && m_attachments[FIRST_COLOR_RECORD + slot].Discardable != discardable) {
                os::Printer::log("render target color attachments discard setting mismatch", ELL_ERROR);
                return false;
            }
        }
    }
    SRenderTargetAttachment* record =
        addAttachment(type, buffer->getPixelFormat(), buffer->getSize(), buffer, colorSlot);
    if (record == nullptr) {
        return false;
    }
    record->Kind = SRenderTargetAttachment::EK_RENDER_BUFFER;
    record->Discardable = discardable;
    record->RenderBuffer = buffer;
    shareDepthWithStencil(type, buffer->getPixelFormat());
    return true;
}

// Unlike setRenderBuffer, this also works without frame-buffer objects, or with no driver at all,
// as long as a single colour texture is used.
bool CFrameBufferRenderTarget::setTexture(E_ATTACHMENT_TYPE type, ITexture* texture, u32 face, u32 level, u32 colorSlot)
{
    if (texture == nullptr || texture->getType() == ETT_3D) {
        return false;
    }
    IVideoDriver* driver = getDriver();
    if (driver == nullptr || !driver->queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        if (type != EAT_COLOR) {
            os::Printer::logf(ELL_ERROR, kNoFramebufferObjects, getAttachmentTypeName(type), "");
            return false;
        }
        // The first colour may be added in this mode, and slot 0 may be replaced later; a second
        // colour is refused.
        if (m_colorCount > 0 && colorSlot != 0) {
            os::Printer::logf(ELL_ERROR, kNoFramebufferObjects, getAttachmentTypeName(type),
                              " and only one color attachment is su");
            return false;
        }
    }
    if (level != 0 && (driver == nullptr || !driver->queryFeature(EVDF_FRAMEBUFFER_WITH_TEXTURE_MIPMAP_LEVEL))) {
        os::Printer::logf(ELL_ERROR,
                          "rendering to texture mipmap level %u not supported because driver does not support "
                          "rendering to texture mipmap levels",
                          level);
        return false;
    }
    // Shadow cubes have faces as well, so both kinds accept a face other than 0.
    const bool cubeMap = texture->getType() == ETT_CUBE_MAP || texture->getType() == ETT_SHADOW_CUBE;
    if (face != 0 && !cubeMap) {
        os::Printer::logf(ELL_ERROR, "can not render to texture face %s on non cube map texture",
                          cubeMapFaceName(face));
        return false;
    }
    // A face or level the texture does not have would address storage that
    // does not exist.
    if (face >= CUBE_FACE_COUNT || level >= texture->getLevelCount()) {
        os::Printer::logf(ELL_ERROR, "can not render to texture face %u level %u: the texture has %u levels", face,
                          level, static_cast<unsigned>(texture->getLevelCount()));
        return false;
    }
    SRenderTargetAttachment* record =
        addAttachment(type, texture->getPixelFormat(), texture->getSize(), texture, colorSlot);
    if (record == nullptr) {
        return false;
    }
    record->Kind = SRenderTargetAttachment::EK_TEXTURE;
    record->Face = static_cast<u8>(face);
    record->Level = static_cast<u8>(level);
    // Textures count as non-discardable, so a discardable colour render buffer cannot be added
    // next to a colour texture.
    record->Discardable = false;
    record->Texture = texture;
    shareDepthWithStencil(type, texture->getPixelFormat());
    return true;
}

// The pointer leads into the target's own array, so later attachment calls change what it shows. A
// depth or stencil request returns its record even when that is empty, whereas an unused colour
// slot gives null.
const SRenderTargetAttachment* CFrameBufferRenderTarget::getAttachment(u32 type, u32 colorSlot) const
{
    switch (type) {
    case EAT_DEPTH:
    case EAT_STENCIL:
        return &m_attachments[type];
    case EAT_COLOR:
        return colorSlot < m_colorCount ? &m_attachments[FIRST_COLOR_RECORD + colorSlot] : nullptr;
    case EAT_DEPTH_STENCIL: {
        const SRenderTargetAttachment& depth = m_attachments[DEPTH_RECORD];
        const SRenderTargetAttachment& stencil = m_attachments[STENCIL_RECORD];
        // The combined request is answered with one record: depth when it stands alone or shares
        // its object with stencil, stencil when there is no depth. Two different objects cannot be
        // expressed by one record and give null.
        if (!depth.isEmpty() && (stencil.isEmpty() || stencil.getObject() == depth.getObject())) {
            return &depth;
        }
        return depth.isEmpty() && !stencil.isEmpty() ? &stencil : nullptr;
    }
    default:
        return nullptr;
    }
}

u32 CFrameBufferRenderTarget::getAttachmentPixelFormat(u32 type, u32 colorSlot) const
{
    const SRenderTargetAttachment* record = getAttachment(type, colorSlot);
    // Both tests are needed, as getAttachment can return null or a record without an object.
    if (record == nullptr || record->getObject() == nullptr) {
        return NO_ATTACHMENT_FORMAT;
    }
    return record->getPixelFormat();
}

}  // namespace tessel::video
