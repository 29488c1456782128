#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/ICallback.h"
#include "tessel/io/IXMLReader.h"

namespace tessel::io {

class IAttributes;

// Fills a container from the attribute XML form that CXMLAttributesWriter
// writes: one element per attribute, named after its type, with "name" and
// "value", and nested "group" elements. Reads up to the end of the outer
// element (or of the text) and leaves the XML reader just past it, so that
// the caller can go on parsing. Used for one read.
class CXMLAttributesReader : public core::ICallback<bool, IAttributes*> {
public:
    // With `checkElement` the reader must already stand on the outer element.
    // `elementName` is not copied and must outlive the object; null means
    // "attributes".
    CXMLAttributesReader(boost::intrusive_ptr<IXMLReader> reader, bool checkElement,
                         const wchar_t* elementName = nullptr);

    // Clears the container first. False when the reader does not stand on the
    // outer element although it should, and when the XML cannot be parsed
    // (the container then holds what was read before the fault).
    bool read(IAttributes* attributes);
    bool operator()(IAttributes* attributes) override { return read(attributes); }

private:
    void readAttribute(IAttributes* attributes, s32& openGroups);

    boost::intrusive_ptr<IXMLReader> m_reader;
    bool m_checkElement;
    const wchar_t* m_elementName;
};

}  // namespace tessel::io
