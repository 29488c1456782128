/*
 * Measures and draws text with a bitmap font whose glyphs are rectangles on textures. The glyphs
 * come either from an XML description, through loadXml, or from marker pixels in an image, through
 * loadTexture. Both ways fill the rectangles and sprites of the sprite bank, add an SGlyphArea for
 * each glyph and tie characters to areas through mapCharacter, then settle the fallback glyph and
 * the line height. Measuring and drawing look characters up with areaOf and pass over those
 * without an area, so a load has to come first for text to show.
 */
#include "tessel/gui/CGUIFont.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/EXMLNodeType.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

namespace {

constexpr const char* kNoCornersMessage =
    "Either no upper or lower corner pixels in the font file. If this font was made using the newly font tool, "
    "please load the XML file instead. If not, the font may be corrupted.";
constexpr const char* kUnevenCornersMessage =
    "The amount of upper corner pixels and the lower corner pixels is not equal, font file may be corrupted.";
constexpr const char* kMissingTexturesMessage = "Unable to load all textures in the font, aborting";

// Texture slots a description may name: enough for any font, and a bound
// on what a file can make the bank allocate.
constexpr s32 kMaxTextureIndex = 255;

// Names and file names in a description are taken as UTF-8.
std::string narrowed(const char16_t* text)
{
    // Each UTF-16 unit is encoded by itself. U+00E9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and
    // the low six bits are 0x29; U+20AC takes the last branch and becomes 0xE2 0x82 0xAC.
    std::string out;
    for (; text != nullptr && *text != u'\0'; ++text) {
        const char32_t c = *text;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool isSeparator(char16_t c)
{
    return c == u' ' || c == u',' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Four unsigned numbers, each followed by any run of blanks and commas.
// Any other character ends the reading; what is not read stays 0.
core::recti readRectangle(const char16_t* text)
{
    // "10, 20, 18, 36" gives those four numbers, and "5,x" gives 5, 0, 0, 0. A minus sign or a
    // blank at the very start is not a digit, so it leaves all four at 0.
    s32 values[4] = {0, 0, 0, 0};
    const char16_t* p = text != nullptr ? text : u"";
    for (s32& value : values) {
        if (*p < u'0' || *p > u'9') {
            break;
        }
        s64 number = 0;
        for (; *p >= u'0' && *p <= u'9'; ++p) {
            // Clamping at each digit keeps number at 2147483647 or less, so the next
            // multiplication by ten cannot overflow the s64, however long the run of digits is.
            number = std::min<s64>(number * 10 + (*p - u'0'), std::numeric_limits<s32>::max());
        }
        value = static_cast<s32>(number);
        while (isSeparator(*p)) {
            ++p;
        }
    }
    return core::recti(values[0], values[1], values[2], values[3]);
}

// Pixels of either scan width, compared as whole words.
template <class Pixel>
Pixel& pixelAt(video::CImage& image, u32 x, u32 y)
{
    // Rows are stepped by the pitch, which may exceed the width times the pixel size. Nothing
    // checks the range here: the caller keeps x and y inside the image and picks a Pixel as wide
    // as the format's pixels.
    return *reinterpret_cast<Pixel*>(image.getData() + static_cast<size_t>(y) * image.getPitch() +
                                     static_cast<size_t>(x) * sizeof(Pixel));
}

}  // namespace

CGUIFont::CGUIFont(IGUIEnvironment* environment, const char* fileName) : Environment(environment)
{
    if (environment != nullptr) {
        Driver = environment->getVideoDriver();
        SpriteBank = environment->addEmptySpriteBank(fileName);
    }
    Latin1Areas.fill(FallbackGlyph);
}

CGUIFont::~CGUIFont()
{
    // Lets go of the sprite bank before the driver, whatever the order in which the members are
    // declared.
    SpriteBank = nullptr;
    Driver = nullptr;
}

bool CGUIFont::load(const char* fileName)
{
    video::CTextureManager* textures = Driver ? Driver->getTextureManager() : nullptr;
    if (textures == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<video::CImage> image = textures->createImageFromFile(fileName);
    return loadTexture(image.get(), fileName);
}

bool CGUIFont::load(io::IReadFile* file)
{
    video::CTextureManager* textures = Driver ? Driver->getTextureManager() : nullptr;
    if (textures == nullptr || file == nullptr) {
        return false;
    }
    const boost::intrusive_ptr<video::CImage> image = textures->createImageFromFile(file);
    return loadTexture(image.get(), file->getFileName());
}

// Goes through the description once, handling textures and characters as they come and ignoring
// other elements. A texture that fails ends the load at once; what was added before it stays in
// the bank, and the fallback and the line height are not updated.
bool CGUIFont::loadXml(io::IXMLReader* xml)
{
    video::CTextureManager* textures = Driver ? Driver->getTextureManager() : nullptr;
    if (xml == nullptr || !SpriteBank || textures == nullptr) {
        return false;
    }
    while (xml->read()) {
        if (xml->getNodeType() != io::EXN_ELEMENT) {
            continue;
        }
        const std::u16string_view name = xml->getNodeName() != nullptr ? xml->getNodeName() : u"";
        if (name == u"Texture") {
            const std::string fileName = narrowed(xml->getAttributeValue(u"filename"));
            const s32 index = xml->getAttributeValueAsInt(u"index");
            const char16_t* hasAlpha = xml->getAttributeValue(u"hasAlpha");
            if (index < 0 || index > kMaxTextureIndex) {
                os::Printer::log(kMissingTexturesMessage, ELL_ERROR);
                return false;
            }
            const u32 slot = static_cast<u32>(index);
            // Missing slots are filled with null textures, so indices may come in any order. Index
            // 2 on an empty bank adds slots 0 to 2 and then sets slot 2; a later index 0 finds its
            // slot already there.
            while (SpriteBank->getTextureCount() < slot + 1) {
                SpriteBank->addTexture(nullptr);
            }
            // Glyphs are drawn texel for pixel: no mipmaps, no filtering.
            const bool mipmaps = Driver->getOption(video::EDO_MIPMAPS);
            // The option belongs to the driver, not to this texture, so the old value is put back
            // before the failure check below can return.
            Driver->setOption(video::EDO_MIPMAPS, false);
            const boost::intrusive_ptr<video::ITexture> texture = textures->getTexture(fileName.c_str());
            if (texture) {
                texture->setMinFilter(video::ETF_NEAREST);
                texture->setMagFilter(video::ETF_NEAREST);
            }
            SpriteBank->setTexture(slot, texture.get());
            Driver->setOption(video::EDO_MIPMAPS, mipmaps);
            if (!SpriteBank->getTexture(slot)) {
                os::Printer::log(kMissingTexturesMessage, ELL_ERROR);
                return false;
            }
            if (hasAlpha != nullptr && std::u16string_view(hasAlpha) == u"false") {
                textures->makeColorKeyTexture(texture.get(), core::vector2di(0, 0));
            }
        } else if (name == u"c") {
            const char16_t* character = xml->getAttributeValue(u"c");
            const wchar_t c = character != nullptr ? static_cast<wchar_t>(character[0]) : L'\0';
            const core::recti rectangle = readRectangle(xml->getAttributeValue(u"r"));
            // This comes before the area is appended, so the present size is the index the area
            // will get. The rectangle and sprite numbers below are taken in the same way. A
            // character listed twice ends up with its later area.
            mapCharacter(c, static_cast<s32>(GlyphAreas.size()));
            std::vector<core::recti>& rectangles = SpriteBank->getPositions();
            std::vector<SGUISprite>& sprites = SpriteBank->getSprites();
            SGUISprite sprite;
            sprite.Frames.push_back(SGUISpriteFrame{static_cast<u32>(xml->getAttributeValueAsInt(u"i")),
                                                    static_cast<u32>(rectangles.size())});
            rectangles.push_back(rectangle);
            SGlyphArea area;
            area.startOffset = xml->getAttributeValueAsInt(u"u");
            area.endOffset = xml->getAttributeValueAsInt(u"o");
            // A rectangle of 10, 20, 18, 36 gives a width of 8. The two offsets are not part of
            // it; they are added when the text is measured or drawn.
            area.width = rectangle.LowerRightCorner.X - rectangle.UpperLeftCorner.X;
            area.spriteIndex = static_cast<s32>(sprites.size());
            sprites.push_back(sprite);
            GlyphAreas.push_back(area);
        }
    }
    setFallbackToTheSpace();
    setMaxHeight();
    return true;
}

// Finds the glyphs by marker pixels in the image. It numbers them from 0 and points their sprites
// at texture 0, so the bank and GlyphAreas have to be empty on entry.
bool CGUIFont::loadTexture(video::CImage* loaded, const char* name)
{
    if (loaded == nullptr || !SpriteBank || !Driver) {
        return false;
    }
    // The scan writes into the image: a converted copy, or the loaded image.
    boost::intrusive_ptr<video::CImage> image(loaded);
    bool wide = true;
    // Brings the image to a format with alpha, because the scan writes zero to make pixels
    // transparent. The wide flag records whether a pixel takes 32 bits or 16.
    switch (loaded->getPixelFormat()) {
    case video::EPF_R5G6B5:
    case video::EPF_A1R5G5B5:
        image = new video::CImage(video::EPF_R5G5B5A1, *loaded);
        wide = false;
        break;
    case video::EPF_R5G5B5A1:
        wide = false;
        break;
    case video::EPF_R8G8B8:
        image = new video::CImage(video::EPF_A8R8G8B8, *loaded);
        break;
    case video::EPF_A8R8G8B8:
    case video::EPF_B8G8R8A8:
    case video::EPF_R8G8B8A8:
        break;
    default:
        os::Printer::log("CGUIFont::loadTexture : unsupported image type", ELL_ERROR);
        return false;
    }

    std::vector<core::recti>& rectangles = SpriteBank->getPositions();
    std::vector<SGUISprite>& sprites = SpriteBank->getSprites();
    size_t count = 0;
    const auto scan = [&](auto zero) {
        using Pixel = decltype(zero);
        const u32 width = image->getWidth();
        const u32 height = image->getHeight();
        // The key takes the first three pixels of the first row.
        if (width < 3 || height == 0) {
            return;
        }
        if constexpr (sizeof(Pixel) == 2) {
            // Sets the lowest bit, which is alpha in R5G5B5A1, so that the key equals the upper
            // left markers that have their alpha bit set.
            pixelAt<Pixel>(*image, 0, 0) |= 1;
        }
        const Pixel upperLeft = pixelAt<Pixel>(*image, 0, 0);
        const Pixel lowerRight = pixelAt<Pixel>(*image, 1, 0);
        const Pixel background = pixelAt<Pixel>(*image, 2, 0);
        // Left as it was, this key pixel would be taken for a lower right corner and close the
        // first glyph. Pixel 0 is not replaced, so it also serves as the first glyph's upper left
        // corner.
        pixelAt<Pixel>(*image, 1, 0) = background;
        for (u32 y = 0; y < height; ++y) {
            for (u32 x = 0; x < width; ++x) {
                Pixel& pixel = pixelAt<Pixel>(*image, x, y);
                // Corners pair up by scan order, row by row from the left: the nth lower right
                // corner closes the nth upper left one. Until then the rectangle is a single
                // point.
                if (pixel == upperLeft) {
                    pixel = zero;
                    rectangles.emplace_back(static_cast<s32>(x), static_cast<s32>(y), static_cast<s32>(x),
                                            static_cast<s32>(y));
                } else if (pixel == lowerRight) {
                    // A lower right corner with no rectangle left to close breaks the pairing.
                    // Setting count back to 0 makes the whole load fail below.
                    if (count >= rectangles.size()) {
                        count = 0;
                        return;
                    }
                    pixel = zero;
                    core::recti& rectangle = rectangles[count];
                    rectangle.LowerRightCorner = core::vector2di(static_cast<s32>(x), static_cast<s32>(y));
                    SGUISprite sprite;
                    sprite.Frames.push_back(SGUISpriteFrame{0, static_cast<u32>(count)});
                    sprites.push_back(sprite);
                    SGlyphArea area;
                    area.width = rectangle.LowerRightCorner.X - rectangle.UpperLeftCorner.X;
                    area.spriteIndex = static_cast<s32>(count);
                    GlyphAreas.push_back(area);
                    // The first glyph stands for the space, 32, and the rest follow in character
                    // order: glyph 33 becomes 65, the letter A.
                    mapCharacter(static_cast<wchar_t>(count + 32), static_cast<s32>(count));
                    ++count;
                } else if (pixel == background) {
                    pixel = zero;
                }
            }
        }
    };
    if (image->getData() == nullptr) {
        os::Printer::log("Could not lock texture while preparing texture for a font.", ELL_ERROR);
    } else if (wide) {
        scan(u32(0));
    } else {
        scan(u16(0));
    }
    setFallbackToTheSpace();

    bool loaded_ = false;
    if (count == 0 || sprites.empty()) {
        os::Printer::log(kNoCornersMessage, ELL_ERROR);
    } else {
        // Surplus upper left corners are logged but do not fail the load. Their rectangles were
        // never closed and have a height of 0, so they do not affect MaxHeight.
        if (count != rectangles.size()) {
            os::Printer::log(kUnevenCornersMessage, ELL_ERROR);
        }
        const bool mipmaps = Driver->getOption(video::EDO_MIPMAPS);
        Driver->setOption(video::EDO_MIPMAPS, false);
        video::CTextureManager* textures = Driver->getTextureManager();
        const boost::intrusive_ptr<video::ITexture> texture =
            textures != nullptr ? textures->addTexture(name != nullptr ? name : "", image.get()) : nullptr;
        Driver->setOption(video::EDO_MIPMAPS, mipmaps);
        if (texture) {
            texture->setMinFilter(video::ETF_NEAREST);
            texture->setMagFilter(video::ETF_NEAREST);
        }
        SpriteBank->addTexture(texture.get());
        loaded_ = true;
    }
    setMaxHeight();
    return loaded_;
}

void CGUIFont::setMaxHeight()
{
    MaxHeight = 0;
    if (!SpriteBank) {
        return;
    }
    // The tallest rectangle sets the height of a line, whatever glyphs the line holds;
    // getDimension and draw both step by it.
    for (const core::recti& rectangle : SpriteBank->getPositions()) {
        MaxHeight = std::max(MaxHeight, rectangle.LowerRightCorner.Y - rectangle.UpperLeftCorner.Y);
    }
}

s32 CGUIFont::getAreaIndexForChar(wchar_t c) const
{
    // The table already holds the fallback for unmapped characters, so its entry is returned as it
    // is. A negative wchar_t becomes a large u32 and goes to the map instead.
    if (static_cast<u32>(c) < Latin1Areas.size()) {
        return Latin1Areas[static_cast<u32>(c)];
    }
    const auto found = CharacterMap.find(c);
    return found != CharacterMap.end() ? found->second : FallbackGlyph;
}

// Both stores have to agree: getAreaIndexForChar reads the table for low characters, and
// setFallbackToTheSpace rebuilds the table from the map.
void CGUIFont::mapCharacter(wchar_t c, s32 area)
{
    CharacterMap[c] = area;
    if (static_cast<u32>(c) < Latin1Areas.size()) {
        Latin1Areas[static_cast<u32>(c)] = area;
    }
}

void CGUIFont::setFallbackToTheSpace()
{
    const auto space = CharacterMap.find(L' ');
    if (space != CharacterMap.end()) {
        FallbackGlyph = space->second;
    }
    // The fill overwrites mapped entries as well, so the loop copies them back from the map.
    // Without a mapped space, FallbackGlyph keeps its earlier value.
    Latin1Areas.fill(FallbackGlyph);
    // Starts at key 0 because wchar_t may be signed: a negative key sorts first, would read as a
    // huge u32 and would end the loop before any entry was copied.
    for (auto it = CharacterMap.lower_bound(0); it != CharacterMap.end() && static_cast<u32>(it->first) < 256; ++it) {
        Latin1Areas[static_cast<u32>(it->first)] = it->second;
    }
}

// Null means that neither the character nor the fallback leads to a glyph; measuring and drawing
// then skip the character without moving on.
const CGUIFont::SGlyphArea* CGUIFont::areaOf(wchar_t c) const
{
    const s32 index = getAreaIndexForChar(c);
    return index >= 0 && static_cast<size_t>(index) < GlyphAreas.size() ? &GlyphAreas[static_cast<size_t>(index)]
                                                                        : nullptr;
}

boost::intrusive_ptr<IGUISpriteBank> CGUIFont::getSpriteBank() const
{
    return SpriteBank;
}

u32 CGUIFont::getSpriteIndexForChar(const wchar_t* c) const
{
    const SGlyphArea* area = c != nullptr ? areaOf(*c) : nullptr;
    return area != nullptr ? static_cast<u32>(area->spriteIndex) : std::numeric_limits<u32>::max();
}

// The width is that of the widest line, and each line adds one MaxHeight. With a MaxHeight of 16,
// "a\r\nb" is 32 high, as the pair counts as one break. Empty or null text still counts as one
// line, 0 wide and 16 high.
core::dimension2di CGUIFont::getDimension(const wchar_t* text) const
{
    core::dimension2di size(0, 0);
    s32 line = 0;
    for (const wchar_t* c = text; c != nullptr && *c != L'\0'; ++c) {
        if (*c == L'\r' || *c == L'\n') {
            if (c[0] == L'\r' && c[1] == L'\n') {
                ++c;
            }
            size.Height += MaxHeight;
            size.Width = std::max(size.Width, line);
            line = 0;
            continue;
        }
        if (const SGlyphArea* area = areaOf(*c)) {
            line += area->startOffset + area->width + area->endOffset + KerningWidth;
        }
    }
    size.Height += MaxHeight;
    size.Width = std::max(size.Width, line);
    return size;
}

void CGUIFont::draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter, bool vcenter,
                    const core::recti* clip)
{
    if (!Driver || !SpriteBank || text == nullptr) {
        return;
    }
    core::vector2di pen = position.UpperLeftCorner;
    if (hcenter || vcenter || clip != nullptr) {
        const core::dimension2di size = getDimension(text);
        if (hcenter) {
            // Centres the text as one block: 40 wide in a rectangle 100 wide moves the pen 30 to
            // the right. Wider text gets a negative shift and sticks out on both sides. Lines are
            // not centred one by one, since each returns to lineStart.
            pen.X += (position.getWidth() - size.Width) >> 1;
        }
        if (vcenter) {
            pen.Y += (position.getHeight() - size.Height) >> 1;
        }
        if (clip != nullptr) {
            const s32 left = std::max(pen.X, clip->UpperLeftCorner.X);
            const s32 top = std::max(pen.Y, clip->UpperLeftCorner.Y);
            const s32 right = std::min(pen.X + size.Width, clip->LowerRightCorner.X);
            const s32 bottom = std::min(pen.Y + size.Height, clip->LowerRightCorner.Y);
            // The box of the text and the clip rectangle share no area, so no glyph is sent to the
            // sprite bank.
            if (left >= right || top >= bottom) {
                return;
            }
        }
    }
    const s32 lineStart = pen.X;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        if (*c == L'\r' || *c == L'\n') {
            if (c[0] == L'\r' && c[1] == L'\n') {
                ++c;
            }
            pen.Y += MaxHeight;
            pen.X = lineStart;
        }
        // A line break draws its own glyph (normally the blank of the space)
        // at the start of the new line.
        const SGlyphArea* area = areaOf(*c);
        if (area == nullptr) {
            continue;
        }
        pen.X += area->startOffset;
        SpriteBank->draw2DSprite(static_cast<u32>(area->spriteIndex), pen, clip, color, 0, 0, true, false);
        pen.X += area->width + area->endOffset + KerningWidth;
    }
}

s32 CGUIFont::getCharacterFromPos(const wchar_t* text, s32 pixelX) const
{
    s32 x = 0;
    for (s32 i = 0; text != nullptr && text[i] != L'\0'; ++i) {
        if (const SGlyphArea* area = areaOf(text[i])) {
            x += area->width + area->endOffset + area->startOffset;
        }
        // The first character whose end reaches pixelX is the answer. With characters 8 wide,
        // pixel 10 gives index 1, since 8 falls short and 16 does not. The -1 below means that the
        // text ends before that pixel.
        if (x >= pixelX) {
            return i;
        }
    }
    return -1;
}

// Adds the end offset of thisLetter and the start offset of previousLetter to KerningWidth.
// previousLetter counts only when thisLetter is given, and a letter without an area adds nothing.
s32 CGUIFont::getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const
{
    s32 kerning = KerningWidth;
    if (thisLetter != nullptr) {
        if (const SGlyphArea* area = areaOf(*thisLetter)) {
            kerning += area->endOffset;
        }
        if (previousLetter != nullptr) {
            if (const SGlyphArea* area = areaOf(*previousLetter)) {
                kerning += area->startOffset;
            }
        }
    }
    return kerning;
}

}  // namespace tessel::gui
