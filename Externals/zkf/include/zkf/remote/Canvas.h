#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zkf {

class CanvasRenderer;

// The application's windows as the canvas sees them; the application layer
// supplies them (the canvas sits below it). Window 0 is the main window.
class CanvasWindows {
public:
    virtual ~CanvasWindows() = default;
    virtual bool MakeContextCurrent(int window) = 0;
    virtual void GetPlatformWindowSize(int window, int32_t& width, int32_t& height) const = 0;
    virtual void SwapBuffers(int window) = 0;
    // A window pixel position to 0..1 coordinates, y down.
    virtual void PointToNormalized(int16_t x, int16_t y, float& outX, float& outY) const = 0;
};

// Short-lived feedback shapes over the window (taps, clicks, keys and the
// remote link's state), faded out over their life and drawn through a
// renderer the application supplies. Without a renderer or a window a draw
// only empties the list, so shapes never pile up.
//
// Threads: main thread.
class Canvas {
public:
    struct Shape {
        int32_t mKind = 0;   // 0 circle, 1 cross, 2 point, 3 rectangle, 4 triangle
        bool mLocal = true;  // filled (a cross: two segments)
        float mX = 0.0f;
        float mY = 0.0f;
        float mWidth = 0.0f;
        float mHeight = 0.0f;
        int32_t mParameter = 0;  // rotation code: 1 90 degrees, 2 180, 3 270
        int32_t mVariant = 1;    // colour code: 1 grey, 2 red, 3 green, 4 blue, else white
        float mLife = 1000.0f;   // milliseconds left
        float mFactor = 1.0f;    // alpha
    };

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };

    struct Vertex {
        float x;
        float y;
        float u;
        float v;
    };

    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void AddShape(const Shape& shape);
    // The whole window for a second, or a thin bar along the bottom edge for
    // 100 ms while `waiting`.
    void ShowStatus(int32_t variant, bool waiting);
    // A window pixel position to normalised device coordinates.
    Point ToNormalizedPoint(int16_t x, int16_t y) const;
    // The size whose shorter screen axis is `size`, so that circles stay round.
    Point ToRoundSize(float size) const;
    void Draw(CanvasRenderer* renderer);

    void cvBegin(int32_t mode);
    void cvVertex(float x, float y, float u = 0.0f, float v = 0.0f);
    int32_t cvEnd();

    const std::vector<Shape>& GetShapes() const { return mShapes; }
    // Replaces the microsecond clock the fading runs on.
    void SetClock(std::function<uint64_t()> clock) { mClock = std::move(clock); }

    // Without windows nothing is drawn and every draw empties the list.
    void SetWindows(std::unique_ptr<CanvasWindows> windows) { mWindows = std::move(windows); }

private:
    bool MakeContextCurrent(int window);
    void GetPlatformWindowSize(int window, int32_t& width, int32_t& height) const;

    void DrawShape(const Shape& shape, float fade);
    void SetColor(int32_t variant, float alpha);
    void SetRotation(int32_t parameter);

    std::vector<Shape> mShapes;
    float mLastTime = 0.0f;
    CanvasRenderer* mRenderer = nullptr;
    float mColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float mRotation = 0.0f;
    int32_t mMode = -1;
    std::vector<Vertex> mVertices;
    int32_t mCount = 0;
    std::function<uint64_t()> mClock;
    std::unique_ptr<CanvasWindows> mWindows;
};

}  // namespace zkf
