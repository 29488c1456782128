#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zkf::debugger {

// The tweakables' own small XML: elements with attributes, nested, no text
// content, no escaping, no entities. Small enough to read and write on any
// thread without the engine's XML classes or the file system.

// Builds a document in a string. A leaf element comes out as
// `<name a="v" />`; an element with children opens with a line ending in
// " >" and closes with `</name>`. No indentation.
class XmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    XmlWriter();

    void StartElement(const std::string& name);
    // Attributes are written in the given order, their values unchanged.
    void StartElement(const std::string& name, const Attributes& attributes);
    // Closes the innermost open element; nothing when none is open.
    void EndElement();

    // The document so far; complete after the last EndElement.
    const std::string& GetText() const { return mText; }

private:
    struct Open {
        bool hasChildren;
        std::string name;
    };

    std::string mText;
    std::vector<Open> mOpen;
};

// Receives what XmlParser finds, in document order.
class XmlHandler {
public:
    // The attributes of a start tag, with the element's own name under this
    // key, which no attribute can have.
    static constexpr const char* kIdKey = "<id>";
    using Attributes = std::map<std::string, std::string>;

    virtual ~XmlHandler() = default;
    virtual void OnStartElement(const Attributes& attributes) = 0;
    virtual void OnEndElement(const std::string& /*name*/) {}
};

// Walks a document and reports each start tag and each closing tag. A
// self-closing tag is a start tag only. Malformed input ends the walk (or
// the attributes of one tag) quietly and never reads outside the text.
class XmlParser {
public:
    explicit XmlParser(XmlHandler* handler) : mHandler(handler) {}

    void Parse(const std::string& text);
    void Parse(const char* text, size_t length);

    // One tag's text between "<" and ">": its name under kIdKey, then its
    // attributes.
    static void ParseTag(const std::string& tag, XmlHandler::Attributes& attributes);

private:
    XmlHandler* mHandler;
};

}  // namespace zkf::debugger
