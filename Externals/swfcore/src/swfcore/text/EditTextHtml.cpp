// HTML text: a tolerant walk over a small subset of tags that changes the
// style of the runs the layout appends. Closing tags are never matched to
// opening ones: each pops one style unless only the base style is left.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/StyleSheet.h"
#include "swfcore/text/TextHtml.h"

namespace swfcore {

namespace {

// Tag texts are parsed from a buffer of this size; a longer tag is treated
// as an unknown one.
constexpr size_t kTagBufferSize = 512;

// Gives a style a font of its own to change. Styles share their font by reference, so setting bold
// or a name on the current one would also alter the outer styles and the field itself. Returns an
// empty reference when allocation fails, which callers must check.
StrongRef<Font> derived_font(Player* player, const Font* from)
{
    void* memory = swf_new(sizeof(Font));
    if (memory == nullptr) {
        return StrongRef<Font>();
    }
    StrongRef<Font> font(new (memory) Font(player, -1));
    if (from != nullptr) {
        font->copyAttributes(*from);
    }
    return font;
}

// The top byte is ignored and the result is fully opaque.
RGBA color_of(uint32_t value)
{
    return RGBA{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 255};
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // A character that is not a hex digit counts as zero rather than failing the whole colour.
    return 0;
}

// The pointer refers into the map, so it must not be used after the map changes; null means the
// name is absent.
const String* find_value(const TextAttributeMap& map, const char* name)
{
    const int32_t at = map.find(String(name));
    return at >= 0 ? &map.entryAt(at).value : nullptr;
}

}  // namespace

// Reads digits from the right and never looks at the first character, which is taken to be '#'.
// "#FF8000" gives 0xFFFF8000. The alpha bits are set from the start, and the shift limit stops the
// loop after eight digits.
uint32_t parse_hex_color(const char* text)
{
    uint32_t value = 0xFF000000u;
    const int32_t length = int32_t(std::strlen(text));
    int shift = 0;
    for (int32_t i = length - 1; i >= 1 && shift < 32; --i, shift += 4) {
        value |= uint32_t(hex_digit(text[i])) << shift;
    }
    return value;
}

// Splits a tag's inner text into a map, with the tag's own name under "name". From font
// color="#FF0000" size='12' come name font, color #FF0000 and size 12. Returns false for a closing
// tag or a value without its quotes; pairs read before that point stay in the map.
bool parse_tag_attributes(TextAttributeMap& attributes, const char* tag)
{
    if (tag[0] == '/') {
        return false;
    }
    // A space is looked for before a slash, so a slash inside an attribute, as in src="a/b.png",
    // does not cut the name, while "br/" still gives "br".
    const char* nameEnd = std::strchr(tag, ' ');
    if (nameEnd == nullptr) {
        nameEnd = std::strchr(tag, '/');
    }
    if (nameEnd == nullptr) {
        nameEnd = tag + std::strlen(tag);
    }
    attributes.set(String("name"), String(tag, int32_t(nameEnd - tag)));
    const char* at = tag;
    for (const char* equals = std::strchr(at, '='); equals != nullptr; equals = std::strchr(at, '=')) {
        const char* nameStart = equals;
        while (nameStart > tag && nameStart[-1] != ' ') {
            --nameStart;
        }
        // Without a space before it the name runs from the tag's start.
        if (nameStart == tag) {
            nameStart = equals;
            for (const char* p = equals; p > tag; --p) {
                if (p[-1] == ' ') {
                    nameStart = p;
                    break;
                }
            }
        }
        const char* dq = std::strchr(equals, '"');
        const char* sq = std::strchr(equals, '\'');
        // Takes whichever quote comes first and then looks for the same one to close, so a value
        // in double quotes may hold an apostrophe.
        const char* open = dq == nullptr ? sq : sq == nullptr ? dq : (dq < sq ? dq : sq);
        if (open == nullptr) {
            return false;
        }
        const char* close = std::strchr(open + 1, *open);
        if (close == nullptr) {
            return false;
        }
        attributes.set(String(nameStart, int32_t(equals - nameStart)), String(open + 1, int32_t(close - open - 1)));
        // Continuing after the closing quote keeps an '=' inside a value, such as "a?b=c", from
        // being read as another attribute.
        at = close + 1;
    }
    return true;
}

// Changes only the properties that are named; unknown names are skipped, and unknown values of
// vertical-align and float leave the style as it was. Font properties each derive a new font
// first, so the rule does not reach styles that share the old one.
void apply_css_declarations(Player* player, TextStyle& style, const TextAttributeMap& declarations)
{
    for (const auto& entry : declarations) {
        const String& name = entry.key;
        const String& value = entry.value;
        if (name.equals("font-family")) {
            style.font = derived_font(player, style.font.get());
            if (style.font) {
                style.font->setName(value);
            }
        } else if (name.equals("color")) {
            style.color = color_of(parse_hex_color(value.c_str()));
        } else if (name.equals("font-size")) {
            // atoi stops at the first character that is not a digit, so "14px" gives 14; the
            // padding values are read the same way.
            style.size = std::atoi(value.c_str());
        } else if (name.equals("font-style")) {
            style.font = derived_font(player, style.font.get());
            if (style.font) {
                style.font->setItalic(value.equals("italic"));
            }
        } else if (name.equals("font-weight")) {
            style.font = derived_font(player, style.font.get());
            if (style.font) {
                style.font->setBold(value.equals("bold"));
            }
        } else if (name.equals("text-decoration")) {
            style.underline = value.equals("underline");
        } else if (name.equals("vertical-align")) {
            if (value.equals("middle")) {
                style.verticalAlignment = 3;
            } else if (value.equals("bottom")) {
                style.verticalAlignment = 2;
            } else if (value.equals("top")) {
                style.verticalAlignment = 1;
            }
        } else if (name.equals("padding-left")) {
            style.paddingLeft = float(std::atoi(value.c_str()));
        } else if (name.equals("padding-right")) {
            style.paddingRight = float(std::atoi(value.c_str()));
        } else if (name.equals("padding-top")) {
            style.paddingTop = float(std::atoi(value.c_str()));
        } else if (name.equals("padding-bottom")) {
            style.paddingBottom = float(std::atoi(value.c_str()));
        } else if (name.equals("float")) {
            if (value.equals("left")) {
                style.floatSide = 1;
            } else if (value.equals("right")) {
                style.floatSide = 2;
            }
        } else if (name.equals("direction")) {
            style.leftToRight = !value.equals("rtl");
        }
    }
}

// Walks the source once, adding each stretch of text with the style on top of the stack. In "Hi
// <b>you</b>" the run "Hi " uses the base style, the tag pushes a bold copy, "you" uses that copy
// and the closing tag drops it.
void EditTextCharacter::parseHtml()
{
    if (mHtmlText.length() == 0) {
        return;
    }
    Array<TextStyle> stack;
    // The bottom of the stack is the field's own font, size and colour. It is never popped, so
    // stack.back() is valid throughout.
    TextStyle base;
    base.font = font;
    base.size = int32_t(textHeight);
    base.color = textColor;
    stack.push_back(base);
    int32_t paragraphs = 0;
    const char* html = mHtmlText.c_str();
    const int32_t length = mHtmlText.length();
    int32_t i = 0;
    while (i < length) {
        if (html[i] != '<') {
            const char* next = std::strchr(html + i, '<');
            const int32_t end = next != nullptr ? int32_t(next - html) : length;
            addTextRun(String(html + i, end - i), stack.back(), true);
            if (next == nullptr) {
                break;
            }
            i = end;
            continue;
        }
        const char* close = std::strchr(html + i, '>');
        // A '<' that is not closed ends the walk, and what follows it adds no run.
        if (close == nullptr || i + 1 >= length) {
            break;
        }
        const int32_t tagLength = int32_t(close - (html + i + 1));
        if (html[i + 1] == '/') {
            if (stack.size() > 1) {
                stack.resize(stack.size() - 1);
            }
        } else if (size_t(tagLength) < kTagBufferSize) {
            const String tag(html + i + 1, tagLength);
            handleTag(tag.c_str(), stack, paragraphs);
        }
        // Moves past the '>' whether or not the tag was used, so the loop advances on unknown and
        // overlong tags as well.
        i = int32_t(close - html) + 1;
    }
}

// Works on a copy of the current style. The p, span, font, b, i and u tags push it for their
// content, to be dropped by a closing tag; img and br have no content and push nothing. A class
// rule is applied before the tag's own attributes, so those win.
void EditTextCharacter::handleTag(const char* tag, Array<TextStyle>& stack, int32_t& paragraphs)
{
    TextAttributeMap attributes;
    parse_tag_attributes(attributes, tag);
    TextStyle style = stack.back();
    const String* className = find_value(attributes, "class");
    bool classApplied = false;
    if (className != nullptr && styleSheet) {
        if (const TextAttributeMap* rule = styleSheet->findRule(*className)) {
            apply_css_declarations(getPlayer(), style, *rule);
        }
        // With a style sheet on the field, a class attribute takes precedence and dir is not
        // looked at.
        classApplied = true;
    }
    if (!classApplied) {
        if (const String* dir = find_value(attributes, "dir")) {
            style.leftToRight = !dir->equals("rtl");
        }
    }
    const String* nameValue = find_value(attributes, "name");
    const String name = nameValue != nullptr ? *nameValue : String();
    if (name.equals("p") || name.equals("span")) {
        if (name.equals("p")) {
            // The break goes in front of the second and later paragraphs, so "<p>a</p><p>b</p>"
            // gives two lines and no empty one at the end.
            if (paragraphs > 0) {
                addTextRun(String("\n"), style, true);
            }
            ++paragraphs;
        }
        stack.push_back(style);
    } else if (name.equals("font")) {
        if (const String* face = find_value(attributes, "face")) {
            style.font = derived_font(getPlayer(), style.font.get());
            if (style.font) {
                style.font->setName(*face);
            }
        }
        const String* color = find_value(attributes, "color");
        if (color != nullptr && color->length() > 0) {
            const char* c = color->c_str();
            // Without '#' the colour is a decimal number: "255" becomes 0xFF0000FF, which is blue.
            style.color = color_of(c[0] == '#' ? parse_hex_color(c) : 0xFF000000u + uint32_t(std::atoi(c)));
        }
        if (const String* sizeValue = find_value(attributes, "size")) {
            std::string text = sizeValue->c_str();
            // Relative sizes start from the enclosing style. With 20 there, "50%" gives 10, "+4"
            // gives 24 and "-4" gives 16. A plain number replaces the size only if it is at least
            // 1, so "0" or a word changes nothing.
            const int32_t top = stack.back().size;
            if (text.find('%') != std::string::npos) {
                text.pop_back();
                style.size = std::atoi(text.c_str()) * top / 100;
            } else if (!text.empty() && text[0] == '+') {
                style.size = top + std::atoi(text.c_str() + 1);
            } else if (!text.empty() && text[0] == '-') {
                style.size = top - std::atoi(text.c_str() + 1);
            } else if (std::atoi(text.c_str()) >= 1) {
                style.size = std::atoi(text.c_str());
            }
        }
        stack.push_back(style);
    } else if (name.equals("b") || name.equals("i")) {
        style.font = derived_font(getPlayer(), style.font.get());
        if (style.font) {
            if (name.equals("b")) {
                style.font->setBold(true);
            } else {
                style.font->setItalic(true);
            }
        }
        stack.push_back(style);
    } else if (name.equals("u")) {
        style.underline = true;
        stack.push_back(style);
    } else if (name.equals("img")) {
        const String* source = find_value(attributes, "src");
        const String* width = find_value(attributes, "width");
        const String* height = find_value(attributes, "height");
        if (const String* css = find_value(attributes, "style")) {
            TextAttributeMap declarations;
            // The inline style has no braces of its own, so they are added to give the CSS parser
            // a complete block.
            std::string wrapped = "{";
            wrapped += css->c_str();
            wrapped += "}";
            parse_css_declarations(declarations, wrapped.c_str());
            apply_css_declarations(getPlayer(), style, declarations);
        }
        // Read after the inline style, so align overrides a float set there.
        if (const String* align = find_value(attributes, "align")) {
            if (align->equals("left")) {
                style.floatSide = 1;
            } else if (align->equals("right")) {
                style.floatSide = 2;
            }
        }
        // A missing width or height is passed as 0, which addImage replaces with the picture's own
        // size.
        addImage(source != nullptr ? source->c_str() : "", width != nullptr ? std::atoi(width->c_str()) : 0,
                 height != nullptr ? std::atoi(height->c_str()) : 0, style);
    } else if (name.equals("br")) {
        addTextRun(String("\n"), stack.back(), true);
    }
}

// The host's texture by the source joined to the working directory, else
// by the source alone, wrapped in a bitmap of the render handler; null when
// neither loads. The size is the texture's as the handler describes it.
StrongRef<BitmapInfo> EditTextCharacter::loadImageTexture(const char* source, int32_t& width, int32_t& height)
{
    HostInterface* host = get_host_interface();
    RenderHandler* handler = get_render_handler();
    if (host == nullptr || handler == nullptr) {
        return StrongRef<BitmapInfo>();
    }
    tessel::video::ITexture* texture = nullptr;
    Player* player = getPlayer();
    if (player != nullptr && player->getWorkingDirectory().length() > 0) {
        std::string joined = player->getWorkingDirectory().c_str();
        // The two parts are joined as they are, so the working directory has to end with its
        // separator.
        joined += source;
        host->loadTexture(texture, joined.c_str(), 0);
    }
    if (texture == nullptr) {
        host->loadTexture(texture, source, 0);
    }
    if (texture == nullptr) {
        return StrongRef<BitmapInfo>();
    }
    const BitmapDescription description = handler->describeTexture(texture);
    StrongRef<BitmapInfo> bitmap(handler->createBitmapInfo(description));
    // The texture is released only after it has been described and the bitmap created from that
    // description. Width and height are written only on this successful path.
    host->releaseTexture(texture);
    width = description.width;
    height = description.height;
    return bitmap;
}

// Turns a picture into a record with a single glyph, so that the layout can treat it like text. An
// exported bitmap is tried first, then a texture from the host; an empty source or a picture that
// is not found adds nothing.
void EditTextCharacter::addImage(const char* source, int32_t width, int32_t height, const TextStyle& style)
{
    if (source[0] == 0) {
        return;
    }
    Player* player = getPlayer();
    StrongRef<BitmapInfo> bitmap;
    int32_t ownWidth = 0;
    int32_t ownHeight = 0;
    // A bitmap the movie exports under that name needs no file: its
    // dictionary already holds the picture.
    MovieDefinition* movie = getOwningDefinition();
    CharacterDef* exported = movie != nullptr ? movie->getExportedResource(source) : nullptr;
    if (exported != nullptr && exported->is(BitmapCharacterDef::kBitmapCharacterDefId)) {
        bitmap = static_cast<BitmapCharacterDef*>(exported)->getBitmapInfo();
        if (bitmap) {
            ownWidth = bitmap->getWidth();
            ownHeight = bitmap->getHeight();
        }
    } else {
        bitmap = loadImageTexture(source, ownWidth, ownHeight);
    }
    if (!bitmap) {
        return;
    }
    // Each side is filled in separately and proportions are not kept: a 64 by 32 picture with only
    // width 32 given becomes 32 by 32.
    if (width < 1) {
        width = ownWidth;
    }
    if (height < 1) {
        height = ownHeight;
    }
    TextGlyph glyph;
    glyph.kind = TextGlyph::kInlineImage;
    // Padding widens the space the picture takes but not the picture. At 20 by 10 with padding 2
    // on each side, the advance is 24, the image spans 2 to 22 across and -12 to -2 vertically,
    // and the record is 14 high.
    glyph.advance = float(width) + style.paddingLeft + style.paddingRight;
    glyph.image = bitmap;
    glyph.imageRect[0] = style.paddingLeft;
    glyph.imageRect[1] = style.paddingLeft + float(width);
    glyph.imageRect[2] = -style.paddingBottom - float(height);
    glyph.imageRect[3] = -style.paddingBottom;
    glyph.size = 1024;
    glyph.glyphIndex = -1;
    glyph.code = 65535;
    LibraryContext* context = get_library_context(player);
    // The scale falls back to 1 when there is no library context or glyph provider.
    const float scale =
        context != nullptr && context->getGlyphProvider() != nullptr ? context->getGlyphProvider()->getScale() : 1.0f;
    TextRecord record;
    record.fontId = -1;
    record.color = RGBA{255, 255, 255, 255};
    record.y = float(height) + style.paddingTop + style.paddingBottom;
    record.height = 1024.0f * scale;
    record.extent = leading + record.y;
    record.hasX = true;
    record.hasY = true;
    record.needsFont = false;
    record.verticalAlignment = style.verticalAlignment;
    record.glyphs.push_back(glyph);
    // A floating picture is placed at its side with its size cut to whole units; any other joins
    // the records of the current word.
    if (style.floatSide != 0) {
        placeFloat(record, float(int32_t(glyph.advance)), float(int32_t(record.y)), style.floatSide);
    } else {
        mWordRecords.push_back(record);
    }
    // The picture counts as one space in the plain text, whether it floats or not.
    mText.append(" ");
}

}  // namespace swfcore
