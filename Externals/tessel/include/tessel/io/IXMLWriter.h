#pragma once

#include <string>
#include <vector>

#include "tessel/IReferenceCounted.h"

namespace tessel::io {

// Writes XML as UTF-16 little-endian text, one node at a time, indenting each
// opening and closing tag by one tab per open element. Attribute values,
// texts and comments are escaped; element and attribute names are written as
// they are. A null name, text or comment makes that one call do nothing.
class IXMLWriter : public IReferenceCounted {
public:
    // The byte-order mark, the XML declaration and a line break.
    virtual void writeXMLHeader() = 0;

    // An opening tag (self-closing when `empty`) with the pairs of `names` and
    // `values`, up to the length of the shorter list.
    virtual void writeElement(const wchar_t* name, bool empty, const std::vector<std::wstring>& names,
                              const std::vector<std::wstring>& values) = 0;

    // The same with up to five pairs; a pair with a null name or value is left
    // out.
    virtual void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                              const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                              const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                              const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                              const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                              const wchar_t* attr5Value = nullptr) = 0;

    // "<!--" text "-->", on the current line.
    virtual void writeComment(const wchar_t* comment) = 0;

    // "</" name ">"; not indented when it directly follows text, so that an
    // element with text content stays on one line.
    virtual void writeClosingTag(const wchar_t* name) = 0;

    virtual void writeText(const wchar_t* text) = 0;

    // Carriage return and line feed.
    virtual void writeLineBreak() = 0;
};

}  // namespace tessel::io
