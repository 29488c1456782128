// Resource bytes from the fuzzer, loaded as a binary Collada resource through
// the resource file manager and built into a scene with the default factory
// and the null driver: nodes and every instance kind, billboards, lights,
// cameras, force fields, animation packages, morph and skin controllers.
// The scene then sits in a scene manager for one frame of animation and
// drawing, and is dropped with the file.
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/CSharedStringHeap.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace {

using namespace tessel;

// Formats every message, as a real logger would, and keeps none.
class DiscardLogger : public ILogger {
public:
    ELogLevel getLogLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}
    void logf(ELogLevel, const char* format, va_list args) override
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
    }
};

// The folder the input is written to, the file system over it and the
// managers, made once for the whole run.
struct Setup {
    Setup()
    {
        char pattern[] = "/tmp/fuzz-collada-scene-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        folder = pattern;
        if (!core::CSharedStringHeap::exists()) {
            core::CSharedStringHeap::create();
        }
        os::Printer::setLogger(&logger);
        fs.SetDataDir(folder.c_str());
        fileSystem = new io::CFileSystem(&fs);
        resources = new collada::CColladaResFileManager(fileSystem.get());
        driver = video::createNullDriver(nullptr);
    }

    std::string folder;
    DiscardLogger logger;
    zkf::Fs fs;
    zkf::FileStreamManager streams;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> resources;
    boost::intrusive_ptr<video::IVideoDriver> driver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Packages (zip archives) have fuzz targets of their own, and one of an
    // old version would be handed to the external converter.
    if (size > (1u << 20) || (size >= 2 && data[0] == 'P' && data[1] == 'K')) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    static Setup* setup = new Setup;
    const std::string path = setup->folder + "/scene.bdae";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        return 0;
    }
    {
        const boost::intrusive_ptr<collada::CRootSceneNode> root = collada::CColladaDatabase::constructScene(
            "scene.bdae", setup->driver.get(), collada::CColladaDatabase::SCENE_DEFAULT_FLAGS, nullptr);
        if (root) {
            boost::intrusive_ptr<scene::CSceneManager> manager(new scene::CSceneManager(setup->driver.get(), nullptr));
            manager->getRootSceneNode()->addChild(root.get());
            manager->update(16.0f);
            manager->drawAll();
            manager->update(500.0f);
            root->remove();
        }
    }
    setup->resources->unload("scene.bdae", true);
    return 0;
}
