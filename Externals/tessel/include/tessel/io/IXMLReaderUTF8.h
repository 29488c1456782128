#pragma once

#include "tessel/io/IXMLReaderBase.h"

namespace tessel::io {

// The XML reader in 8-bit characters. Sources in UTF-16 or UTF-32 are
// narrowed to one byte per character; characters above 0xFF become "?".
class IXMLReaderUTF8 : public IXMLReaderBase<char> {};

}  // namespace tessel::io
