// Writes the seeds of fuzz_font_read (DefineFont, DefineFont2 and DefineFont3
// bodies of DejaVu glyphs, after their ids) and fuzz_fnt_read (".fnt" files
// of a few DejaVu glyphs, read into memory and kept open) into two folders,
// and, given a third folder, the DefineEditText bodies of fuzz_edit_text
// (after their ids, behind a settings byte).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EditTextWriter.h"
#include "FntWriter.h"
#include "FontWriter.h"

namespace {

// Loads glyphs from one font file, encodes them as font, text and .fnt data, and stores each
// result behind a first byte that tells the seeds of a folder apart. main runs the groups in turn
// and checks the shared error string before it encodes what was loaded, so a reported failure ends
// the run with 1 and no seeds from that data. write puts down the first byte and then the body
// from skip on: 2 drops a 16-bit id, 0 keeps everything, and skip must not exceed the body's size.
void write(const std::string& path, uint8_t first, const std::vector<uint8_t>& body, size_t skip)
{
    std::ofstream out(path, std::ios::binary);
    out.put(char(first));
    out.write(reinterpret_cast<const char*>(body.data()) + skip, std::streamsize(body.size() - skip));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: text_seed_writer <ttf> <font seeds> <fnt seeds> [edit text seeds]\n");
        return 2;
    }
    std::string error;
    const swfwrite::FontData font = swfwrite::load_font(argv[1], "Seed", {'a', 'g', 'W', '.'}, 1024, error);
    // DefineFont3 coordinates are 20 times finer than those of DefineFont2, hence 1024 * 20 =
    // 20480 units here.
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
    // The record refers to the font by the id 1 that the font bodies above were encoded with.
    text.records.back().fontId = 1;
    write(fonts + "/define_text", 4, swfwrite::encode_text(33, 2, text), 2);
    const fntbuild::FntFont fnt = fntbuild::rasterise_fnt(argv[1], 10, 32, 40, {255, 255, 255, 255}, 1, error);
    if (!error.empty()) {
        std::fprintf(stderr, "text_seed_writer: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = fntbuild::encode_fnt(fnt);
    // Both seeds hold the same font bytes and differ only in the first byte, 0 or 1.
    write(std::string(argv[3]) + "/in_memory", 0, bytes, 0);
    write(std::string(argv[3]) + "/kept_open", 1, bytes, 0);
    if (argc == 5) {
        const std::string fields = argv[4];
        swfwrite::EditTextDescription plain;
        plain.bounds[1] = 2000;
        plain.bounds[3] = 400;
        plain.fontId = 1;
        plain.fontHeight = 20.0;
        plain.hasText = true;
        plain.text = "Play\nOptions";
        plain.variable = "_root.label";
        write(fields + "/plain", 0x03, swfwrite::encode_edit_text(2, plain), 2);
        // The copy keeps the bounds, font id, height and variable of plain; the text is replaced
        // below.
        swfwrite::EditTextDescription rich = plain;
        rich.html = true;
        rich.multiline = true;
        rich.wordWrap = true;
        rich.border = true;
        rich.hasColor = true;
        rich.color = {255, 0, 0, 255};
        rich.maxLength = 40;
        rich.hasLayout = true;
        rich.align = 3;
        rich.leftMargin = 2.0;
        rich.rightMargin = 3.0;
        rich.indent = 4.0;
        rich.leading = 1.0;
        // The markup is longer than maxLength, 40, while the text it shows is about a dozen
        // characters.
        rich.text =
            "<p align=\"center\"><font face=\"Sans\" size=\"+2\" color=\"#ff0000\"><b>A</b> "
            "<i>b</i> <a href=\"x\">c</a><br>d &amp; e</font></p><p>f</p>";
        write(fields + "/html", 0x1B, swfwrite::encode_edit_text(2, rich), 2);
        swfwrite::EditTextDescription input = plain;
        input.readOnly = false;
        input.password = true;
        input.fontClass = "Sans";
        // The copy of plain brought the id 1 along, so it is reset here and the field names its
        // font by class.
        input.fontId = -1;
        input.text = "secret";
        write(fields + "/input", 0x04, swfwrite::encode_edit_text(2, input), 2);
    }
    return 0;
}
