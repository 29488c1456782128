// Hostile bytes as a scene file: read into a scene manager of its own (deep
// nesting, unknown types and elements, broken attribute blocks), then the
// tree it made written back out.
#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/scene/CSceneManager.h"

namespace {

using namespace tessel;

// Counts what it is given and keeps nothing.
class DiscardWriteFile : public io::IWriteFile {
public:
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    if (!core::CSharedStringHeap::exists()) {
        core::CSharedStringHeap::create();
    }
    boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(nullptr, nullptr));
    auto file = io::createMemoryReadFile(data, static_cast<s32>(size), "fuzz.irr", false);
    manager->loadScene(file.get());
    boost::intrusive_ptr<io::IWriteFile> sink(new DiscardWriteFile);
    manager->saveScene(sink.get());
    return 0;
}
