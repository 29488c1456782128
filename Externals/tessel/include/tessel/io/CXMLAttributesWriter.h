#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/ICallback.h"
#include "tessel/io/IXMLWriter.h"

namespace tessel::io {

class IAttributes;

// Writes the current group of a container, its attributes and then its child
// groups, as one XML element (named "attributes" unless another name is
// given) with one empty element per attribute, named after the attribute's
// type, and one "group" element per named group. Names and values are
// escaped, so every name and value reads back unchanged. Used for one write.
class CXMLAttributesWriter : public core::ICallback<bool, IAttributes*> {
public:
    // `elementName` is not copied and must outlive the object; null means
    // "attributes".
    CXMLAttributesWriter(boost::intrusive_ptr<IXMLWriter> writer, bool writeXMLHeader,
                         const wchar_t* elementName = nullptr);

    // False only without a writer or a container. The container's cursor is
    // back where it was when this returns.
    bool write(IAttributes* attributes);
    bool operator()(IAttributes* attributes) override { return write(attributes); }

private:
    void writeGroup(IAttributes* attributes);

    boost::intrusive_ptr<IXMLWriter> m_writer;
    bool m_writeXMLHeader;
    const wchar_t* m_elementName;
    // The current attribute's name and value, kept so that their storage
    // serves every attribute of the write.
    std::wstring m_name;
    std::wstring m_value;
};

}  // namespace tessel::io
