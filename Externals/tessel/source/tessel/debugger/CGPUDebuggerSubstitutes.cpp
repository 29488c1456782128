// What the tool changes in the renderer: texture substitutes (1 x 1
// placeholders and mip-level picture textures), texture reloads, program
// override values and attribute replacement, test shader compiles, and the
// GPU analyzer's capture request and draw filters.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessel/IDevice.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/opengl/CGLSLShader.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::debugger {

namespace {

// Where the engine tools keep the mip-level template pictures, under their
// folder.
constexpr char kLodTemplateFolder[] = "/media/DirivarUveruz/LodTemplates/";

// Drivers with programmable shaders carry one of these type bits.
constexpr u32 kProgrammableDriverTypes = 8 | 16;

// Tests whether the driver type shares a bit with the mask 8 | 16 = 24: type 16 gives 16 & 24 = 16
// and passes, type 4 gives 0 and fails.
bool isProgrammableDriver(const video::IVideoDriver& driver)
{
    return (driver.getDriverType() & kProgrammableDriverTypes) != 0;
}

// Builds the picture's path from the level, so level 3 asks for "lod_3_32x32.tga". `base` needs no
// trailing slash because the folder constant starts with one. Callers test both the returned
// pointer and its data before use.
boost::intrusive_ptr<video::CImage> loadLodTemplate(video::CTextureManager& textures, const std::string& base,
                                                    u32 level)
{
    const std::string path = base + kLodTemplateFolder + "lod_" + std::to_string(level) + "_32x32.tga";
    return textures.createImageFromFile(path.c_str());
}

// Tiles `picture` over `level` of `image` from its top left corner; the last
// copies are clipped by the level.
void tileLevel(const video::CImage& picture, video::CImage& image, u32 level)
{
    const core::dimension2du size = image.getMipLevelSize(level);
    const u32 width = picture.getWidth();
    const u32 height = picture.getHeight();
    // A zero width or height would leave the loop steps below at 0, and the loops would never end.
    if (width == 0 || height == 0) {
        return;
    }
    // A 32 x 32 picture over a 100 x 50 level is copied at x = 0, 32, 64, 96 and y = 0, 32: eight
    // copies, of which the right column shows 4 texels and the bottom row 18.
    for (u32 y = 0; y < size.Height; y += height) {
        for (u32 x = 0; x < size.Width; x += width) {
            picture.copyTo(&image, core::vector2di(static_cast<s32>(x), static_cast<s32>(y)), level);
        }
    }
}

}  // namespace

// Sets or, with null, removes the substitute. The self case arises because getLodTemplateTexture()
// caches by size: asking pictures for a cached picture texture of the same size returns that very
// texture.
void setTextureSubstitute(video::ITexture& texture, const boost::intrusive_ptr<video::ITexture>& substitute)
{
    // A texture standing in for itself (a mip-level picture texture asked
    // for its own pictures) would hold itself alive: it keeps none.
    texture.setSubstitute(substitute.get() != &texture ? substitute : nullptr);
}

