// The engine debugger's capture filters: which filter the driver reads draw
// by draw, the default filter the tool sets, and the capture sequence that
// measures what drawing, rasterising and texture fetching cost.

#include <algorithm>

#include "tessel/IDevice.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CRenderTargetStack.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/debugger/Debugger.h"

namespace tessel::debugger {

namespace {

// Below every nesting a scope can reach: the draws are outside any listed
// named scope.
constexpr int32_t kFilterOutside = -1000000;
// Written at the head of the results message, so the receiver can cut the flat list of records
// into variants of eight frames.
constexpr int32_t kCaptureFramesPerVariant = 8;

// One variant of the capture sequence: its frames, all captured.
void appendCaptureVariant(std::vector<SCaptureFilter>& sequence, const std::string& label, uint8_t drawOff,
                          uint8_t rasterOff, uint8_t textureFetchOff, const std::string* name)
{
    for (int32_t i = 0; i < kCaptureFramesPerVariant; ++i) {
        // The reference holds for this pass of the loop alone, since the next emplace_back may
        // move the records.
        SCaptureFilter& record = sequence.emplace_back();
        record.label = label;
        record.drawOff = drawOff;
        record.rasterOff = rasterOff;
        record.textureFetchOff = textureFetchOff;
        record.capturing = 1;
        if (name != nullptr) {
            record.names.insert(name);
            record.nameFilter = 1;
        }
    }
}

}  // namespace

// Runs on whichever filter startFilterFrame made current. Every call raises the nesting, whatever
// the scope's id, and endFilterScope is its counterpart.
void CGPUDebugger::beginFilterScope(const SScopeRecord& record)
{
    SCaptureFilter& current = *m_currentFilter;
    // Outside a named scope the count starts from -1000000, so three nested scopes give -999997,
    // still far below zero.
    ++current.nesting;
    switch (record.id) {
    case EPS_SCOPE:
        if (current.nameFilter != 0 && record.name != nullptr) {
            const std::string_view name(record.name);
            auto entry = m_namedScopeIndex.find(name);
            if (entry == m_namedScopeIndex.end()) {
                const std::string& stored = m_namedScopes.emplace_back(name);
                // The index hands out the address of the stored string, and filters compare names
                // by that address. m_namedScopes must therefore never move its elements as it
                // grows.
                entry = m_namedScopeIndex.emplace(stored, &stored).first;
            }
            enterNamedScope(current, entry->second);
        }
        break;
    case EPS_SWAP:
        // While clearForVisualisation holds the filter, a swap must not bring the frame's filter
        // back in the middle of the clear.
        if (current.hold == 0) {
            setCaptureFilter(&current);
        }
        break;
    case EPS_DRAW:
    case EPS_REDRAW: {
        // The clear waits for the first draw into a target, so a target that is pushed but never
        // drawn into is not cleared.
        if (m_targetClearPending.back() != 0 && isOverrideMode(getCaptureFilter().mode)) {
            clearForVisualisation();
        }
        video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
        if (m_viewportResetPending && driver != nullptr && driver->getRenderTargetStack().getDepth() == 1) {
            m_viewportResetPending = false;
            if (video::IRenderTarget* main = driver->getRenderTargetStack().getBottom()) {
                // Setting the viewport to its own value is deliberate: it makes the main target
                // take its full viewport again after a frame with rasterising off.
                main->setViewport(main->getViewport());
            }
        }
        break;
    }
    case EPS_DRAW_IMPL:
        selectDrawFilter(current);
        break;
    case EPS_PUSH_RENDER_TARGET:
        m_targetClearPending.push_back(isOverrideMode(getCaptureFilter().mode) ? 1 : 0);
        break;
    case EPS_POP_RENDER_TARGET:
        // The main target's entry stays, whatever pops an unbalanced frame
        // makes.
        if (m_targetClearPending.size() > 1) {
            m_targetClearPending.pop_back();
        }
        break;
    default:
        break;
    }
}

// A count that falls below zero snaps back to the outside value. From 2 the ends give 1, then 0,
// then -1000000; from -999997 a single end gives -1000000 as well.
void CGPUDebugger::endFilterScope()
{
    SCaptureFilter& current = *m_currentFilter;
    if (--current.nesting < 0) {
        current.nesting = kFilterOutside;
    }
}

// Clears the current target to white with recording off and no filter in force, then restores
// both. Without a driver it returns early and leaves the clear pending.
void CGPUDebugger::clearForVisualisation()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    const int32_t recording = m_recording;
    m_recording = 0;
    // Taken before the filter is set to null, because its address is what puts the same filter
    // back below.
    const SCaptureFilter& inForce = getCaptureFilter();
    const uint8_t hold = m_currentFilter->hold;
    setCaptureFilter(nullptr);
    m_currentFilter->hold = 1;
    const video::SColor clearColor = driver->getClearColor();
    driver->setClearColor(video::SColor(255, 255, 255, 255));
    driver->clearBuffers(1);
    driver->setClearColor(clearColor);
    m_recording = recording;
    m_targetClearPending.back() = 0;
    setCaptureFilter(&inForce);
    m_currentFilter->hold = hold;
}

