/*
 * Stands in for the particle buffer manager during a test and keeps a text log of the calls made
 * to it. Each override formats its arguments into one line through record and passes the call on
 * to the base class, so the real buffer work still happens. The constructor installs the object
 * and the destructor puts the earlier manager back, so nested recorders must be destroyed in
 * reverse order of creation.
 */
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tessel/collada/ps/CParticleSystemBufferManager.h"

namespace tesseltest {

// A shared particle buffer manager that notes every call a particle system
// or node makes ("reserve 0 100 4 6") before doing it, installed in place of
// the engine's for the life of the object.
class CRecordingBufferManager : public tessel::collada::ps::CParticleSystemBufferManager {
public:
    using Base = tessel::collada::ps::CParticleSystemBufferManager;
    using s32 = tessel::s32;
    using u32 = tessel::u32;

    CRecordingBufferManager() : m_previous(setInstance(this)) {}
    ~CRecordingBufferManager() override { setInstance(m_previous); }

    // The reference stays tied to the recorder and shows later calls too; a test that needs a
    // snapshot has to copy it.
    const std::vector<std::string>& getCalls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    void acquireSlot(tessel::collada::ps::IColladaParticleSystem& system, s32& slot) override
    {
        // The base call comes first here because it is what fills in slot; recording earlier would
        // log the caller's old value.
        Base::acquireSlot(system, slot);
        record("acquireSlot %d", slot);
    }
    bool releaseSlot(s32 slot) override
    {
        record("releaseSlot %d", slot);
        return Base::releaseSlot(slot);
    }
    void bindBuffers(s32 slot) override
    {
        record("bindBuffers %d", slot);
        Base::bindBuffers(slot);
    }
    void registerSystem(s32 slot, s32 kind) override
    {
        record("registerSystem %d %d", slot, kind);
        Base::registerSystem(slot, kind);
    }
    void reserve(s32 slot, s32 particleCount, s32 verticesPerParticle, s32 indicesPerParticle) override
    {
        record("reserve %d %d %d %d", slot, particleCount, verticesPerParticle, indicesPerParticle);
        Base::reserve(slot, particleCount, verticesPerParticle, indicesPerParticle);
    }
    void mapBuffers(s32 slot, u32 flags) override
    {
        record("mapBuffers %d %u", slot, flags);
        Base::mapBuffers(slot, flags);
    }
    void setSystemStart(s32 slot, s32 firstVertex, s32 firstIndex) override
    {
        record("setSystemStart %d %d %d", slot, firstVertex, firstIndex);
        Base::setSystemStart(slot, firstVertex, firstIndex);
    }
    void endSystemBake(s32 slot, s32 kind, tessel::video::CMaterial* const* material, s32* batchToDraw,
                       bool* closeBatch, bool wrote) override
    {
        // Reads closeBatch before the base call, which receives the pointer and could change the
        // flag. A null pointer is logged as 0, the same as false. The material and batchToDraw
        // pointers are left out of the line.
        record("endSystemBake %d %d %d %d", slot, kind, closeBatch != nullptr && *closeBatch ? 1 : 0, wrote ? 1 : 0);
        Base::endSystemBake(slot, kind, material, batchToDraw, closeBatch, wrote);
    }
    void drawNextBatch(s32 slot) override
    {
        record("drawNextBatch %d", slot);
        Base::drawNextBatch(slot);
    }
    void countDrawn(s32 slot, s32 kind) override
    {
        record("countDrawn %d %d", slot, kind);
        Base::countDrawn(slot, kind);
    }
    void finishFrameIfDone(s32 slot, s32 kind) override
    {
        record("finishFrameIfDone %d %d", slot, kind);
        Base::finishFrameIfDone(slot, kind);
    }

private:
    // The format is argument 2 and the values start at 3 because the hidden this pointer counts as
    // argument 1.
    void record(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[128];
        va_list args;
        va_start(args, format);
        // Cuts a line at 127 characters. The longest, reserve with four 32-bit numbers, needs at
        // most 55.
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        m_calls.emplace_back(line);
    }

    // Kept only to be reinstalled; this class never deletes it.
    Base* m_previous;
    std::vector<std::string> m_calls;
};

}  // namespace tesseltest