// Reads each message's fields in the order they lie in the payload and hands them to the method
// that does the work. An unknown type is ignored with its payload unread.
void CGPUDebugger::onSubstitutionMessage(int32_t type, zkf::debugger::PacketReader& reader)
{
    switch (type) {
    case EIM_SUBSTITUTE_TEXTURE: {
        // A message cut short reads as zeros, which name no substitute.
        const int32_t id = reader.ReadOptionalInt32();
        // The id is read in its own statement first, because C++ does not fix the order in which
        // the arguments of one call are evaluated.
        substituteTexture(id, reader.ReadOptionalInt32());
        break;
    }
    case EIM_PROGRAM_OVERRIDE: {
        const int32_t id = reader.ReadInt32();
        const int32_t value = reader.ReadInt32();
        video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
        video::IShaderManager* shaders = driver != nullptr ? driver->getShaderManager() : nullptr;
        // Only the values the substitute selection knows (0 none, 1 trivial,
        // 2 derived); a negative value would not fit the request byte.
        if (shaders == nullptr || id < 0 || id >= 0xFFFF || value < 0 || value >= 3) {
            break;
        }
        // The id was checked against 0xFFFF before this cast; without that, 65536 would wrap to 0
        // and reach another program.
        if (boost::intrusive_ptr<video::IShaderProgram> program = shaders->getProgram(static_cast<u16>(id))) {
            program->setSubstituteRequest(static_cast<u8>(value));
        }
        break;
    }
    case EIM_REPLACE_PROGRAM: {
        const zkf::debugger::DebugString name = reader.ReadString();
        const zkf::debugger::DebugString xml = reader.ReadString();
        // The strings stay in locals so that their characters outlive the call that uses them.
        replaceProgram(name.c_str(), xml.c_str());
        break;
    }
    case EIM_RELOAD_TEXTURE: {
        const int32_t id = reader.ReadInt32();
        const zkf::debugger::DebugString file = reader.ReadString();
        video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
        video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
        // Ids 0 to 65534 pass. The test must precede the cast to u16, which would turn 65537 into
        // 1 and reload the wrong texture.
        if (textures == nullptr || id < 0 || id >= 0xFFFF) {
            break;
        }
        if (boost::intrusive_ptr<video::ITexture> texture = textures->getTextureByIndex(static_cast<u16>(id))) {
            textures->reloadTexture(texture.get(), file.c_str());
        }
        break;
    }
    case EIM_TEST_SHADER: {
        const uint32_t requestId = static_cast<uint32_t>(reader.ReadInt32());
        const zkf::debugger::DebugString target = reader.ReadString();
        const zkf::debugger::DebugString source = reader.ReadString();
        compileTestShader(requestId, target.c_str(), source.c_str());
        break;
    }
    case EIM_ANALYZER_CAPTURE: {
        video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
        // Starts empty and is passed to addCaptureOption() for each pair, so a message with no
        // options still requests a capture, with flags 0.
        u32 flags = 0;
        const int32_t count = reader.ReadInt32();
        // Each pair takes 5 bytes at least: a count past the payload stops.
        for (int32_t i = 0; i < count && reader.Available() >= 5; ++i) {
            const zkf::debugger::DebugString option = reader.ReadString();
            addCaptureOption(flags, option.c_str(), reader.ReadInt32());
        }
        if (driver != nullptr) {
            // Records whether the driver accepted the request, so a refused one also clears an
            // earlier 1.
            m_analyzerCaptureRequested = driver->requestGpuCapture(flags) ? 1 : 0;
        }
        break;
    }
    case EIM_ANALYZER_DRAW_FILTER:
    case EIM_ANALYZER_MATERIAL_FILTER:
        setAnalyzerFilter(type, reader);
        break;
    default:
        break;
    }
}

// Mode 0 removes the substitute, 1 puts in the mip-level pictures and 2 the 1 x 1 placeholder. Any
// other mode leaves the texture as it was.
void CGPUDebugger::substituteTexture(int32_t textureId, int32_t mode)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr || textureId < 0 || textureId >= 0xFFFF) {
        return;
    }
    const boost::intrusive_ptr<video::ITexture> texture = textures->getTextureByIndex(static_cast<u16>(textureId));
    if (!texture) {
        return;
    }
    const u32 type = texture->getType();
    switch (mode) {
    case 0:
        setTextureSubstitute(*texture, nullptr);
        break;
    case 1:
        // A 3D texture keeps the substitute it had. Other types that are not 2D get null from
        // getLodTemplateTexture(), which removes theirs.
        if (type != video::ETT_3D) {
            const core::dimension2di size = texture->getSize();
            setTextureSubstitute(
                *texture, getLodTemplateTexture(type, static_cast<u32>(size.Width), static_cast<u32>(size.Height)));
        }
        break;
    case 2:
        setTextureSubstitute(*texture, getPlaceholderTexture(type));
        break;
    default:
        break;
    }
}

