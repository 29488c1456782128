// guifont: writes the engine GUI's built-in font image, a 128 x 128 Windows
// bitmap of 4 bits per pixel over a five-colour palette (black, red, green,
// yellow, white), 8266 bytes, the same bytes on every run; or, with
// --fixtures, the small font images and descriptions the font tests load.
//
// The font image holds 247 glyphs, the characters 32 to 278, each framed by
// a red pixel on its box's upper-left corner and a yellow pixel just past its
// lower-right corner. The first row carries the key the font loader reads:
// pixel (0, 0) red (also the space's corner), (1, 0) yellow, (2, 0) black
// for the background. Boxes are 6 x 10 pixels, 21 or 20 to a row on a
// 6-pixel pitch; rows are 10 pixels apart, every second one moved right by 3
// pixels so that its corner marks fall between the marks that close the row
// above. Text glyphs are 5 x 7 pixels in white, two rows below the box's top,
// with the sixth column as spacing. Characters 32 to 126 are ASCII, 127 to
// 159 a hollow box, 160 to 256 Latin-1 (accented letters built from their
// base letters) and A with macron; 257 to 278 are the skin's icons (window
// buttons, cursor arrows, check mark, drop-down, small arrows, radio, "more"
// arrows, resize grip, expand, collapse, file, folder). The last icon sits
// alone in a short seventh-row strip at the bottom. Green is kept for marks a
// later layout may need.
//
// Usage: guifont OUTPUT.bmp
//        guifont --fixtures FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 128;
constexpr int kPixelOffset = 74;
constexpr int kPixelBytes = kSide * kSide / 2;
constexpr int kFileSize = kPixelOffset + kPixelBytes;
constexpr int kFirstCharacter = 32;
constexpr int kGlyphCount = 247;
constexpr int kFirstIcon = 257;
constexpr int kBoxWidth = 6;
constexpr int kBoxHeight = 10;
constexpr int kRowCount = 12;

enum PaletteIndex : uint8_t { kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kWhite = 4 };

// Blue, green, red per palette entry, in PaletteIndex order.
constexpr uint8_t kPalette[5][3] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 255, 255}};

