#include "tessel/io/IXMLReader.h"

#include <utility>

#include "CXMLFileReadCallback.h"
#include "CXMLReaderImpl.h"
#include "tessel/io/IReadFile.h"

namespace tessel::io {

boost::intrusive_ptr<IXMLReader> createXMLReader(boost::intrusive_ptr<IReadFile> file)
{
    if (!file) {
        return nullptr;
    }
    // The reader deletes the callback, and with it the file reference, once
    // the text is loaded.
    return new CXMLReaderImpl<char16_t, IXMLReader>(new CXMLFileReadCallback(std::move(file)), true);
}

boost::intrusive_ptr<IXMLReaderUTF8> createXMLReaderUTF8(boost::intrusive_ptr<IReadFile> file)
{
    if (!file) {
        return nullptr;
    }
    return new CXMLReaderImpl<char, IXMLReaderUTF8>(new CXMLFileReadCallback(std::move(file)), true);
}

}  // namespace tessel::io