// Creates the placeholder for a type on first request and shares it afterwards through
// m_placeholders. A failed creation leaves the slot empty, so the next request tries again.
boost::intrusive_ptr<video::ITexture> CGPUDebugger::getPlaceholderTexture(u32 type)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    // The range test comes before `type` indexes the slots and the name table.
    if (type >= 8 || driver == nullptr) {
        return nullptr;
    }
    // A reference, not a copy: the assignment at the end of the method fills the cache through it.
    boost::intrusive_ptr<video::ITexture>& slot = m_placeholders[type];
    if (slot) {
        return slot;
    }
    char name[64];
    std::snprintf(name, sizeof name, "debugger_tex1x1_%s", video::getTextureTypeNames()[type]);
    // Lowers the case and replaces spaces, so a type name "Cube Map" would end as "cube_map". The
    // cast to unsigned char is needed because tolower is undefined for negative values other than
    // EOF.
    for (char* c = name; *c != '\0'; ++c) {
        *c = *c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    video::STextureDesc desc;
    desc.type = type;
    desc.pixelFormat = video::EPF_R8G8B8A8;
    boost::intrusive_ptr<video::ITexture> texture = driver->createTexture(name, desc);
    if (!texture) {
        return nullptr;
    }
    // White at a quarter of full alpha, on every face.
    static constexpr u8 kTexel[4] = {255, 255, 255, 64};
    // A face that cannot be locked is skipped, and unlock() is called just for those that were.
    // The copy writes a single four-byte texel, which matches the RGBA8 format asked for above.
    for (u32 face = 0; face < texture->getFaceCount(); ++face) {
        if (void* texel = texture->lock(1, static_cast<u8>(face), 0)) {
            std::memcpy(texel, kTexel, sizeof kTexel);
            texture->unlock();
        }
    }
    texture->setMinFilter(video::ETF_NEAREST);
    texture->setMagFilter(video::ETF_NEAREST);
    // The slot is filled last, once the texels and filters are set.
    slot = texture;
    return texture;
}

// Builds one texture per size, in which each mip level is tiled with the picture of its own
// number, and caches it under {width, height}. Failures return null and are not cached, so a later
// request loads the pictures again.
boost::intrusive_ptr<video::ITexture> CGPUDebugger::getLodTemplateTexture(u32 type, u32 width, u32 height)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    // The type test also guards the index into m_lodTemplates below.
    if (type != video::ETT_2D || textures == nullptr || width == 0 || height == 0) {
        return nullptr;
    }
    const auto found = m_lodTemplates[type].find({width, height});
    if (found != m_lodTemplates[type].end()) {
        return found->second;
    }
    const std::string base = getToolsPath();
    const boost::intrusive_ptr<video::CImage> first = loadLodTemplate(*textures, base, 0);
    // The level 0 picture is required; the pictures of later levels may be missing.
    if (!first || first->getData() == nullptr) {
        return nullptr;
    }
    const boost::intrusive_ptr<video::CImage> image =
        new video::CImage(video::EPF_R8G8B8A8, core::dimension2du(width, height), true);
    if (image->getData() == nullptr) {
        return nullptr;
    }
    // A level whose template is missing stays transparent black, and the
    // next level goes on at its own size.
    for (u32 level = 0; level <= image->getMipLevelCount(); ++level) {
        const core::dimension2du size = image->getMipLevelSize(level);
        // Clearing comes before tiling, since a level without a picture is never written again.
        // Level 0 is sized by its pitch, later levels as packed rows of four-byte texels: 128 x 64
        // takes 32768 bytes.
        if (u8* data = image->getLevelData(level)) {
            std::memset(data, 0,
                        level == 0 ? size_t{image->getPitch()} * size.Height : size_t{size.Width} * size.Height * 4);
        }
    }
    tileLevel(*first, *image, 0);
    // The bound is inclusive because the count leaves out level 0, which was tiled just above.
    for (u32 level = 1; level <= image->getMipLevelCount(); ++level) {
        const boost::intrusive_ptr<video::CImage> picture = loadLodTemplate(*textures, base, level);
        if (picture && picture->getData() != nullptr) {
            tileLevel(*picture, *image, level);
        }
    }
    char name[64];
    // Gives names such as "lod_tex_256x128". Two ten-digit sizes make 29 characters, well within
    // the buffer.
    std::snprintf(name, sizeof name, "lod_tex_%ux%u", width, height);
    boost::intrusive_ptr<video::ITexture> texture = textures->addTexture(name, image.get(), 0, false);
    if (!texture) {
        return nullptr;
    }
    // Each level shows its own picture, sharp, so that the screen tells
    // which level is sampled where.
    texture->setMinFilter(texture->getLevelCount() > 1 ? video::ETF_NEAREST_MIPMAP_NEAREST : video::ETF_NEAREST);
    texture->setMagFilter(video::ETF_NEAREST);
    m_lodTemplates[type][{width, height}] = texture;
    return texture;
}

