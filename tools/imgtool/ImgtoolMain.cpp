// imgtool topng IN OUT.png
// imgtool convert IN OUT [--format N] [--parameter P]
// imgtool info IN
// imgtool lod-templates FOLDER
// Reads IN through the engine's image loaders, chosen as the texture manager
// chooses them (content first, then the name). topng writes the image as
// 8-bit RGBA through the PNG writer; convert writes it through the writer of
// OUT's name, first converted to pixel format N when given, with the writer's
// parameter P (the quality of JPEG files); info prints the size, the format
// and the level count. lod-templates writes the engine tools' mip-level
// pictures, FOLDER/media/DirivarUveruz/LodTemplates/lod_<n>_32x32.tga for n =
// 0 to 12: each a solid colour of its own with n drawn in black digits in
// the middle, clear of an 8-pixel border. The loaders' and writers' messages go to standard
// error; the exit status is 0 on success, 1 on failure, 2 on a usage error.
#include <sys/stat.h>
#include <cerrno>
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
                 "       imgtool info IN\n"
                 "       imgtool lod-templates FOLDER\n");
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

// The mip-level pictures: one background colour per level, all different.
constexpr u32 kLodTemplateCount = 13;
constexpr u32 kLodTemplateSide = 32;
constexpr unsigned char kLodColours[kLodTemplateCount][3] = {
    {255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},   {255, 0, 255},   {0, 255, 255},   {255, 128, 0},
    {128, 0, 255}, {128, 255, 128}, {255, 128, 192}, {128, 192, 255}, {192, 192, 192}, {255, 255, 255},
};
// Digits 0 to 9 on a 3 x 5 grid, one row of three bits (left is bit 2) a byte.
constexpr unsigned char kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "imgtool: cannot create %s\n", part.c_str());
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// Picture n: its colour, then its decimal digits at twice the grid's size,
// centred.
boost::intrusive_ptr<CImage> LodTemplate(u32 n)
{
    boost::intrusive_ptr<CImage> image(
        new CImage(tessel::video::EPF_R8G8B8A8, tessel::core::dimension2du(kLodTemplateSide, kLodTemplateSide)));
    const unsigned char* colour = kLodColours[n];
    const std::string digits = std::to_string(n);
    constexpr u32 kScale = 2;
    constexpr u32 kGap = 2;
    const u32 width = static_cast<u32>(digits.size()) * (3 * kScale + kGap) - kGap;
    const u32 left = (kLodTemplateSide - width) / 2;
    const u32 top = (kLodTemplateSide - 5 * kScale) / 2;
    for (u32 y = 0; y < kLodTemplateSide; ++y) {
        for (u32 x = 0; x < kLodTemplateSide; ++x) {
            bool ink = false;
            if (y >= top && y < top + 5 * kScale && x >= left && x < left + width) {
                const u32 column = (x - left) / (3 * kScale + kGap);
                const u32 within = (x - left) % (3 * kScale + kGap);
                const u32 row = (y - top) / kScale;
                const unsigned char bits = kDigitRows[digits[column] - '0'][row];
                ink = within < 3 * kScale && ((bits >> (2 - within / kScale)) & 1) != 0;
            }
            unsigned char* pixel = image->getData() + y * image->getPitch() + x * 4;
            pixel[0] = ink ? 0 : colour[0];
            pixel[1] = ink ? 0 : colour[1];
            pixel[2] = ink ? 0 : colour[2];
            pixel[3] = 255;
        }
    }
    return image;
}

int WriteLodTemplates(tessel::video::CTextureManager& manager, const std::string& folder)
{
    const std::string target = folder + "/media/DirivarUveruz/LodTemplates";
    if (!MakeFolders(target)) {
        return 1;
    }
    for (u32 n = 0; n < kLodTemplateCount; ++n) {
        const std::string path = target + "/lod_" + std::to_string(n) + "_32x32.tga";
        if (!Write(manager, path.c_str(), LodTemplate(n), 0)) {
            return 1;
        }
    }
    return 0;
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
    } else if (command == "lod-templates" && argc == 3) {
        status = WriteLodTemplates(manager, argv[2]);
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
