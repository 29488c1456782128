/*
 * Writes and reads the small part of XML that tweakables need. XmlWriter appends to one text and
 * keeps a stack of open elements, so every StartElement needs its EndElement before GetText gives
 * a full document. XmlParser makes one pass over the text and reports tags to its handler; text
 * between tags is skipped.
 */
#include "zkf/debugger/TweakableXml.h"

#include <cstring>

namespace zkf::debugger {

XmlWriter::XmlWriter() : mText("<?xml version=\"1.0\"?>\n") {}

void XmlWriter::StartElement(const std::string& name)
{
    StartElement(name, Attributes());
}

// The start tag stays unfinished, as in <int name="a" with a blank behind it, until it is known
// whether children follow. EndElement then ends it with "/>", or a first child ends it with ">".
void XmlWriter::StartElement(const std::string& name, const Attributes& attributes)
{
    if (!mOpen.empty() && !mOpen.back().hasChildren) {
        // The parent's start tag was left open for attributes; a child
        // closes it.
        mText += ">\n";
        mOpen.back().hasChildren = true;
    }
    mOpen.push_back(Open{false, name});
    mText += '<';
    mText += name;
    // The blank also marks the end of the name for ParseTag.
    mText += ' ';
    for (const auto& [attribute, value] : attributes) {
        mText += attribute;
        mText += "=\"";
        mText += value;
        mText += "\" ";
    }
}

void XmlWriter::EndElement()
{
    if (mOpen.empty())
        return;
    if (mOpen.back().hasChildren) {
        mText += "</";
        mText += mOpen.back().name;
        mText += ">\n";
    } else {
        mText += "/>\n";
    }
    mOpen.pop_back();
}

void XmlParser::Parse(const std::string& text)
{
    Parse(text.data(), text.size());
}

void XmlParser::Parse(const char* text, size_t length)
{
    size_t pos = 0;
    while (pos < length) {
        if (text[pos] != '<') {
            const void* next = std::memchr(text + pos, '<', length - pos);
            if (next == nullptr)
                return;
            pos = size_t(static_cast<const char*>(next) - text);
        }
        const void* closeAt = std::memchr(text + pos, '>', length - pos);
        // A tag without its ">" ends the parse; the tags before it have already been reported.
        if (closeAt == nullptr || pos + 1 >= length)
            return;
        const size_t close = size_t(static_cast<const char*>(closeAt) - text);
        if (text[pos + 1] == '/') {
            // "</>" has the name up to the ">" that follows the slash.
            const size_t start = pos + 2 <= close ? pos + 2 : close;
            if (mHandler)
                mHandler->OnEndElement(std::string(text + start, close - start));
        } else if (text[pos + 1] != '?') {
            XmlHandler::Attributes attributes;
            ParseTag(std::string(text + pos + 1, close - pos - 1), attributes);
            if (mHandler && attributes.count(XmlHandler::kIdKey) != 0)
                mHandler->OnStartElement(attributes);
        }
        pos = close + 1;
    }
}

// For the tag text int name="speed" the element name "int" goes under kIdKey. The "=" is at 8 and
// the blank before it at 3, so the attribute name is read from 4 up to 8.
void XmlParser::ParseTag(const std::string& tag, XmlHandler::Attributes& attributes)
{
    size_t nameEnd = tag.find(' ');
    if (nameEnd == std::string::npos)
        nameEnd = tag.find('/');
    if (nameEnd == std::string::npos)
        nameEnd = tag.size();
    attributes[XmlHandler::kIdKey] = tag.substr(0, nameEnd);

    size_t equals = tag.find('=');
    while (equals != std::string::npos) {
        // The name starts after the nearest space before the "=", or at the
        // start of the tag text when there is none.
        const size_t space = equals == 0 ? std::string::npos : tag.rfind(' ', equals - 1);
        const size_t nameStart = space == std::string::npos ? 0 : space + 1;
        const size_t open = tag.find_first_of("\"'", equals + 1);
        if (open == std::string::npos)
            return;
        // The value ends at the same kind of quote that opened it, so the other kind may occur
        // inside.
        const size_t close = tag.find(tag[open], open + 1);
        if (close == std::string::npos)
            return;
        attributes[tag.substr(nameStart, equals - nameStart)] = tag.substr(open + 1, close - open - 1);
        // Searching on after the closing quote keeps an "=" inside a value from being taken for a
        // new attribute.
        equals = tag.find('=', close + 1);
    }
}

}  // namespace zkf::debugger
