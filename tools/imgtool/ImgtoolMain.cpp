// imgtool topng IN OUT.png
// imgtool convert IN OUT [--format N] [--parameter P]
// imgtool info IN
// Reads IN through the engine's image loaders, chosen as the texture manager
// chooses them (content first, then the name). topng writes the image as
// 8-bit RGBA through the PNG writer; convert writes it through the writer of
// OUT's name, first converted to pixel format N when given, with the writer's
// parameter P (the quality of JPEG files); info prints the size, the format
// and the level count. The loaders' and writers' messages go to standard
// error; the exit status is 0 on success, 1 on failure, 2 on a usage error.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CStreamReadFile.h"
#include "tessel/io/CWriteFile.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace {

using tessel::u32;
using tessel::video::CImage;

// Every engine message on standard error, one a line.
class StderrLogger : public tessel::ILogger {
public:
    tessel::ELogLevel getLogLevel() const override { return m_level; }
    void setLogLevel(tessel::ELogLevel level) override { m_level = level; }
    void log(const char* text, const char* hint, tessel::ELogLevel) override
    {
        std::fprintf(stderr, "%s: %s\n", text, hint);
    }
    void log(const char* text, tessel::ELogLevel) override { std::fprintf(stderr, "%s\n", text); }
    void logf(tessel::ELogLevel, const char* format, va_list args) override
    {
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }

private:
    tessel::ELogLevel m_level = tessel::ELL_INFORMATION;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: imgtool topng IN OUT.png\n"
                 "       imgtool convert IN OUT [--format N] [--parameter P]\n"
                 "       imgtool info IN\n");
    return 2;
}

// A whole unsigned number, or false.
bool ParseNumber(const char* text, u32& value)
{
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || parsed > 0xFFFFFFFFul) {
        return false;
    }
    value = static_cast<u32>(parsed);
    return true;
}

boost::intrusive_ptr<CImage> Load(tessel::video::CTextureManager& manager, const char* path)
{
    boost::intrusive_ptr<tessel::io::IReadFile> file = tessel::io::createReadFile(path);
    if (!file) {
        std::fprintf(stderr, "imgtool: cannot open %s\n", path);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> image = manager.createImageFromFile(file.get());
    if (!image || !image->getData()) {
        std::fprintf(stderr, "imgtool: no loader decodes %s\n", path);
        return nullptr;
    }
    return image;
}

bool Write(tessel::video::CTextureManager& manager, const char* path, const boost::intrusive_ptr<CImage>& image,
           u32 parameter)
{
    tessel::video::IImageWriter* writer = nullptr;
    for (u32 i = 0; i < manager.getImageWriterCount() && !writer; ++i) {
        if (manager.getImageWriter(i)->isAWriteableFileExtension(path)) {
            writer = manager.getImageWriter(i);
        }
    }
    if (!writer) {
        std::fprintf(stderr, "imgtool: no writer for %s\n", path);
        return false;
    }
    boost::intrusive_ptr<tessel::io::IWriteFile> file = tessel::io::createWriteFile(path, false, false);
    if (!file) {
        std::fprintf(stderr, "imgtool: cannot create %s\n", path);
        return false;
    }
    if (!writer->writeImage(file.get(), image, parameter)) {
        std::fprintf(stderr, "imgtool: writing %s failed\n", path);
        return false;
    }
    return true;
}

// A copy of `image` in `format`; null (with a message) when refused.
boost::intrusive_ptr<CImage> Converted(const boost::intrusive_ptr<CImage>& image, u32 format)
{
    if (image->getPixelFormat() == format) {
        return image;
    }
    boost::intrusive_ptr<CImage> converted(new CImage(format, *image));
    if (!converted->getData()) {
        std::fprintf(stderr, "imgtool: cannot convert %s to %s\n",
                     tessel::video::getPixelFormatName(image->getPixelFormat()),
                     tessel::video::getPixelFormatName(format));
        return nullptr;
    }
    return converted;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    const std::string command = argv[1];
    StderrLogger logger;
    tessel::os::Printer::setLogger(&logger);
    tessel::video::CTextureManager manager;
    tessel::video::addImageFormats(manager);

    int status = 1;
    if (command == "info" && argc == 3) {
        if (boost::intrusive_ptr<CImage> image = Load(manager, argv[2])) {
            std::printf("%ux%u %s levels %u\n", image->getWidth(), image->getHeight(),
                        tessel::video::getPixelFormatName(image->getPixelFormat()), image->getMipLevelCount() + 1);
            status = 0;
        }
    } else if (command == "topng" && argc == 4) {
        boost::intrusive_ptr<CImage> image = Load(manager, argv[2]);
        if (image) {
            image = Converted(image, tessel::video::EPF_R8G8B8A8);
        }
        status = image && Write(manager, argv[3], image, 0) ? 0 : 1;
    } else if (command == "convert" && argc >= 4) {
        u32 format = tessel::video::EPF_UNKNOWN;
        u32 parameter = 0;
        for (int i = 4; i < argc; i += 2) {
            const bool known = std::strcmp(argv[i], "--format") == 0 || std::strcmp(argv[i], "--parameter") == 0;
            u32& value = std::strcmp(argv[i], "--format") == 0 ? format : parameter;
            if (!known || i + 1 >= argc || !ParseNumber(argv[i + 1], value)) {
                tessel::os::Printer::setLogger(nullptr);
                return Usage();
            }
        }
        boost::intrusive_ptr<CImage> image = Load(manager, argv[2]);
        if (image && format != tessel::video::EPF_UNKNOWN) {
            image = Converted(image, format);
        }
        status = image && Write(manager, argv[3], image, parameter) ? 0 : 1;
    } else {
        status = Usage();
    }
    tessel::os::Printer::setLogger(nullptr);
    return status;
}
