#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/io/ETextFormat.h"
#include "tessel/io/EXMLNodeType.h"

namespace tessel::io {

// A forward-only pull parser over one XML text, in characters of type
// `CharT` (char16_t for IXMLReader, char for IXMLReaderUTF8). The caller asks
// for one node at a time and inspects its type, name, text and attributes.
// Every returned pointer stays valid until the next read or readNextElement,
// or the release of the reader. A reader is used by one thread at a time.
template <class CharT>
class IXMLReaderBase : public IReferenceCounted {
public:
    using char_type = CharT;

    // Advances to the next node. False at the end of the text, for a reader
    // without text, and after a parse error (see hasError).
    virtual bool read() = 0;
    // Reads until an element node is current; false when the text ends
    // first. Always advances at least once.
    virtual bool readNextElement() = 0;

    virtual EXMLNodeType getNodeType() const = 0;

    // Attributes of the current element, in document order. Duplicates are
    // kept; lookups by name (exact, case-sensitive) find the first.
    virtual s32 getAttributeCount() const = 0;
    // Null when `index` is outside 0..count-1.
    virtual const CharT* getAttributeName(s32 index) const = 0;
    // Null when there is no such attribute (or `name` is null).
    virtual const CharT* getAttributeValue(const CharT* name) const = 0;
    virtual const CharT* getAttributeValue(s32 index) const = 0;
    // The empty string instead of null.
    virtual const CharT* getAttributeValueSafe(const CharT* name) const = 0;
    // The float value truncated toward zero (saturated at the limits of s32;
    // NaN gives 0).
    virtual s32 getAttributeValueAsInt(s32 index) const = 0;
    virtual s32 getAttributeValueAsInt(const CharT* name) const = 0;
    // The value parsed as strtod does in the "C" locale, rounded to float;
    // each character keeps its low 8 bits first. 0 for an absent attribute or
    // a value that holds no number.
    virtual f32 getAttributeValueAsFloat(s32 index) const = 0;
    virtual f32 getAttributeValueAsFloat(const CharT* name) const = 0;

    // The element name of element and element-end nodes, the text of text,
    // comment and CDATA nodes (entities replaced in text).
    virtual const CharT* getNodeName() const = 0;
    // The same string as getNodeName.
    virtual const CharT* getNodeData() const = 0;
    // True for a self-closing element; its end is reported by the next read.
    virtual bool isEmptyElement() const = 0;

    // Encoding of the file, from its byte-order mark.
    virtual ETextFormat getSourceFormat() const = 0;
    // Encoding of the strings handed out: ETF_UTF16_LE or ETF_UTF8.
    virtual ETextFormat getParserFormat() const = 0;

    // True once the text could not be loaded or a malformed construct ended
    // the document. The fault has been logged as an error; read returns false
    // from then on.
    virtual bool hasError() const = 0;
};

}  // namespace tessel::io
