// Hostile geometry blocks: the fuzzer's bytes become the mesh data of a
// geometry in a file our writer makes (its vertex data and the index data of
// up to eight groups as nested blocks where the bytes put them), then a
// Collada mesh is built from it twice, so that both the first-instance path
// and the path over a complete block read the mutated fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace {

namespace lay = tessel::collada::res::layout;

uint32_t fuzzMeshWord(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t value = 0;
    if (at + 4 <= bytes.size()) {
        std::memcpy(&value, bytes.data() + at, 4);
    }
    return value;
}

// The file: one geometry whose block holds `block`, with nested blocks for
// the vertex data and for the index data of each group record that lies in
// the bytes.
std::vector<uint8_t> fuzzMeshFile(std::vector<uint8_t> block)
{
    block.resize(std::max<size_t>((block.size() + 3) & ~size_t{3}, lay::MeshHeaderSize), 0);
    bdae::Writer::TailBlock tail;
    tail.data = block;
    const std::vector<uint8_t> vertices(48, 0x3F);
    const std::vector<uint8_t> indices = {0, 0, 1, 0, 2, 0, 3, 0};
    tail.nested.push_back({lay::MeshInnerBlock, {vertices, {}, false, {}}});
    const uint32_t groups = std::min<uint32_t>(fuzzMeshWord(block, lay::MeshParts), 8);
    const int64_t first = int64_t{lay::MeshParts + 4} + static_cast<int32_t>(fuzzMeshWord(block, lay::MeshParts + 4));
    for (uint32_t g = 0; g < groups; ++g) {
        const int64_t at = first + int64_t{g} * lay::MeshPartSize + lay::MeshPartBlock;
        if (at >= lay::MeshHeaderSize && at % 4 == 0 && at + lay::BlockSize <= static_cast<int64_t>(block.size())) {
            tail.nested.push_back({static_cast<uint32_t>(at), {indices, {}, false, {}}});
        }
    }
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const uint32_t record = writer.allocateArray(bdae::Writer::Root + lay::RootGeometries, 1, lay::GeometrySize);
    const uint32_t blockRecord = writer.allocate(lay::BlockSize);
    writer.putString(record, "fuzz");
    writer.putSelfRelative(record + 12, blockRecord);
    writer.putTailBlock(blockRecord, tail);
    return writer.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    static const std::string folder = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "fuzz_collada_mesh";
        std::filesystem::create_directories(path);
        return path.string();
    }();
    static zkf::Fs fs;
    static zkf::FileStreamManager streams;
    static bool ready = [] {
        fs.SetDataDir(folder.c_str());
        return true;
    }();
    (void)ready;
    static boost::intrusive_ptr<tessel::io::CFileSystem> files(new tessel::io::CFileSystem(&fs));
    static boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager(
        new tessel::collada::CColladaResFileManager(files.get()));
    static boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);

    const std::vector<uint8_t> file = fuzzMeshFile(std::vector<uint8_t>(data, data + size));
    std::ofstream(folder + "/mesh.bdae", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    {
        // Every other input is read ahead, as a preload does.
        const tessel::u32 flags = size % 2 != 0 ? tessel::collada::CColladaResFileManager::LOAD_MESH_BLOCKS : 0;
        tessel::collada::CColladaDatabase db(manager->load("mesh.bdae", flags), nullptr);
        if (db.getResFile()) {
            const tessel::u8* geometry =
                db.getArrayElement(db.getResFile()->getRoot() + lay::RootGeometries, lay::GeometrySize, 0);
            tessel::collada::CColladaFactory& factory = tessel::collada::CColladaFactory::getDefault();
            boost::intrusive_ptr<tessel::scene::IMesh> first = factory.createMesh(db, driver.get(), geometry);
            boost::intrusive_ptr<tessel::scene::IMesh> second = factory.createMesh(db, driver.get(), geometry);
        }
    }
    manager->unload("mesh.bdae", true);
    return 0;
}
