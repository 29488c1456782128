// Writes the seeds of fuzz_shape_read: tag bodies (after the id) of our SWF
// writer's shapes and morphs, each behind the byte that chooses its tag.
#include <cstdio>
#include <string>
#include <vector>

#include "ShapeWriter.h"

namespace {

// Builds one shape and one morph in memory, encodes each under two tag codes and stores the four
// results as seed files. main fills the descriptions, the encoders return bytes that begin with
// the character id, and write_seed puts the selector in place of those two id bytes, so a body
// must be at least two bytes long.
void write_seed(const std::string& path, uint8_t selector, const std::vector<uint8_t>& body)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    std::fputc(selector, f);
    // The body without its 16-bit character id.
    std::fwrite(body.data() + 2, 1, body.size() - 2, f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shape_seed_writer <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    swfwrite::ShapeDescription shape;
    swfwrite::ShapeFill solid;
    solid.color = {200, 10, 10, 255};
    swfwrite::ShapeFill radial;
    radial.type = 0x12;
    radial.matrix[0] = radial.matrix[3] = 0.05;
    radial.stops = {{0, {255, 255, 0, 255}}, {255, {0, 0, 255, 255}}};
    shape.fills = {solid, radial};
    swfwrite::ShapeLine line;
    line.width = 60;
    shape.lines = {line};
    swfwrite::ShapePath curve;
    curve.fill0 = 2;
    curve.line = 1;
    curve.edges = {swfwrite::curve_to(400, -300, 800, 0), swfwrite::line_to(800, 800), swfwrite::line_to(0, 0)};
    swfwrite::ShapePath next = swfwrite::rectangle_path(100, 100, 900, 900, 1, 0, 1);
    next.newStyles = true;
    next.newFills = {solid};
    next.newLines = {line};
    shape.paths = {swfwrite::rectangle_path(0, 0, 1000, 1000, 1), curve, next};
    write_seed(folder + "/shape2", 1, swfwrite::encode_shape(22, 1, shape));
    write_seed(folder + "/shape4-outline", 3 | 0x18, swfwrite::encode_shape(83, 1, shape));

    swfwrite::MorphDescription morph;
    morph.startFills = {solid};
    morph.endFills = {radial};
    // A SWF morph fill has one type for both ends, so the copy of radial becomes type 0 here;
    // radial itself is untouched.
    morph.endFills[0].type = 0;
    morph.startLines = {line};
    morph.endLines = {line};
    morph.startPaths = {swfwrite::rectangle_path(0, 0, 1000, 1000, 0, 1, 1)};
    morph.endPaths = {swfwrite::rectangle_path(200, 200, 2000, 1400, 0, 1, 1)};
    // Replacing an edge, not adding one, keeps both outlines at the same edge count, and the curve
    // ends on the corner 2000, 1400.
    morph.endPaths[0].edges[1] = swfwrite::curve_to(2400, 800, 2000, 1400);
    write_seed(folder + "/morph", 4, swfwrite::encode_morph_shape(46, 1, morph));
    write_seed(folder + "/morph2-fringe", 5 | 0x08, swfwrite::encode_morph_shape(84, 1, morph));
    return 0;
}