// Glyph rows of the printable characters from 32, 5 pixels each ('#' on).
constexpr const char* kGlyphs[95][7] = {
    {".....", ".....", ".....", ".....", ".....", ".....", "....."},  // space
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},  // !
    {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."},  // "
    {".#.#.", "#####", ".#.#.", ".#.#.", ".#.#.", "#####", ".#.#."},  // #
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."},  // $
    {"##..#", "##.#.", "...#.", "..#..", ".#...", ".#.##", "#..##"},  // %
    {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"},  // &
    {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."},  // '
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."},  // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."},  // )
    {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."},  // *
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."},  // +
    {".....", ".....", ".....", ".....", "..#..", "..#..", ".#..."},  // ,
    {".....", ".....", ".....", "#####", ".....", ".....", "....."},  // -
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},  // .
    {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."},  // /
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},  // :
    {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."},  // ;
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},  // <
    {".....", ".....", "#####", ".....", "#####", ".....", "....."},  // =
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},  // >
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},  // ?
    {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."},  // @
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."},  // [
    {"#....", ".#...", ".#...", "..#..", "...#.", "...#.", "....#"},  // backslash
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."},  // ]
    {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."},  // ^
    {".....", ".....", ".....", ".....", ".....", ".....", "#####"},  // _
    {".#...", "..#..", ".....", ".....", ".....", ".....", "....."},  // `
    {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"},  // a
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."},  // b
    {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."},  // c
    {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"},  // d
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."},  // e
    {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."},  // f
    {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."},  // g
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // h
    {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."},  // i
    {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."},  // j
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."},  // k
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // l
    {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"},  // m
    {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // n
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."},  // o
    {".....", ".....", "####.", "#...#", "####.", "#....", "#...."},  // p
    {".....", ".....", ".##.#", "#..##", ".####", "....#", "....#"},  // q
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},  // r
    {".....", ".....", ".###.", "#....", ".###.", "....#", "####."},  // s
    {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."},  // t
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"},  // u
    {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // v
    {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."},  // w
    {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"},  // x
    {".....", ".....", "#...#", "#...#", ".####", "....#", ".###."},  // y
    {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"},  // z
    {"...#.", "..#..", "..#..", ".#...", "..#..", "..#..", "...#."},  // {
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // |
    {".#...", "..#..", "..#..", "...#.", "..#..", "..#..", ".#..."},  // }
    {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."},  // ~
};

// The skin's icons, characters 257 to 278, 6 pixels wide ('#' on), drawn
// from the text glyphs' top row; the folder's 6 rows fit the short strip.
constexpr const char* kIcons[22][7] = {
    {"######", "######", "#....#", "#....#", "#....#", "######", "......"},  // window maximize
    {".#####", ".#...#", "####.#", "#..###", "#..#..", "####..", "......"},  // window restore
    {"#....#", ".#..#.", "..##..", "..##..", ".#..#.", "#....#", "......"},  // window close
    {"......", "......", "......", "......", "......", "######", "######"},  // window minimize
    {"......", "......", "..#...", ".###..", "#####.", "......", "......"},  // cursor up
    {"......", "......", "#####.", ".###..", "..#...", "......", "......"},  // cursor down
    {"......", "...#..", "..##..", ".###..", "..##..", "...#..", "......"},  // cursor left
    {"......", ".#....", ".##...", ".###..", ".##...", ".#....", "......"},  // cursor right
    {"......", ".....#", "....##", "#..##.", "##.#..", ".###..", "..#..."},  // check mark
    {"......", "......", "######", ".####.", "..##..", "......", "......"},  // drop-down
    {"......", "......", "......", "..#...", ".###..", "......", "......"},  // small cursor up
    {"......", "......", "......", ".###..", "..#...", "......", "......"},  // small cursor down
    {"......", "..##..", ".####.", ".####.", "..##..", "......", "......"},  // radio button
    {"......", "..#..#", ".#..#.", "#..#..", ".#..#.", "..#..#", "......"},  // more left
    {"......", "#..#..", ".#..#.", "..#..#", ".#..#.", "#..#..", "......"},  // more right
    {"..#...", ".#.#..", "#...#.", "..#...", ".#.#..", "#...#.", "......"},  // more up
    {"#...#.", ".#.#..", "..#...", "#...#.", ".#.#..", "..#...", "......"},  // more down
    {"......", ".....#", "....#.", "...#.#", "..#.#.", ".#.#.#", "......"},  // window resize
    {"......", "..#...", "..#...", "#####.", "..#...", "..#...", "......"},  // expand
    {"......", "......", "......", "#####.", "......", "......", "......"},  // collapse
    {"####..", "#..##.", "#...#.", "#...#.", "#...#.", "#####.", "......"},  // file
    {".##...", "#..###", "#....#", "#....#", "#....#", "######", "......"},  // folder
};

// A hollow box for the characters that have no picture of their own.
constexpr const char* kBox[7] = {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"};

// Latin-1 signs drawn by hand, 5 x 7 like the text glyphs.
struct SSign {
    int code;
    const char* rows[7];
};
constexpr SSign kSigns[] = {
    {160, {".....", ".....", ".....", ".....", ".....", ".....", "....."}},  // no-break space
    {161, {"..#..", ".....", "..#..", "..#..", "..#..", "..#..", "..#.."}},  // inverted !
    {168, {".#.#.", ".....", ".....", ".....", ".....", ".....", "....."}},  // diaeresis
    {171, {".....", "..#.#", ".#.#.", "#.#..", ".#.#.", "..#.#", "....."}},  // left guillemet
    {175, {"#####", ".....", ".....", ".....", ".....", ".....", "....."}},  // macron
    {176, {".##..", "#..#.", ".##..", ".....", ".....", ".....", "....."}},  // degree
    {180, {"...#.", "..#..", ".....", ".....", ".....", ".....", "....."}},  // acute
    {183, {".....", ".....", ".....", "..#..", ".....", ".....", "....."}},  // middle dot
    {184, {".....", ".....", ".....", ".....", ".....", "..#..", ".##.."}},  // cedilla
    {187, {".....", "#.#..", ".#.#.", "..#.#", ".#.#.", "#.#..", "....."}},  // right guillemet
    {191, {"..#..", ".....", "..#..", ".#...", "#....", "#...#", ".###."}},  // inverted ?
    {215, {".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."}},  // multiplication
    {247, {".....", "..#..", ".....", "#####", ".....", "..#..", "....."}},  // division
};

// Accented letters: the base letter with a one-row accent above it (on the
// box's second row for capitals, on the glyph's first row for small letters,
// whose tops start lower), or a cedilla below.
enum Accent { kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kMacron, kCedilla };
constexpr const char* kAccentRows[] = {".#...", "...#.", ".###.", "##.##", ".#.#.", "..#..", "#####", "..#.."};
struct SAccented {
    int code;
    char base;
    Accent accent;
};
constexpr SAccented kAccented[] = {
    {192, 'A', kGrave},      {193, 'A', kAcute},      {194, 'A', kCircumflex}, {195, 'A', kTilde},
    {196, 'A', kDiaeresis},  {197, 'A', kRing},       {199, 'C', kCedilla},    {200, 'E', kGrave},
    {201, 'E', kAcute},      {202, 'E', kCircumflex}, {203, 'E', kDiaeresis},  {204, 'I', kGrave},
    {205, 'I', kAcute},      {206, 'I', kCircumflex}, {207, 'I', kDiaeresis},  {209, 'N', kTilde},
    {210, 'O', kGrave},      {211, 'O', kAcute},      {212, 'O', kCircumflex}, {213, 'O', kTilde},
    {214, 'O', kDiaeresis},  {217, 'U', kGrave},      {218, 'U', kAcute},      {219, 'U', kCircumflex},
    {220, 'U', kDiaeresis},  {221, 'Y', kAcute},      {224, 'a', kGrave},      {225, 'a', kAcute},
    {226, 'a', kCircumflex}, {227, 'a', kTilde},      {228, 'a', kDiaeresis},  {229, 'a', kRing},
    {231, 'c', kCedilla},    {232, 'e', kGrave},      {233, 'e', kAcute},      {234, 'e', kCircumflex},
    {235, 'e', kDiaeresis},  {236, 'i', kGrave},      {237, 'i', kAcute},      {238, 'i', kCircumflex},
    {239, 'i', kDiaeresis},  {241, 'n', kTilde},      {242, 'o', kGrave},      {243, 'o', kAcute},
    {244, 'o', kCircumflex}, {245, 'o', kTilde},      {246, 'o', kDiaeresis},  {249, 'u', kGrave},
    {250, 'u', kAcute},      {251, 'u', kCircumflex}, {252, 'u', kDiaeresis},  {253, 'y', kAcute},
    {255, 'y', kDiaeresis},  {256, 'A', kMacron},
};

void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Where glyph n (character n + 32) sits: its box's upper-left corner and
// height.
struct SCell {
    int x;
    int y;
    int height;
};

SCell cellOf(int n)
{
    for (int row = 0; row < kRowCount; ++row) {
        const int shift = row % 2 == 0 ? 0 : 3;
        const int cells = (kSide - 1 - kBoxWidth - shift) / kBoxWidth + 1;
        if (n < cells) {
            return {shift + n * kBoxWidth, row * kBoxHeight, kBoxHeight};
        }
        n -= cells;
    }
    // The strip under the last row: its boxes end on the image's last row.
    const int top = kRowCount * kBoxHeight;
    return {n * kBoxWidth, top, kSide - 1 - top};
}

// Palette indices, top row first.
class Canvas {
public:
    Canvas() : m_pixels(static_cast<size_t>(kSide) * kSide, kBlack) {}
    void put(int x, int y, uint8_t index) { m_pixels[static_cast<size_t>(y) * kSide + x] = index; }
    // `rows` of '#' and '.', from (x, y).
    void draw(int x, int y, const char* const* rows, int rowCount)
    {
        for (int r = 0; r < rowCount; ++r) {
            for (int c = 0; rows[r][c] != '\0'; ++c) {
                if (rows[r][c] == '#') {
                    put(x + c, y + r, kWhite);
                }
            }
        }
    }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }

private:
    std::vector<uint8_t> m_pixels;
};

// Draws the picture of `code` with its glyph rows starting at (x, y).
void drawCharacter(Canvas& canvas, int code, int x, int y)
{
    if (code < 127) {
        canvas.draw(x, y, kGlyphs[code - kFirstCharacter], 7);
        return;
    }
    if (code >= kFirstIcon) {
        const int icon = code - kFirstIcon;
        // The folder's strip has room for six rows under its mark row.
        canvas.draw(x, icon == 21 ? y - 1 : y, kIcons[icon], icon == 21 ? 6 : 7);
        return;
    }
    for (const SSign& sign : kSigns) {
        if (sign.code == code) {
            canvas.draw(x, y, sign.rows, 7);
            return;
        }
    }
    for (const SAccented& letter : kAccented) {
        if (letter.code != code) {
            continue;
        }
        const char* rows[7];
        for (int r = 0; r < 7; ++r) {
            rows[r] = kGlyphs[letter.base - kFirstCharacter][r];
        }
        // Small i loses its dot under an accent.
        if (letter.base == 'i') {
            rows[0] = ".....";
        }
        canvas.draw(x, y, rows, 7);
        const char* accent = kAccentRows[letter.accent];
        const bool small = letter.base >= 'a';
        const int accentY = letter.accent == kCedilla ? y + 7 : small ? y : y - 1;
        canvas.draw(x, accentY, &accent, 1);
        return;
    }
    canvas.draw(x, y, kBox, 7);
}

std::vector<uint8_t> drawFont()
{
    Canvas canvas;
    for (int n = 0; n < kGlyphCount; ++n) {
        const SCell cell = cellOf(n);
        canvas.put(cell.x, cell.y, kRed);
        canvas.put(cell.x + kBoxWidth, cell.y + cell.height, kYellow);
        drawCharacter(canvas, n + kFirstCharacter, cell.x, cell.y + 2);
    }
    // The key: upper-left mark, lower-right mark, background.
    canvas.put(0, 0, kRed);
    canvas.put(1, 0, kYellow);
    canvas.put(2, 0, kBlack);
    return canvas.pixels();
}

std::vector<uint8_t> fileHeader(int width, int height, int bits, int paletteSize, int pixelBytes)
{
    const int offset = 54 + 4 * paletteSize;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    putLittleEndian(out, offset + pixelBytes, 4);
    putLittleEndian(out, 0, 4);  // reserved
    putLittleEndian(out, offset, 4);
    putLittleEndian(out, 40, 4);      // information header size
    putLittleEndian(out, width, 4);   // width
    putLittleEndian(out, height, 4);  // height: rows bottom to top
    putLittleEndian(out, 1, 2);       // planes
    putLittleEndian(out, bits, 2);    // bits per pixel
    putLittleEndian(out, 0, 4);       // no compression
    putLittleEndian(out, pixelBytes, 4);
    putLittleEndian(out, 2835, 4);  // 72 dots per inch, both ways
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, paletteSize, 4);  // colours used
    putLittleEndian(out, paletteSize, 4);  // colours important
    return out;
}

std::vector<uint8_t> fontFile()
{
    std::vector<uint8_t> out = fileHeader(kSide, kSide, 4, 5, kPixelBytes);
    for (const auto& colour : kPalette) {
        out.insert(out.end(), colour, colour + 3);
        out.push_back(0);
    }
    const std::vector<uint8_t> pixels = drawFont();
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; x += 2) {
            const size_t at = static_cast<size_t>(y) * kSide + x;
            out.push_back(static_cast<uint8_t>(pixels[at] << 4 | pixels[at + 1]));
        }
    }
    return out;
}

// ---- Test fixtures ----

// A 32-bit picture of ARGB words, top row first.
struct SPicture {
    int width;
    int height;
    std::vector<uint32_t> argb;
    SPicture(int w, int h, uint32_t fill) : width(w), height(h), argb(static_cast<size_t>(w) * h, fill) {}
    void put(int x, int y, uint32_t colour) { argb[static_cast<size_t>(y) * width + x] = colour; }
};

constexpr uint32_t kFixtureBackground = 0xFF000000u;
constexpr uint32_t kFixtureUpperLeft = 0xFFFF0000u;
constexpr uint32_t kFixtureLowerRight = 0xFF0000FFu;
constexpr uint32_t kFixtureInk = 0xFFFFFFFFu;
constexpr uint32_t kFixtureGrey = 0xFF808080u;

std::vector<uint8_t> pictureFile(const SPicture& picture)
{
    const int pixelBytes = picture.width * picture.height * 4;
    std::vector<uint8_t> out = fileHeader(picture.width, picture.height, 32, 0, pixelBytes);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            putLittleEndian(out, picture.argb[static_cast<size_t>(y) * picture.width + x], 4);  // B, G, R, A
        }
    }
    return out;
}

// Glyph boxes of the corner-marker fixtures: upper-left x, lower-right x;
// all from row 0 to row 10.
struct SBox {
    int left;
    int right;
};
constexpr SBox kFixtureBoxes[] = {{0, 4}, {6, 11}, {13, 20}};

// Three glyphs (widths 4, 5, 7) with the key in the first row, a vertical
// stroke of ink in each box and one grey pixel that is neither mark nor
// background; 32 x 32, a size every driver takes.
SPicture threeGlyphs()
{
    SPicture picture(32, 32, kFixtureBackground);
    for (const SBox& box : kFixtureBoxes) {
        picture.put(box.left, 0, kFixtureUpperLeft);
        picture.put(box.right, 10, kFixtureLowerRight);
        for (int y = 2; y < 9; ++y) {
            picture.put(box.left + 1, y, kFixtureInk);
        }
    }
    picture.put(1, 0, kFixtureLowerRight);
    picture.put(2, 0, kFixtureBackground);
    picture.put(15, 5, kFixtureGrey);
    return picture;
}

// After the first glyph, the second glyph's lower-right mark above its
// upper-left mark: it comes when no box is open.
SPicture lowerRightFirst()
{
    SPicture picture(32, 32, kFixtureBackground);
    picture.put(0, 0, kFixtureUpperLeft);
    picture.put(1, 0, kFixtureLowerRight);
    picture.put(4, 10, kFixtureLowerRight);
    picture.put(11, 12, kFixtureLowerRight);
    picture.put(6, 14, kFixtureUpperLeft);
    picture.put(11, 24, kFixtureLowerRight);
    return picture;
}

// One more upper-left mark than lower-right marks.
SPicture unevenMarks()
{
    SPicture picture = threeGlyphs();
    picture.put(22, 11, kFixtureUpperLeft);
    return picture;
}

// A page for the XML descriptions, which name it as a 16-bit TGA copy
// (imgtool converts it; colour keys are made on 16-bit textures): glyph boxes
// are given by the file, so it has no marks; each 6-pixel column band holds a
// stroke at a known place.
SPicture page()
{
    SPicture picture(32, 32, kFixtureBackground);
    for (int band = 0; band < 5; ++band) {
        for (int y = 2; y < 9; ++y) {
            picture.put(band * 6 + 1 + band % 3, y, kFixtureInk);
        }
    }
    return picture;
}

constexpr const char* kPagesDescription =
    "<?xml version=\"1.0\"?>\n"
    "<font type=\"bitmap\">\n"
    "  <Texture index=\"2\" filename=\"page.tga\" hasAlpha=\"False\" />\n"
    "  <c c=\" \" r=\"0,0,6,10\" i=\"2\" />\n"
    "  <c c=\"A\" r=\"6 ,, 0 ,\t12,10\" u=\"1\" o=\"2\" i=\"2\" />\n"
    "  <c c=\"B\" r=\"12,0,18,10\" i=\"2\" />\n"
    "  <c c=\"C\" r=\"18,0,-24,10\" i=\"2\" />\n"
    "  <unknown c=\"D\" r=\"24,0,30,10\" />\n"
    "</font>\n";

constexpr const char* kColourKeyDescription =
    "<?xml version=\"1.0\"?>\n"
    "<font type=\"bitmap\">\n"
    "  <Texture index=\"0\" filename=\"keyed-page.tga\" hasAlpha=\"false\" />\n"
    "  <c c=\" \" r=\"0,0,6,10\" />\n"
    "</font>\n";

constexpr const char* kMissingPageDescription =
    "<?xml version=\"1.0\"?>\n"
    "<font type=\"bitmap\">\n"
    "  <c c=\" \" r=\"0,0,6,10\" />\n"
    "  <Texture index=\"0\" filename=\"absent.bmp\" hasAlpha=\"true\" />\n"
    "</font>\n";

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Written beside the target and renamed over it, so that a build never
    // sees half a file.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "guifont: cannot write %s\n", temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "guifont: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> textBytes(const char* text)
{
    return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
}

bool writeFixtures(const std::string& folder)
{
    const std::string at = folder + "/";
    return writeFile(at + "three.bmp", pictureFile(threeGlyphs())) &&
           writeFile(at + "lower-right-first.bmp", pictureFile(lowerRightFirst())) &&
           writeFile(at + "uneven.bmp", pictureFile(unevenMarks())) &&
           writeFile(at + "page.bmp", pictureFile(page())) && writeFile(at + "keyed-page.bmp", pictureFile(page())) &&
           writeFile(at + "pages.xml", textBytes(kPagesDescription)) &&
           writeFile(at + "colour-key.xml", textBytes(kColourKeyDescription)) &&
           writeFile(at + "missing-page.xml", textBytes(kMissingPageDescription));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--fixtures") {
        return writeFixtures(argv[2]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: guifont OUTPUT.bmp\n       guifont --fixtures FOLDER\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = fontFile();
    if (bytes.size() != static_cast<size_t>(kFileSize)) {
        std::fprintf(stderr, "guifont: the image came out %zu bytes long\n", bytes.size());
        return 1;
    }
    return writeFile(argv[1], bytes) ? 0 : 1;
}
