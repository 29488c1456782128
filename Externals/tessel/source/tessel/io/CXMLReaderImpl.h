#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/io/ETextFormat.h"
#include "tessel/io/EXMLNodeType.h"
#include "tessel/io/IXMLReadCallback.h"

namespace tessel::io {

// The XML reader of both widths. `CharT` is the character type of the text
// and of every string handed out; `Interface` is IXMLReader or
// IXMLReaderUTF8.
//
// The constructor reads the whole source, detects its encoding from a
// byte-order mark and converts it to `CharT`; parsing then walks that buffer.
// The text always ends in a zero character and no scan passes a zero: a zero
// before the end of the text, or a construct still open at the end, is a
// parse error, logged, after which read returns false.
template <class CharT, class Interface>
class CXMLReaderImpl : public Interface {
public:
    // Loads the text from `callback` (none gives a reader without text) and
    // deletes the callback afterwards when `deleteCallback` is set.
    CXMLReaderImpl(IXMLReadCallback* callback, bool deleteCallback);
    ~CXMLReaderImpl() override;

    CXMLReaderImpl(const CXMLReaderImpl&) = delete;
    CXMLReaderImpl& operator=(const CXMLReaderImpl&) = delete;

    bool read() override;
    bool readNextElement() override;
    EXMLNodeType getNodeType() const override { return m_nodeType; }

    s32 getAttributeCount() const override { return m_attributeCount; }
    const CharT* getAttributeName(s32 index) const override;
    const CharT* getAttributeValue(const CharT* name) const override;
    const CharT* getAttributeValue(s32 index) const override;
    const CharT* getAttributeValueSafe(const CharT* name) const override;
    s32 getAttributeValueAsInt(s32 index) const override;
    s32 getAttributeValueAsInt(const CharT* name) const override;
    f32 getAttributeValueAsFloat(s32 index) const override;
    f32 getAttributeValueAsFloat(const CharT* name) const override;

    const CharT* getNodeName() const override { return m_nodeName.c_str(); }
    const CharT* getNodeData() const override { return m_nodeName.c_str(); }
    bool isEmptyElement() const override { return m_isEmptyElement; }

    ETextFormat getSourceFormat() const override { return m_sourceFormat; }
    ETextFormat getParserFormat() const override;
    bool hasError() const override { return m_hasError; }

private:
    using String = std::basic_string<CharT>;

    struct SAttribute {
        String name;
        String value;
    };

    void load(IXMLReadCallback& callback);
    bool convert(unsigned char* bytes, size_t byteCount);
    void loadError(const char* message);

    bool parseNext();
    bool parseClosingTag();
    bool parseDefinition();
    bool parseCData();
    bool parseComment();
    bool parseElement();
    // Logs `message` for the construct that begins at `construct`, whose
    // scan stopped at `stop`, names a zero inside the text as such, and ends
    // the document.
    bool parseError(const char* message, const CharT* construct, const CharT* stop);

    void replaceEntities(const CharT* begin, const CharT* end, String& out) const;
    SAttribute& appendAttribute();
    const SAttribute* findAttribute(const CharT* name) const;
    f32 toFloat(const CharT* value) const;

    // Whole allocation: either the raw file, when it needs no conversion,
    // or the converted text.
    std::unique_ptr<CharT[]> m_buffer;
    const CharT* m_text = nullptr;
    // One past the last character of the text: always a zero character.
    const CharT* m_textEnd = nullptr;
    const CharT* m_cursor = nullptr;

    EXMLNodeType m_nodeType = EXN_NONE;
    ETextFormat m_sourceFormat = ETF_ASCII;
    String m_nodeName;
    bool m_isEmptyElement = false;
    bool m_hasError = false;

    // Entries past m_attributeCount keep their storage for the next element.
    std::vector<SAttribute> m_attributes;
    s32 m_attributeCount = 0;

    std::string m_sourceName;
};

}  // namespace tessel::io
