#include "tessel/debugger/CGPUAnalyzer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Assert.h"

namespace tessel::debugger {

namespace {

// The tools match these reports by their source and text.
constexpr const char* kAnalyzerCheckSource = "include/tessel/debugger/CGPUAnalyzer_impl";

#define TESSEL_ANALYZER_CHECK(cond, line, text)                                                            \
    do {                                                                                                   \
        static std::atomic<bool> analyzerCheckNeverAgain_{false};                                          \
        if (!(cond)) {                                                                                     \
            if (!analyzerCheckNeverAgain_.load(std::memory_order_relaxed) && ::zkf::AreAssertsEnabled()) { \
                ::zkf::detail::OnAssertResult(::zkf::Assert(kAnalyzerCheckSource, line, "%s", text),       \
                                              analyzerCheckNeverAgain_);                                   \
            }                                                                                              \
            return false;                                                                                  \
        }                                                                                                  \
    } while (0)

// The part of a draw's viewport that lies inside a copy: a viewport larger
// than the copy (a target smaller than the window, a one-pixel viewport
// against another target) must not read past the copy's pixels.
struct SScanRect {
    s32 x0;
    s32 y0;
    s32 x1;
    s32 y1;

    SScanRect(const SCaptureDrawRecord& draw, const SFrameBufferCopy& copy)
        : x0(std::max(draw.viewport[0], 0)),
          y0(std::max(draw.viewport[1], 0)),
          x1(s32(std::min<s64>(draw.viewport[2], s64(copy.width)))),
          y1(s32(std::min<s64>(draw.viewport[3], s64(copy.height))))
    {
    }
};

// Widens the box of `capture` over the pixels `covers` accepts, then sizes
// the mask to the box and hands each entry with its pixel to `store`.
template <typename Covers, typename Store>
void buildMask(SGPUCapture& capture, const SScanRect& rect, Covers covers, Store store)
{
    s32 minX = 0x7FFFFFFF;
    s32 minY = 0x7FFFFFFF;
    s32 maxX = 0;
    s32 maxY = 0;
    for (s32 y = rect.y0; y < rect.y1; ++y) {
        for (s32 x = rect.x0; x < rect.x1; ++x) {
            if (covers(x, y)) {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    const s64 width = s64(maxX) - minX + 1;
    const s64 height = s64(maxY) - minY + 1;
    if (width < 1 || height < 1) {
        return;
    }
    capture.minX = minX;
    capture.minY = minY;
    capture.maxX = maxX;
    capture.maxY = maxY;
    capture.mask.resize(size_t(width) * size_t(height), 0);
    u8* entry = capture.mask.data();
    for (s32 y = minY; y <= maxY; ++y) {
        for (s32 x = minX; x <= maxX; ++x) {
            store(*entry++, x, y);
        }
    }
}

}  // namespace

bool SGPUCapture::checkCopy(u32 copy, const SCaptureDrawRecord& draw, u32 minBytesPerPixel) const
{
    TESSEL_ANALYZER_CHECK(copy < kCopyCount, __LINE__, "!\"Invalid frame buffer\"");
    TESSEL_ANALYZER_CHECK(draw.capture == this, __LINE__, "!\"Bad draw call\"");
    const SFrameBufferCopy& frame = copies[copy];
    TESSEL_ANALYZER_CHECK(!frame.data.empty(), __LINE__, "!\"Empty frame buffer\"");
    // A colour scan reads four bytes at each pixel, so a copy of narrower
    // pixels is as wrong as one of the wrong length.
    TESSEL_ANALYZER_CHECK(frame.bytesPerPixel >= minBytesPerPixel &&
                              u64(frame.width) * frame.height * frame.bytesPerPixel == frame.data.size(),
                          __LINE__, "!\"Bad size\"");
    return true;
}

void SGPUCapture::buildColorCoverageMask(u32 copy, const u32* marker, const SCaptureDrawRecord& draw)
{
    if (marker == nullptr || !checkCopy(copy, draw, 4)) {
        return;
    }
    const SFrameBufferCopy& frame = copies[copy];
    const u8* pixels = frame.data.data();
    const size_t rowBytes = size_t(frame.width) * frame.bytesPerPixel;
    const size_t pixelBytes = frame.bytesPerPixel;
    const u32 markerValue = *marker;
    auto differs = [&](s32 x, s32 y) {
        u32 pixel;
        std::memcpy(&pixel, pixels + size_t(y) * rowBytes + size_t(x) * pixelBytes, sizeof(pixel));
        return pixel != markerValue;
    };
    buildMask(*this, SScanRect(draw, frame), differs, [&](u8& entry, s32 x, s32 y) { entry = differs(x, y) ? 1 : 0; });
}

void SGPUCapture::buildStencilCoverageMask(u32 copy, const void* /*unused*/, const SCaptureDrawRecord& draw)
{
    if (!checkCopy(copy, draw, 1)) {
        return;
    }
    const SFrameBufferCopy& frame = copies[copy];
    const u8* pixels = frame.data.data();
    const size_t rowBytes = size_t(frame.width) * frame.bytesPerPixel;
    const size_t pixelBytes = frame.bytesPerPixel;
    auto stencil = [&](s32 x, s32 y) { return pixels[size_t(y) * rowBytes + size_t(x) * pixelBytes]; };
    buildMask(
        *this, SScanRect(draw, frame), [&](s32 x, s32 y) { return stencil(x, y) != 0; },
        [&](u8& entry, s32 x, s32 y) { entry |= stencil(x, y); });
}

u32 CGPUAnalyzer::registerValueName(const char* name)
{
    const s32 known = findValueName(name);
    if (known >= 0) {
        return u32(known);
    }
    m_valueNames.emplace_back(name != nullptr ? name : "");
    return u32(m_valueNames.size() - 1);
}

s32 CGPUAnalyzer::findValueName(const char* name) const
{
    const std::string wanted = name != nullptr ? name : "";
    const auto it = std::find(m_valueNames.begin(), m_valueNames.end(), wanted);
    return it != m_valueNames.end() ? s32(it - m_valueNames.begin()) : -1;
}

void CGPUAnalyzer::setDrawValue(std::vector<s32>& values, u32 index, s32 value)
{
    if (values.size() <= index) {
        values.resize(size_t(index) + 1, 0);
    }
    values[index] = value;
}

s32 CGPUAnalyzer::getDrawValue(const SCaptureDrawRecord& draw, const char* name, s32 fallback) const
{
    const s32 index = findValueName(name);
    if (index < 0 || size_t(index) >= draw.values.size()) {
        return fallback;
    }
    return draw.values[size_t(index)];
}

SGPUCapture& CGPUAnalyzer::beginCapture(s32 mode, u32 width, u32 height)
{
    endCapture();
    m_capture = SGPUCapture();
    m_capture.mode = mode;
    m_capture.width = width;
    m_capture.height = height;
    m_captureActive = true;
    m_draws.clear();
    m_nextDrawId = 0;
    return m_capture;
}

void CGPUAnalyzer::endCapture()
{
    endDrawCall();
    m_captureActive = false;
}

SCaptureDrawRecord* CGPUAnalyzer::beginDrawCall(s32 x0, s32 y0, s32 x1, s32 y1)
{
    if (!m_captureActive) {
        return nullptr;
    }
    endDrawCall();
    m_draw = SCaptureDrawRecord();
    m_draw.capture = &m_capture;
    m_draw.id = m_nextDrawId++;
    m_draw.viewport[0] = x0;
    m_draw.viewport[1] = y0;
    m_draw.viewport[2] = x1;
    m_draw.viewport[3] = y1;
    m_drawOpen = true;
    return &m_draw;
}

void CGPUAnalyzer::endDrawCall()
{
    if (!m_drawOpen) {
        return;
    }
    m_draws.push_back(std::move(m_draw));
    m_drawOpen = false;
}

void CGPUAnalyzer::clearMask(SGPUCapture& capture)
{
    capture.mask.clear();
    capture.minX = 0x7FFFFFFF;
    capture.minY = 0x7FFFFFFF;
    capture.maxX = 0;
    capture.maxY = 0;
}

void CGPUAnalyzer::storeMaskRegions(const char* const* names, u32 count, SCaptureDrawRecord& draw)
{
    if (draw.capture == nullptr || draw.capture != &m_capture) {
        return;
    }
    SGPUCapture& capture = m_capture;
    for (u32 i = 0; i < count && i < 8; ++i) {
        SPixelRegion region;
        region.x = capture.minX;
        region.y = capture.minY;
        region.width = capture.maskWidth();
        region.height = capture.maskHeight();
        if (capture.mask.size() != size_t(region.width) * region.height) {
            region.width = 0;
            region.height = 0;
        }
        region.pixels.resize(size_t(region.width) * region.height);
        const u8 bit = u8(1u << i);
        for (size_t p = 0; p < region.pixels.size(); ++p) {
            region.pixels[p] = (capture.mask[p] & bit) != 0 ? 1 : 0;
        }
        capture.regions.push_back(std::move(region));
        setDrawValue(draw.values, registerValueName(names[i]), s32(capture.regions.size() - 1));
    }
}

void CGPUAnalyzer::markDrawPixels(SGPUCapture& capture, u8 bit, const SCaptureDrawRecord& draw)
{
    const size_t frameSize = size_t(capture.width) * capture.height;
    if (capture.drawMap.size() != frameSize) {
        capture.drawMap.assign(frameSize, -1);
    }
    const u32 width = capture.maskWidth();
    const u32 height = capture.maskHeight();
    if (capture.mask.size() != size_t(width) * height) {
        return;
    }
    for (u32 y = 0; y < height; ++y) {
        const s64 frameY = s64(capture.minY) + y;
        for (u32 x = 0; x < width; ++x) {
            const s64 frameX = s64(capture.minX) + x;
            if ((capture.mask[size_t(y) * width + x] & bit) == 0 || frameX >= capture.width ||
                frameY >= capture.height) {
                continue;
            }
            capture.drawMap[size_t(frameY) * capture.width + size_t(frameX)] = draw.id;
        }
    }
}

// ---- What the driver's capture passes keep here ----

void CGPUAnalyzer::registerQuery(video::IVideoDriver& driver, SCaptureDrawRecord& draw, const char* name, u32 kind)
{
    // The feature each query kind needs, in E_QUERY_TYPE order.
    static constexpr u32 kQueryFeatures[video::EQT_COUNT] = {
        video::EVDF_QUERY_SAMPLE_COUNT,
        video::EVDF_QUERY_PREDICATE,
        video::EVDF_QUERY_PREDICATE_CONSERVATIVE,
        video::EVDF_QUERY_PRIMITIVES_GENERATED,
        video::EVDF_QUERY_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN,
        video::EVDF_QUERY_TIME_ELAPSED,
    };
    const u32 index = registerValueName(name);
    setDrawValue(draw.values, index, 0);
    if (kind >= video::EQT_COUNT || !driver.queryFeature(kQueryFeatures[kind])) {
        return;
    }
    SCaptureQuery query;
    query.valueIndex = index;
    query.query = driver.createQuery(kind);
    if (query.query) {
        draw.queries.push_back(std::move(query));
    }
}

void CGPUAnalyzer::beginPendingQueries(video::IVideoDriver& driver, SCaptureDrawRecord& draw)
{
    for (SCaptureQuery& query : draw.queries) {
        if (!query.running) {
            driver.beginQuery(query.query.get());
            query.running = true;
        }
    }
}

void CGPUAnalyzer::endPendingQueries(video::IVideoDriver& driver, SCaptureDrawRecord& draw)
{
    for (SCaptureQuery& query : draw.queries) {
        if (query.running) {
            driver.endQuery(query.query.get());
            query.running = false;
        }
    }
}

void CGPUAnalyzer::endDraw(video::IVideoDriver& driver)
{
    if (!m_drawOpen) {
        return;
    }
    endPendingQueries(driver, m_draw);
    for (const SCaptureQuery& query : m_draw.queries) {
        setDrawValue(m_draw.values, query.valueIndex, s32(query.query->getResult()));
    }
    endDrawCall();
}

bool CGPUAnalyzer::popStates(SPendingDriverStates& states)
{
    if (m_stateStack.empty()) {
        return false;
    }
    states = m_stateStack.back();
    m_stateStack.pop_back();
    return true;
}

u32 CGPUAnalyzer::getPrimitiveClass(u32 primitiveType)
{
    switch (primitiveType) {
    case video::EPT_POINTS:
        return 1;
    case video::EPT_LINE_STRIP:
    case video::EPT_LINE_LOOP:
    case video::EPT_LINES:
        return 2;
    case video::EPT_TRIANGLE_STRIP:
    case video::EPT_TRIANGLE_FAN:
    case video::EPT_TRIANGLES:
        return 3;
    default:
        return 0;
    }
}

video::IBuffer* CGPUAnalyzer::getTransformFeedbackBuffer(video::IVideoDriver& driver, SCaptureDrawRecord& draw)
{
    // Room for the vertices of a large draw; what does not fit is not kept.
    constexpr u32 kFeedbackBytes = 64 * 1024;
    if (!draw.transformFeedbackBuffer) {
        draw.transformFeedbackBuffer = driver.createBuffer(
            video::SBufferDesc(video::EBT_VERTEX, video::EBU_STREAM | video::EBU_READ, kFeedbackBytes));
    }
    return draw.transformFeedbackBuffer.get();
}

// ---- end of what the capture passes keep ----

}  // namespace tessel::debugger
