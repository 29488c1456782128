// Image file bytes from the fuzzer through every image loader: the whole
// image, the header, and the levels streamed into a CPU-side texture. Any
// input gives an image and a texture of the sizes the header reports, or a
// failure with a message.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"

namespace {

using namespace tessel;
using namespace tessel::video;

// Textures larger than this are not worth filling for the fuzzer.
constexpr s32 MAX_TEXTURE_SIDE = 1024;

// Messages are expected; printing them would only slow the run down.
class QuietLogger : public ILogger {
public:
    ELogLevel getLogLevel() const override { return ELL_NONE; }
    void setLogLevel(ELogLevel) override {}
    void log(const char*, const char*, ELogLevel) override {}
    void log(const char*, ELogLevel) override {}
    void logf(ELogLevel, const char*, va_list) override {}
};

void fuzzLoader(IImageLoader& loader, const uint8_t* data, size_t size)
{
    boost::intrusive_ptr<io::IReadFile> file(new io::CMemoryReadFile(data, static_cast<s32>(size), "fuzz.img", false));
    loader.isALoadableFileFormat(file.get());
    file->seek(0);
    loader.loadImage(file.get());
    STextureDesc desc;
    file->seek(0);
    if (!loader.loadHeader(file.get(), desc) || desc.width <= 0 || desc.height <= 0 || desc.width > MAX_TEXTURE_SIDE ||
        desc.height > MAX_TEXTURE_SIDE || desc.type != ETT_2D) {
        return;
    }
    boost::intrusive_ptr<ITexture> texture = createNullTexture("fuzz", nullptr, desc);
    file->seek(0);
    loader.loadData(file.get(), desc, texture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLogger logger;
    static const bool ready = [] {
        zkfuzz::ContinueOnAssertions();
        os::Printer::setLogger(&logger);
        return true;
    }();
    (void)ready;
    static IImageLoader* const loaders[] = {createPVRImageLoader(), createDDSImageLoader(),  createKTXImageLoader(),
                                            createBMPImageLoader(), createJPEGImageLoader(), createTGAImageLoader(),
                                            createPNGImageLoader()};
    for (IImageLoader* loader : loaders) {
        fuzzLoader(*loader, data, size);
    }
    return 0;
}
