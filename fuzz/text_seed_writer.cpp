// Writes the seeds of fuzz_font_read (DefineFont, DefineFont2 and DefineFont3
// bodies of DejaVu glyphs, after their ids) and fuzz_fnt_read (".fnt" files
// of a few DejaVu glyphs, read into memory and kept open) into two folders.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FntWriter.h"
#include "FontWriter.h"

namespace {

void write(const std::string& path, uint8_t first, const std::vector<uint8_t>& body, size_t skip)
{
    std::ofstream out(path, std::ios::binary);
    out.put(char(first));
    out.write(reinterpret_cast<const char*>(body.data()) + skip, std::streamsize(body.size() - skip));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: text_seed_writer <ttf> <font seeds> <fnt seeds>\n");
        return 2;
    }
    std::string error;
    const swfwrite::FontData font = swfwrite::load_font(argv[1], "Seed", {'a', 'g', 'W', '.'}, 1024, error);
    swfwrite::FontData wide = swfwrite::load_font(argv[1], "Seed", {'a', 'g'}, 20480, error);
    wide.wideOffsets = true;
    if (!error.empty()) {
        std::fprintf(stderr, "text_seed_writer: %s\n", error.c_str());
        return 1;
    }
    const std::string fonts = argv[2];
    write(fonts + "/define_font", 0, swfwrite::encode_define_font(1, font), 2);
    write(fonts + "/define_font2", 1, swfwrite::encode_define_font2(48, 1, font), 2);
    write(fonts + "/define_font3", 2, swfwrite::encode_define_font2(75, 1, wide), 2);
    swfwrite::TextDescription text;
    text.records.push_back(swfwrite::text_line(font, u"ag", 400, 20, 300, {1, 2, 3, 4}));
    text.records.back().fontId = 1;
    write(fonts + "/define_text", 4, swfwrite::encode_text(33, 2, text), 2);
    const fntbuild::FntFont fnt = fntbuild::rasterise_fnt(argv[1], 10, 32, 40, {255, 255, 255, 255}, 1, error);
    if (!error.empty()) {
        std::fprintf(stderr, "text_seed_writer: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = fntbuild::encode_fnt(fnt);
    write(std::string(argv[3]) + "/in_memory", 0, bytes, 0);
    write(std::string(argv[3]) + "/kept_open", 1, bytes, 0);
    return 0;
}
