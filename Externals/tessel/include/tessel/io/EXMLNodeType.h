#pragma once

namespace tessel::io {

// What the XML reader's current node is.
enum EXMLNodeType {
    // Before the first successful read, and after a parse error.
    EXN_NONE = 0,
    // An opening tag, also a self-closing one.
    EXN_ELEMENT = 1,
    // A closing tag, or the end reported after a self-closing element.
    EXN_ELEMENT_END = 2,
    EXN_TEXT = 3,
    EXN_COMMENT = 4,
    EXN_CDATA = 5,
    // A construct that begins with "<?", such as the XML declaration.
    EXN_UNKNOWN = 6,
};

}  // namespace tessel::io
