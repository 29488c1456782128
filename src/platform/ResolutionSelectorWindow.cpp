/*
 * Paints a small window by hand on an SDL surface and turns clicks and keys into one answer. Each
 * pass of the loop repaints the whole picture, then blocks for one event, which may edit a field,
 * move the focus or end the loop. Buttons, fields and the dots of their text are all filled
 * rectangles. Drawing and hit tests share the same coordinates, so what is seen and what reacts
 * stay together.
 */
#include "platform/ResolutionSelectorWindow.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace GamePlatform {

namespace {

// A 3 x 5 bitmap font for the characters of the labels: each glyph is five
// rows of three bits, the high bit on the left.
struct Glyph {
    char c;
    uint8_t rows[5];
};
// Rows run from top to bottom. In 'n', 6 is binary 110 and lights the left and middle dots. A new
// label needs each of its characters here, or it shows gaps.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'x', {0, 5, 2, 5, 0}}, {'i', {2, 0, 2, 2, 2}},
    {'O', {7, 5, 5, 5, 7}}, {'S', {7, 4, 7, 1, 7}}, {'a', {0, 7, 1, 7, 7}}, {'n', {0, 6, 5, 5, 5}},
    {'d', {1, 1, 7, 5, 7}}, {'r', {0, 6, 4, 4, 4}}, {'o', {0, 7, 5, 5, 7}}, {'<', {1, 2, 4, 2, 1}},
    {'>', {4, 2, 1, 2, 4}}, {'e', {7, 5, 7, 4, 7}}, {'l', {6, 2, 2, 2, 7}}, {'c', {0, 7, 4, 4, 7}},
    {'t', {2, 7, 2, 2, 3}}};
// Side of one font dot in window pixels; a character cell is 4 dots wide, gap included, so 8
// pixels.
constexpr int kPixel = 2;

const Glyph* FindGlyph(char c)
{
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.c == c) {
            return &glyph;
        }
    }
    return nullptr;
}

void FillRect(SDL_Surface* surface, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    SDL_Rect rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, r, g, b));
}

void DrawText(SDL_Surface* surface, const char* text, int x, int y)
{
    for (; *text != '\0'; ++text, x += 4 * kPixel) {
        const Glyph* glyph = FindGlyph(*text);
        // The loop header still advances x, so a character without a glyph leaves a blank cell, as
        // a space does.
        if (glyph == nullptr) {
            continue;
        }
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 3; ++column) {
                if ((glyph->rows[row] >> (2 - column)) & 1) {
                    FillRect(surface, x + column * kPixel, y + row * kPixel, kPixel, kPixel, 0, 0, 0);
                }
            }
        }
    }
}

void DrawButton(SDL_Surface* surface, const char* label, int x, int y, int w, int h)
{
    FillRect(surface, x, y, w, h, 90, 90, 90);
    FillRect(surface, x + 1, y + 1, w - 2, h - 2, 225, 225, 225);
    // Counts the gap after the last character too. "<Select>" has 8 characters, so 64 pixels; in
    // its button, 115 wide at x 125, the text starts at 125 + 51 / 2 = 150.
    const int textWidth = static_cast<int>(std::strlen(label)) * 4 * kPixel;
    DrawText(surface, label, x + (w - textWidth) / 2, y + (h - 5 * kPixel) / 2);
}

// The window's layout.
struct RS {
    static constexpr int kWindowWidth = 375, kWindowHeight = 600;
    static constexpr int kWidthFieldX = 85, kHeightFieldX = 249, kFieldY = 10, kFieldWidth = 40, kFieldHeight = 20;
    static constexpr int kSelectX = 125, kSelectY = 10, kSelectWidth = 115, kSelectHeight = 30;
};

void DrawField(SDL_Surface* surface, const std::string& text, int x, int active)
{
    FillRect(surface, x, RS::kFieldY, RS::kFieldWidth, RS::kFieldHeight, active ? 0 : 90, active ? 0 : 90,
             active ? 200 : 90);
    FillRect(surface, x + 1, RS::kFieldY + 1, RS::kFieldWidth - 2, RS::kFieldHeight - 2, 255, 255, 255);
    DrawText(surface, text.c_str(), x + 3, RS::kFieldY + 5);
}