// Parses the XML into an attribute set first and hands it to the program only when the whole read
// succeeds. A missing manager, an unsuitable driver or an unknown program name ends the call
// without a change.
void CGPUDebugger::replaceProgram(const char* programName, const char* xml)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    video::IShaderManager* shaders = driver != nullptr ? driver->getShaderManager() : nullptr;
    if (shaders == nullptr || !isProgrammableDriver(*driver)) {
        return;
    }
    const boost::intrusive_ptr<video::IShaderProgram> program = shaders->getProgram(shaders->getProgramId(programName));
    if (!program) {
        return;
    }
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    const boost::intrusive_ptr<io::IReadFile> file =
        io::createMemoryReadFile(xml, static_cast<s32>(std::strlen(xml)), "shader.xml", false);
    // Text that is not attribute XML changes nothing: loading a part of it
    // would replace the shader sources it lacks with empty ones.
    if (!io::CXMLAttributesReader(io::createXMLReader(file), false).read(attributes.get())) {
        return;
    }
    io::SAttributeReadWriteOptions options;
    options.Flags = m_attributeOptions;
    program->deserializeAttributes(attributes.get(), &options);
}

// Compiles the source as a separate shader object, without touching any program in use, and sends
// the log back under the caller's request id. An unsuitable driver or an unknown target gets no
// reply.
void CGPUDebugger::compileTestShader(uint32_t requestId, const char* target, const char* source)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    auto* glDriver = dynamic_cast<video::CProgrammableGLDriver*>(driver);
    // dynamic_cast of a null driver gives null, so the first test also covers a missing driver and
    // keeps the dereference after it valid.
    if (glDriver == nullptr || !isProgrammableDriver(*driver)) {
        return;
    }
    const char* const* names = video::getShaderTargetNames();
    u32 index = 0;
    // The name table ends with a null entry; the position of the match is the target value the
    // shader takes.
    while (names[index] != nullptr && std::strcmp(names[index], target) != 0) {
        ++index;
    }
    if (names[index] == nullptr) {
        return;
    }
    const char* sources[] = {source, nullptr};
    const boost::intrusive_ptr<video::CGLSLShader> shader =
        new video::CGLSLShader("debug_shader", sources, index, glDriver, false, nullptr, false);
    std::string log;
    // The result is not tested: the log is sent whether the compile succeeds or fails.
    shader->compile(&log);
    m_packet.Begin(EOM_TEST_SHADER_LOG).WriteUInt32(requestId).WriteString(log);
    Send(m_packet);
}

// Reads a count and then that many entries, 4 bytes for a draw filter or 12 for a material filter,
// and passes them to the driver as one range of u32 values. The division drops a partial entry:
// count 10 with 30 bytes left gives 2 material entries.
void CGPUDebugger::setAnalyzerFilter(int32_t type, zkf::debugger::PacketReader& reader)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    const bool materials = type == EIM_ANALYZER_MATERIAL_FILTER;
    const size_t entryBytes = materials ? 12 : 4;
    const int32_t count = reader.ReadInt32();
    // A count past the payload stops at its end.
    const size_t entries = count > 0 ? std::min(static_cast<size_t>(count), reader.Available() / entryBytes) : 0;
    if (driver == nullptr) {
        return;
    }
    // Declared before the flag is changed and before the array, so it is destroyed after the array
    // on every return below.
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    // At least one element is requested, so that a filter of zero entries passes the null test and
    // reaches the driver as an empty range.
    core::SScopedProcessArray<u32> values(std::max<size_t>(entries, 1));
    if (!values) {
        return;
    }
    for (size_t i = 0; i < entries; ++i) {
        const int32_t first = reader.ReadInt32();
        if (materials) {
            // Read in separate statements to keep the payload order: first value, technique, pass.
            // SDrawFilterKey turns the three into the single value that is stored.
            const int32_t technique = reader.ReadInt32();
            const int32_t pass = reader.ReadInt32();
            values[i] = SDrawFilterKey(first, technique, pass).value;
        } else {
            values[i] = static_cast<u32>(first);
        }
    }
    if (materials) {
        driver->setAnalyzerMaterialFilter(values.get(), values.get() + entries);
    } else {
        driver->setAnalyzerDrawFilter(values.get(), values.get() + entries);
    }
}

}  // namespace tessel::debugger