// Steps a running sequence by one record, then prepares the current filter for the frame.
// m_sequenceIndex is the next record to use, or -1 when no sequence runs.
void CGPUDebugger::startFilterFrame()
{
    if (m_sequenceIndex != -1) {
        const int64_t now = static_cast<int64_t>(os::Timer::getRealTimeMicroseconds());
        // A record ends when the next frame starts. With 32 records, the first call starts record
        // 0, the second ends it and starts record 1, and the 33rd ends record 31 and sends the
        // results.
        m_currentFilter->end = now;
        if (m_sequenceIndex < static_cast<int32_t>(m_sequence.size())) {
            m_currentFilter = &m_sequence[static_cast<size_t>(m_sequenceIndex)];
            m_currentFilter->start = now;
            ++m_sequenceIndex;
        } else {
            sendCaptureResults();
            m_currentFilter = &m_defaultFilter;
            m_sequenceIndex = -1;
            os::Timer::setSpeed(1.0f);
        }
    }
    SCaptureFilter& current = *m_currentFilter;
    if (m_targetClearPending.empty()) {
        m_targetClearPending.push_back(0);
    }
    m_targetClearPending.back() = isOverrideMode(current.mode) ? 1 : 0;
    setCaptureFilter(&current);
    current.drawCounter = 0;
    current.nesting = kFilterOutside;
    // A frame after one that rasterised into single pixels gets its full
    // viewport back as well.
    m_viewportResetPending = current.rasterOff != 0 || m_rasterWasOff;
    // Kept for the next frame. If frame 1 has rasterising off and frames 2 and 3 do not, the reset
    // is pending in frames 1 and 2 but not in 3.
    m_rasterWasOff = current.rasterOff != 0;
}

// Reads the fields in the order of the payload and changes the default filter in place. A running
// sequence keeps its own records and meets the new settings when it ends.
void CGPUDebugger::setDefaultFilter(zkf::debugger::PacketReader& reader)
{
    SCaptureFilter& filter = m_defaultFilter;
    filter.mode = reader.ReadInt32();
    filter.drawOff = reader.ReadInt32() != 0 ? 1 : 0;
    filter.rasterOff = reader.ReadInt32() != 0 ? 1 : 0;
    filter.textureFetchOff = reader.ReadInt32() != 0 ? 1 : 0;
    // The bounds travel as signed integers, so -1 arrives as 4294967295, the highest draw number.
    filter.firstDraw = static_cast<uint32_t>(reader.ReadInt32());
    filter.lastDraw = static_cast<uint32_t>(reader.ReadInt32());
    filter.nameFilter = reader.ReadInt32() != 0 ? 1 : 0;
    filter.names.clear();
    const int32_t count = reader.ReadInt32();
    // Every string takes a byte at least: a count past the payload stops
    // there.
    for (int32_t i = 0; i < count && reader.Available() > 0; ++i) {
        const zkf::debugger::DebugString name = reader.ReadString();
        // A name that no scope has entered in the index yet is dropped, since there is no stored
        // address to compare with.
        const auto entry = m_namedScopeIndex.find(std::string_view(name.data(), name.size()));
        if (entry != m_namedScopeIndex.end()) {
            filter.names.insert(entry->second);
        }
    }
}

void CGPUDebugger::sendNamedScopes()
{
    m_packet.Begin(EOM_NAMED_SCOPES).WriteInt32(static_cast<int32_t>(m_namedScopes.size()));
    for (const std::string& name : m_namedScopes) {
        m_packet.WriteString(name);
    }
    Send(m_packet);
}

void CGPUDebugger::startCaptureSequence(int32_t perScope)
{
    // The filter in force may be a record of a running sequence, which is
    // about to go.
    m_currentFilter = &m_defaultFilter;
    setCaptureFilter(m_currentFilter);
    // Nothing is measured yet: the next startFilterFrame picks up record 0.
    m_sequenceIndex = 0;
    m_sequence.clear();
    appendCaptureVariant(m_sequence, "[All]", 0, 0, 0, nullptr);
    appendCaptureVariant(m_sequence, "[All-draw]", 1, 0, 0, nullptr);
    appendCaptureVariant(m_sequence, "[All-raster]", 0, 1, 0, nullptr);
    appendCaptureVariant(m_sequence, "[All-textureFetch]", 0, 0, 1, nullptr);
    // The four general variants make 32 records and each known name adds 24, so five names give
    // 152.
    if (perScope == 1) {
        for (const std::string& name : m_namedScopes) {
            appendCaptureVariant(m_sequence, name, 1, 0, 0, &name);
            appendCaptureVariant(m_sequence, name, 0, 1, 0, &name);
            appendCaptureVariant(m_sequence, name, 0, 0, 1, &name);
        }
    }
    // Engine time stands still while the variants are measured; startFilterFrame sets the speed
    // back to 1 after the last record.
    os::Timer::setSpeed(0.0f);
}

// Called by startFilterFrame once the last record has its end time. Without a connected host the
// measurements are dropped. Durations are in microseconds, from one frame's start to the next.
void CGPUDebugger::sendCaptureResults()
{
    const zkf::debugger::Debugger* host = GetDebugger();
    if (host == nullptr || !host->IsConnected()) {
        return;
    }
    SDebuggerLock lock;
    m_packet.Begin(EOM_CAPTURE_RESULTS)
        .WriteInt32(kCaptureFramesPerVariant)
        .WriteInt32(static_cast<int32_t>(m_sequence.size()));
    for (const SCaptureFilter& record : m_sequence) {
        m_packet.WriteString(record.label)
            .WriteInt64(record.end - record.start)
            .WriteUInt8(record.drawOff)
            .WriteUInt8(record.rasterOff)
            .WriteUInt8(record.textureFetchOff)
            .WriteInt32(static_cast<int32_t>(record.firstDraw))
            .WriteInt32(static_cast<int32_t>(record.lastDraw))
            .WriteUInt8(record.nameFilter);
    }
    Send(m_packet);
}

void CGPUDebugger::resetCaptureFilters()
{
    // A tool that set a filter and went cannot leave the game drawing
    // nothing; a running sequence goes on to its end, unreported.
    m_defaultFilter = SCaptureFilter();
    m_currentFilter = &m_defaultFilter;
    setCaptureFilter(m_currentFilter);
}

}  // namespace tessel::debugger