bool Inside(int px, int py, int x, int y, int w, int h)
{
    // The right and bottom edges are outside, so a click at x 125 misses the width field, which
    // covers 85 to 124, and can hit the Select button.
    return px >= x && py >= y && px < x + w && py < y + h;
}

}  // namespace

SelectorAnswer RunResolutionSelectorWindow(const SelectorButton* buttons, int buttonCount, int32_t confirmId)
{
    SelectorAnswer answer;
    // Later exits shut video down just when it was started here, so a caller's own video session
    // survives.
    const bool wasStarted = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    const bool started = wasStarted || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started) {
        std::fprintf(stderr, "Resolution Selecter!: no window (%s)\n", SDL_GetError());
        return answer;
    }
    SDL_WM_SetCaption("Resolution Selecter!", nullptr);
    // A depth of 0 takes the display's own, hence SDL_MapRGB for the colours. SDL owns the
    // surface, so it is not freed here.
    SDL_Surface* surface = SDL_SetVideoMode(RS::kWindowWidth, RS::kWindowHeight, 0, SDL_SWSURFACE);
    if (surface == nullptr) {
        std::fprintf(stderr, "Resolution Selecter!: no window (%s)\n", SDL_GetError());
        if (!wasStarted) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        return answer;
    }
    // Without this SDL leaves keysym.unicode at 0 and no digit could be typed.
    SDL_EnableUNICODE(1);
    std::string fields[2];
    int active = 0;
    bool done = false;
    while (!done) {
        FillRect(surface, 0, 0, RS::kWindowWidth, RS::kWindowHeight, 212, 208, 200);
        DrawText(surface, "iOS", 94, 70);
        DrawText(surface, "android", 244, 70);
        for (int i = 0; i < buttonCount; ++i) {
            DrawButton(surface, buttons[i].label, buttons[i].x, buttons[i].y, buttons[i].width, buttons[i].height);
        }
        DrawField(surface, fields[0], RS::kWidthFieldX, active == 0);
        DrawField(surface, fields[1], RS::kHeightFieldX, active == 1);
        DrawButton(surface, "<Select>", RS::kSelectX, RS::kSelectY, RS::kSelectWidth, RS::kSelectHeight);
        SDL_Flip(surface);

        SDL_Event event;
        // A failed wait ends the loop as a close does, with the id still -1.
        if (SDL_WaitEvent(&event) == 0) {
            break;
        }
        if (event.type == SDL_QUIT) {
            break;
        }
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            const int x = event.button.x;
            const int y = event.button.y;
            // Stops at the first hit, so the earlier button in the array wins where two overlap,
            // and the Select test below gives way to either.
            for (int i = 0; i < buttonCount && !done; ++i) {
                if (Inside(x, y, buttons[i].x, buttons[i].y, buttons[i].width, buttons[i].height)) {
                    answer.id = buttons[i].id;
                    done = true;
                }
            }
            if (Inside(x, y, RS::kWidthFieldX, RS::kFieldY, RS::kFieldWidth, RS::kFieldHeight)) {
                active = 0;
            } else if (Inside(x, y, RS::kHeightFieldX, RS::kFieldY, RS::kFieldWidth, RS::kFieldHeight)) {
                active = 1;
            } else if (!done && Inside(x, y, RS::kSelectX, RS::kSelectY, RS::kSelectWidth, RS::kSelectHeight)) {
                answer.id = confirmId;
                done = true;
            }
        } else if (event.type == SDL_KEYDOWN) {
            const SDLKey key = event.key.keysym.sym;
            const Uint16 character = event.key.keysym.unicode;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                answer.id = confirmId;
                done = true;
            } else if (key == SDLK_TAB) {
                active = 1 - active;
            } else if (key == SDLK_BACKSPACE && !fields[active].empty()) {
                fields[active].pop_back();
            } else if (key == SDLK_ESCAPE) {
                done = true;
            } else if (character >= '0' && character <= '9' && fields[active].size() < 8) {
                // Testing the character rather than the key accepts a digit from whatever key
                // makes it. Eight digits, at most 99999999, still fit an int32_t.
                fields[active].push_back(static_cast<char>(character));
            }
        }
    }
    // The game's own window is made afresh by the framework; video is left
    // as it was found.
    if (!wasStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Copied after a close or Escape too, so the text may be filled in while the id is -1; the id
    // tells what was chosen.
    answer.typedWidth = fields[0];
    answer.typedHeight = fields[1];
    return answer;
}

}  // namespace GamePlatform
