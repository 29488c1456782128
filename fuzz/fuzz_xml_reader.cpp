// Hostile bytes through the XML reader in both widths: every node, every
// attribute by index and by name, and the number conversions.
#include <cstddef>
#include <cstdint>
#include <limits>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/os/Printer.h"

namespace {

using namespace tessel;

// Touches every character of a returned string, so that a pointer past the
// text shows up under the address sanitizer.
template <class CharT>
size_t walk(const CharT* text)
{
    size_t sum = 0;
    for (; text && *text; ++text) {
        sum += static_cast<size_t>(*text);
    }
    return sum;
}

template <class Reader>
size_t readAll(Reader& reader)
{
    size_t sum = 0;
    while (reader.read()) {
        sum += static_cast<size_t>(reader.getNodeType()) + walk(reader.getNodeName()) + walk(reader.getNodeData());
        sum += reader.isEmptyElement() ? 1 : 0;
        const s32 count = reader.getAttributeCount();
        for (s32 i = -1; i <= count; ++i) {
            const auto* name = reader.getAttributeName(i);
            sum += walk(name) + walk(reader.getAttributeValue(i));
            sum += walk(reader.getAttributeValue(name)) + walk(reader.getAttributeValueSafe(name));
            sum += static_cast<size_t>(reader.getAttributeValueAsInt(i));
            const float value = reader.getAttributeValueAsFloat(name);
            sum += value == value ? 1 : 0;
        }
    }
    return sum + (reader.hasError() ? 1 : 0) + static_cast<size_t>(reader.getSourceFormat());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<s32>::max())) {
        return 0;
    }
    // Parse errors are expected here; nothing is installed to show them.
    os::Printer::setLogger(nullptr);
    auto file = io::createMemoryReadFile(data, static_cast<s32>(size), "fuzz.xml", false);
    volatile size_t sink = 0;
    if (auto reader = io::createXMLReader(file)) {
        sink = sink + readAll(*reader);
    }
    file->seek(0);
    if (auto reader = io::createXMLReaderUTF8(file)) {
        sink = sink + readAll(*reader);
    }
    return 0;
}
