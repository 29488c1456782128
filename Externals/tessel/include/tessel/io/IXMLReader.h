#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IXMLReaderBase.h"
#include "tessel/io/IXMLReaderUTF8.h"

namespace tessel::io {

class IReadFile;

// The XML reader in 16-bit characters (UTF-16, little-endian in memory).
// Sources in ASCII or UTF-8 give one character per byte, without decoding;
// UTF-32 sources are converted to UTF-16.
class IXMLReader : public IXMLReaderBase<char16_t> {};

// Readers over the whole of `file`, read at once; null when `file` is null.
// The reader keeps no reference to the file. A file that cannot be read, or
// an empty one, gives a reader whose first read returns false.
boost::intrusive_ptr<IXMLReader> createXMLReader(boost::intrusive_ptr<IReadFile> file);
boost::intrusive_ptr<IXMLReaderUTF8> createXMLReaderUTF8(boost::intrusive_ptr<IReadFile> file);

}  // namespace tessel::io
