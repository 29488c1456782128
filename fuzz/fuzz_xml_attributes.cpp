// Hostile bytes through the XML reader into the attribute reader, both with
// and without the outer-element check, and the result written back out.
#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/IXMLReader.h"

namespace {

using namespace tessel;

// Counts what it is given and keeps nothing.
class DiscardWriteFile : public io::IWriteFile {
public:
    // Reports the whole size as taken, so the XML writer sees no short write and runs to the end
    // of the attributes.
    s32 write(const void* /*buffer*/, u32 sizeToWrite) override
    {
        m_size += sizeToWrite;
        return static_cast<s32>(sizeToWrite);
    }
    bool seek(s32, bool) override { return false; }
    s32 getPos() const override { return static_cast<s32>(m_size); }
    const char* getFileName() const override { return "discard"; }
    const char* getFullPath() const override { return "discard"; }

private:
    u64 m_size = 0;
};

void readAndWrite(const uint8_t* data, size_t size, bool checkElement)
{
    // Each call opens its own file over the bytes, so both passes parse from the start. The cast
    // to s32 relies on the size limit in LLVMFuzzerTestOneInput.
    auto file = io::createMemoryReadFile(data, static_cast<s32>(size), "fuzz.xml", false);
    auto xml = io::createXMLReader(file);
    if (!xml) {
        return;
    }
    // The attributes reader is built on a reader already moved on to an element here; without the
    // check it gets one on which nothing has been read.
    if (checkElement) {
        xml->readNextElement();
    }
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
    io::CXMLAttributesReader reader(xml, checkElement);
    reader.read(attributes.get());

    boost::intrusive_ptr<io::IWriteFile> sink(new DiscardWriteFile);
    io::CXMLAttributesWriter writer(new io::CXMLWriter(sink), true);
    writer.write(attributes.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The limit is 1,048,576 bytes, far inside s32. Larger input is skipped, not cut short.
    if (size > (1u << 20)) {
        return 0;
    }
    readAndWrite(data, size, false);
    readAndWrite(data, size, true);
    return 0;
}
