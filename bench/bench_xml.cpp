// The attribute XML form at the size of a large scene file (~10 MB as
// UTF-16): parsing it with our XML reader and attribute reader, and writing it
// with our writer, beside tinyxml2 parsing and printing the same document.
// tinyxml2 reads UTF-8 only, so it is given the same text as UTF-8 (every
// character is ASCII, half the bytes); bytes per second count each side's own
// input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tinyxml2.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CXMLAttributesReader.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/IXMLReader.h"

namespace bench_xml {

namespace {

using namespace tessel;

constexpr int kGroups = 900;
constexpr int kAttributesPerGroup = 100;

// Keeps every byte in memory; its capacity survives clear(), so that repeated
// writes measure the writer rather than the vector's growth.
class VectorWriteFile : public io::IWriteFile {
public:
    s32 write(const void* buffer, u32 sizeToWrite) override
    {
        const auto* bytes = static_cast<const u8*>(buffer);
        data.insert(data.end(), bytes, bytes + sizeToWrite);
        return static_cast<s32>(sizeToWrite);
    }
    bool seek(s32, bool) override { return false; }
    s32 getPos() const override { return static_cast<s32>(data.size()); }
    const char* getFileName() const override { return "bench.xml"; }
    const char* getFullPath() const override { return "bench.xml"; }

    std::vector<u8> data;
};

boost::intrusive_ptr<io::CAttributes> makeContainer()
{
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
    char name[64];
    for (int group = 0; group < kGroups; ++group) {
        std::snprintf(name, sizeof name, "Node%d", group);
        attributes->beginGroup(name);
        for (int i = 0; i < kAttributesPerGroup; ++i) {
            std::snprintf(name, sizeof name, "Attribute%d", i);
            switch (i % 5) {
            case 0:
                attributes->addInt(name, group * i);
                break;
            case 1:
                attributes->addFloat(name, static_cast<f32>(i) * 0.37f);
                break;
            case 2:
                attributes->addStringW(name, L"a value with <markup> & \"quotes\"");
                break;
            case 3:
                attributes->addVector3d(name, core::vector3df(1.5f, static_cast<f32>(i), -2.25f));
                break;
            default:
                attributes->addColor(name, video::SColor(255, 10, 20, static_cast<u32>(i)));
                break;
            }
        }
        attributes->endGroup();
    }
    return attributes;
}

struct Documents {
    std::vector<u8> utf16;
    std::string utf8;
};

const Documents& documents()
{
    static const Documents sDocuments = [] {
        Documents result;
        boost::intrusive_ptr<VectorWriteFile> file(new VectorWriteFile);
        io::CXMLAttributesWriter writer(new io::CXMLWriter(file), true);
        writer.write(makeContainer().get());
        result.utf16 = file->data;
        // Skip the byte-order mark; every unit is ASCII.
        for (std::size_t i = 2; i + 1 < result.utf16.size(); i += 2) {
            result.utf8.push_back(static_cast<char>(result.utf16[i]));
        }
        return result;
    }();
    return sDocuments;
}

void BM_ReadAttributesOurs(benchmark::State& state)
{
    const std::vector<u8>& bytes = documents().utf16;
    for (auto _ : state) {
        boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
        auto file = io::createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "bench.xml", false);
        io::CXMLAttributesReader reader(io::createXMLReader(file), false);
        benchmark::DoNotOptimize(reader.read(attributes.get()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(bytes.size()));
}
BENCHMARK(BM_ReadAttributesOurs)->Unit(benchmark::kMillisecond);

// Our XML reader alone, every node and attribute visited, without the
// container: the part that compares directly with a parser.
void BM_ReadNodesOurs(benchmark::State& state)
{
    const std::vector<u8>& bytes = documents().utf16;
    for (auto _ : state) {
        auto file = io::createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "bench.xml", false);
        auto xml = io::createXMLReader(file);
        std::size_t visited = 0;
        while (xml->read()) {
            for (s32 i = 0; i < xml->getAttributeCount(); ++i) {
                visited += xml->getAttributeValue(i)[0];
            }
        }
        benchmark::DoNotOptimize(visited);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(bytes.size()));
}
BENCHMARK(BM_ReadNodesOurs)->Unit(benchmark::kMillisecond);

void visit(const tinyxml2::XMLElement* element, std::size_t& visited)
{
    for (; element; element = element->NextSiblingElement()) {
        for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
             attribute = attribute->Next()) {
            visited += static_cast<unsigned char>(attribute->Value()[0]);
        }
        visit(element->FirstChildElement(), visited);
    }
}

// Parsing into tinyxml2's tree and visiting every attribute value.
void BM_ReadTinyxml2(benchmark::State& state)
{
    const std::string& text = documents().utf8;
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        document.Parse(text.data(), text.size());
        std::size_t visited = 0;
        visit(document.RootElement(), visited);
        benchmark::DoNotOptimize(visited);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(text.size()));
}
BENCHMARK(BM_ReadTinyxml2)->Unit(benchmark::kMillisecond);

void BM_WriteAttributesOurs(benchmark::State& state)
{
    auto attributes = makeContainer();
    boost::intrusive_ptr<VectorWriteFile> file(new VectorWriteFile);
    file->data.reserve(documents().utf16.size());
    for (auto _ : state) {
        file->data.clear();
        io::CXMLAttributesWriter writer(new io::CXMLWriter(file), true);
        benchmark::DoNotOptimize(writer.write(attributes.get()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(file->data.size()));
}
BENCHMARK(BM_WriteAttributesOurs)->Unit(benchmark::kMillisecond);

// tinyxml2's printer over the parsed document: the same elements and
// attributes, printed as UTF-8 into the printer's own buffer.
void BM_WriteTinyxml2(benchmark::State& state)
{
    const std::string& text = documents().utf8;
    tinyxml2::XMLDocument document;
    document.Parse(text.data(), text.size());
    std::size_t size = 0;
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);
        size = static_cast<std::size_t>(printer.CStrSize());
        benchmark::DoNotOptimize(printer.CStr());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(size));
}
BENCHMARK(BM_WriteTinyxml2)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_xml
