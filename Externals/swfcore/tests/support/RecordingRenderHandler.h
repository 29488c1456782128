#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/RenderState.h"

namespace swftest {

// A render handler that draws nothing and logs every operation: its name,
// its arguments as text and the current drawing state at the call. Display
// tests compare these logs.
class RecordingRenderHandler : public swfcore::RenderHandler {
public:
    // What the driver answers as its largest texture side.
    static constexpr int32_t kMaxTextureSize = 2048;

    struct Call {
        std::string name;
        std::string args;
        swfcore::RenderState state;
    };

    swfcore::BitmapInfo* createBitmapInfo(const swfcore::BitmapDescription& description) override;
    swfcore::BitmapDescription describeTexture(tessel::video::ITexture* texture) override;
    void beginDisplay(const swfcore::RGBA& background, int32_t viewportX, int32_t viewportY, int32_t viewportWidth,
                      int32_t viewportHeight, float xMin, float xMax, float yMin, float yMax) override;
    void endDisplay() override;
    void beginFilters() override;
    void applyFilters(const swfcore::FilterRecord* filters, int32_t count, const swfcore::Rect& bounds) override;
    void setRenderTarget(swfcore::BitmapInfo* target) override;
    void reserved8() override;
    void reserved9(Opaque, Opaque, Opaque, Opaque) override;
    void setDebugDrawMode(int32_t mode) override;
    void setBufferMode(int32_t mode, int32_t capacity) override;
    void setLibraryContext(swfcore::LibraryContext* context) override;
    void setRootMovie(swfcore::RootMovie* root) override;
    void setBlendMode(int32_t mode) override;
    void setMatrix(const swfcore::Matrix& matrix) override;
    void setColorTransform(const swfcore::ColorTransform& colorTransform) override;
    void fillColor(int32_t side, const swfcore::RGBA& color) override;
    void fillBitmap(int32_t side, swfcore::BitmapInfo* bitmap, const swfcore::Matrix& matrix, int32_t clamp) override;
    void lineColor(const swfcore::RGBA& color) override;
    void lineWidth(float width) override;
    void drawMesh(const swfcore::DrawRequest& request) override;
    void drawGlyphBatch(const swfcore::GlyphBatch& batch, swfcore::Character* character) override;
    void pushTransform(const swfcore::Matrix4x4& matrix, const void* owner) override;
    void popTransform() override;
    void setPerspective(float fieldOfView, int32_t stageWidth, int32_t stageHeight) override;
    void drawBitmap(const swfcore::Matrix& matrix, swfcore::BitmapInfo* bitmap, const swfcore::Rect& coordinates,
                    const swfcore::Rect& uv, const swfcore::RGBA& color) override;
    void drawVideoFrame(const swfcore::Matrix& matrix, swfcore::BitmapInfo* luma, swfcore::BitmapInfo* chromaBlue,
                        swfcore::BitmapInfo* chromaRed, const swfcore::Rect& coordinates, const swfcore::Rect& uv,
                        const swfcore::RGBA& color) override;
    void drawMappedMesh(const swfcore::DrawRequest& request, swfcore::BitmapInfo* map, const swfcore::Rect& mapBounds,
                        const swfcore::Rect& bounds, const swfcore::Matrix& mapMatrix,
                        const swfcore::Matrix& matrix) override;
    void beginSubmitMask() override;
    void endSubmitMask() override;
    void disableMask() override;
    void flush() override;
    void reserved33(Opaque) override;
    void reserved34(Opaque) override;
    bool isRectVisible(const swfcore::Rect& rect) override;
    void initialize() override;
    void releaseTextures() override;
    void reserved38(Opaque) override;
    int32_t getScreenOrientation() override;
    void flushPending() override;
    void restoreEngineTransforms() override;
    int32_t getMaxTextureSize() override;

    // Lets test display code put its own line into the log.
    void note(const std::string& text) { record(text.c_str()); }
    // A number as the log writes it.
    static std::string format(double value);
    // The names of the calls so far, joined by spaces.
    std::string names() const;
    // Gives back the transform stacks' storage, which comes from the player
    // allocator: a handler that outlives the library calls it first.
    void releaseTransformStacks()
    {
        mTransforms.reserve(0);
        mTransformOwners.reserve(0);
    }

    std::vector<Call> calls;

private:
    void record(const char* name, const std::string& args = std::string());
};

}  // namespace swftest
