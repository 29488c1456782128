#include "tessel/gui/CGUIFont.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/io/EXMLNodeType.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::gui {

namespace {

bool isGlyphMark(video::SColor c, bool yellow)
{
    return c.getRed() >= 128 && (c.getGreen() >= 128) == yellow && c.getBlue() < 128;
}

// XML names and values of the description are ASCII.
std::string narrowed(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) {
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    }
    return out;
}

}  // namespace

CGUIFont::CGUIFont(IGUIEnvironment* environment, const char* name)
    : m_Environment(environment), m_Name(name != nullptr ? name : "")
{
}

CGUIFont::~CGUIFont() = default;

bool CGUIFont::load(io::IReadFile* file)
{
    video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (file == nullptr || textures == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<video::CImage> image = textures->createImageFromFile(file);
    return image && loadImage(image.get());
}

bool CGUIFont::load(const char* fileName)
{
    io::IFileSystem* files = m_Environment != nullptr ? m_Environment->getFileSystem() : nullptr;
    if (files == nullptr || fileName == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<io::IReadFile> file = files->createAndOpenFile(fileName);
    return file && load(file.get());
}

bool CGUIFont::load(io::IXMLReader* xml)
{
    if (xml == nullptr) {
        return false;
    }
    while (xml->read()) {
        if (xml->getNodeType() == io::EXN_ELEMENT && narrowed(xml->getNodeName()) == "Texture") {
            std::string fileName = narrowed(xml->getAttributeValue(u"filename"));
            if (fileName.empty()) {
                return false;
            }
            // A relative name is the working directory's: the environment
            // sets it to the description's folder while it loads.
            io::IFileSystem* files = m_Environment != nullptr ? m_Environment->getFileSystem() : nullptr;
            const std::string folder = files != nullptr ? files->getWorkingDirectory() : "";
            if (fileName.front() != '/' && !folder.empty()) {
                fileName = folder + (folder.back() == '/' ? "" : "/") + fileName;
            }
            return load(fileName.c_str());
        }
    }
    return false;
}

bool CGUIFont::loadImage(video::CImage* loaded)
{
    // Read as A8R8G8B8, whatever the file held; the texture is made of the
    // same format.
    const boost::intrusive_ptr<video::CImage> image(new video::CImage(video::EPF_A8R8G8B8, *loaded));
    const u32 width = image->getWidth();
    const u32 height = image->getHeight();
    if (image->getData() == nullptr || width == 0 || height == 0) {
        return false;
    }
    // A red mark is closed by the nearest row below it that has a yellow
    // mark to its right, by the leftmost such mark. One pass over the rows
    // keeps the marks still open ordered by column, so that each is looked
    // at once when it closes, whatever the image holds.
    std::vector<std::pair<core::vector2di, core::vector2di>> marks;  // upper-left, lower-right
    std::multimap<u32, size_t> open;                                 // column -> mark
    std::vector<u32> yellows;
    for (u32 y = 0; y < height; ++y) {
        yellows.clear();
        for (u32 x = 0; x < width; ++x) {
            if (isGlyphMark(image->getPixel(x, y), true)) {
                yellows.push_back(x);
            }
        }
        if (!yellows.empty()) {
            const auto last = open.lower_bound(yellows.back());
            for (auto it = open.begin(); it != last; ++it) {
                const u32 right = *std::upper_bound(yellows.begin(), yellows.end(), it->first);
                marks[it->second].second = core::vector2di(static_cast<s32>(right), static_cast<s32>(y));
            }
            open.erase(open.begin(), last);
        }
        for (u32 x = 0; x < width; ++x) {
            if (isGlyphMark(image->getPixel(x, y), false)) {
                open.emplace(x, marks.size());
                const core::vector2di corner(static_cast<s32>(x), static_cast<s32>(y));
                marks.emplace_back(corner, corner);
            }
        }
    }
    std::vector<core::recti> glyphs;
    for (const auto& [upperLeft, lowerRight] : marks) {
        if (lowerRight != upperLeft) {
            glyphs.emplace_back(upperLeft + core::vector2di(1, 1), lowerRight);
        }
    }
    if (glyphs.empty()) {
        return false;
    }

    // Black and the marks become clear; the glyphs keep their colour, which
    // the text colour tints. Drivers may take only square power-of-two
    // sizes: the image sits in the upper-left corner of one, the rest clear.
    u32 side = 1;
    while (side < std::max(width, height)) {
        side <<= 1;
    }
    const boost::intrusive_ptr<video::CImage> glyphImage(
        new video::CImage(video::EPF_A8R8G8B8, core::dimension2du(side, side)));
    if (glyphImage->getData() == nullptr) {
        return false;
    }
    glyphImage->fill(video::SColor(0));
    const video::SPixelFormatDesc& desc = video::getPixelFormatDesc(video::EPF_A8R8G8B8);
    for (u32 y = 0; y < height; ++y) {
        u8* row = glyphImage->getData() + static_cast<size_t>(y) * glyphImage->getPitch();
        for (u32 x = 0; x < width; ++x) {
            const video::SColor c = image->getPixel(x, y);
            if ((c.getRed() | c.getGreen() | c.getBlue()) == 0 || isGlyphMark(c, false) || isGlyphMark(c, true)) {
                continue;
            }
            u8* pixel = row + static_cast<size_t>(x) * 4;
            pixel[desc.RedIndex] = static_cast<u8>(c.getRed());
            pixel[desc.GreenIndex] = static_cast<u8>(c.getGreen());
            pixel[desc.BlueIndex] = static_cast<u8>(c.getBlue());
            pixel[desc.AlphaIndex] = 255;
        }
    }
    video::CTextureManager* textures = m_Environment->getVideoDriver()->getTextureManager();
    const std::string textureName = "#guifont:" + m_Name + ":" + std::to_string(reinterpret_cast<uintptr_t>(this));
    m_Texture = textures->addTexture(textureName.c_str(), glyphImage.get());
    if (!m_Texture) {
        return false;
    }
    // Glyphs are drawn texel for pixel: filtering would only blur them.
    m_Texture->setMinFilter(video::ETF_NEAREST);
    m_Texture->setMagFilter(video::ETF_NEAREST);
    m_Glyphs = std::move(glyphs);
    m_LineHeight = 0;
    for (const core::recti& box : m_Glyphs) {
        m_LineHeight = std::max(m_LineHeight, box.getHeight());
    }
    return true;
}

const core::recti* CGUIFont::glyphOf(wchar_t character) const
{
    const auto index = static_cast<size_t>(character - kFirstCharacter);
    if (character >= kFirstCharacter && index < m_Glyphs.size()) {
        return &m_Glyphs[index];
    }
    const auto unknown = static_cast<size_t>(L'?' - kFirstCharacter);
    return unknown < m_Glyphs.size() ? &m_Glyphs[unknown] : nullptr;
}

core::dimension2di CGUIFont::getDimension(const wchar_t* text) const
{
    core::dimension2di size(0, 0);
    if (text == nullptr || m_Glyphs.empty()) {
        return size;
    }
    s32 line = 0;
    size.Height = m_LineHeight;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'\n') {
            size.Width = std::max(size.Width, line);
            size.Height += m_LineHeight;
            line = 0;
            continue;
        }
        const core::recti* box = glyphOf(*c);
        line += box != nullptr ? box->getWidth() : 0;
    }
    size.Width = std::max(size.Width, line);
    return size;
}

void CGUIFont::draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter, bool vcenter,
                    const core::recti* clip)
{
    video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr;
    if (text == nullptr || !m_Texture || driver == nullptr) {
        return;
    }
    const core::dimension2di size = getDimension(text);
    core::vector2di corner = position.UpperLeftCorner;
    if (hcenter) {
        corner.X += (position.getWidth() - size.Width) / 2;
    }
    if (vcenter) {
        corner.Y += (position.getHeight() - size.Height) / 2;
    }
    const video::SColor colors[4] = {color, color, color, color};
    core::vector2di at = corner;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'\n') {
            at = core::vector2di(corner.X, at.Y + m_LineHeight);
            continue;
        }
        const core::recti* box = glyphOf(*c);
        if (box == nullptr) {
            continue;
        }
        const core::recti destination(at, at + core::vector2di(box->getWidth(), box->getHeight()));
        driver->draw2DImage(m_Texture.get(), destination, *box, clip, colors, true);
        at.X += box->getWidth();
    }
}

}  // namespace tessel::gui
