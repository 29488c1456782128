// Hostile bytes loaded as a GUI file into an environment on the null
// driver, then the tree written back out and the environment cleared.
#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/os/ELogLevel.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CScreenRenderTarget.h"

namespace {

using namespace tessel;

// Counts what it is given and keeps nothing.
class GUIDiscardWriteFile : public io::IWriteFile {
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
    static boost::intrusive_ptr<video::IVideoDriver> driver = [] {
        boost::intrusive_ptr<video::IVideoDriver> made(new video::CNullDriver(nullptr));
        made->pushRenderTarget(new video::CScreenRenderTarget(made.get(), core::dimension2di(640, 480)));
        return made;
    }();
    boost::intrusive_ptr<gui::CGUIEnvironment> environment(new gui::CGUIEnvironment(nullptr, driver.get(), nullptr));
    auto file = io::createMemoryReadFile(data, static_cast<s32>(size), "fuzz.xml", false);
    environment->loadGUI(file.get());
    boost::intrusive_ptr<io::IWriteFile> sink(new GUIDiscardWriteFile);
    environment->saveGUI(sink.get());
    environment->clear();
    return 0;
}
