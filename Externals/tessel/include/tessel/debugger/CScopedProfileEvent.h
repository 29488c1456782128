#pragma once

#include <cstdint>

// The engine's profiling scopes: id (the index) and the name the tools show.
#define TESSEL_PROFILE_SCOPES(X)                                    \
    X(EPS_SCOPE, "[Tessel] scope")                                  \
    X(EPS_RUN, "[Tessel] run")                                      \
    X(EPS_CLEAR, "[Tessel] clear")                                  \
    X(EPS_CLEAR_IMPL, "[Tessel] clear impl")                        \
    X(EPS_SWAP, "[Tessel] swap")                                    \
    X(EPS_DRAW, "[Tessel] draw")                                    \
    X(EPS_DRAW_IMPL, "[Tessel] drawImpl")                           \
    X(EPS_REDRAW, "[Tessel] redraw")                                \
    X(EPS_TEX_BIND, "[Tessel] texBind")                             \
    X(EPS_TEX_LOCK, "[Tessel] texLock")                             \
    X(EPS_TEX_UNLOCK, "[Tessel] texUnlock")                         \
    X(EPS_MAP_IMPL, "[Tessel] mapImpl")                             \
    X(EPS_UNMAP_IMPL, "[Tessel] unmapImpl")                         \
    X(EPS_FLUSH_MAPPED_RANGE_IMPL, "[Tessel] flushMappedRangeImpl") \
    X(EPS_PUSH_RENDER_TARGET, "[Tessel] pushRenderTarget")          \
    X(EPS_POP_RENDER_TARGET, "[Tessel] popRenderTarget")            \
    X(EPS_BIND_RENDER_TARGET, "[Tessel] bind render target")        \
    X(EPS_BEGIN_QUERY, "[Tessel] beginQuery")                       \
    X(EPS_END_QUERY, "[Tessel] endQuery")                           \
    X(EPS_PUSH_SYNC, "[Tessel] pushSync")                           \
    X(EPS_SKIN, "[Tessel] skin")                                    \
    X(EPS_MORPH, "[Tessel] morph")                                  \
    X(EPS_PS_APPLY_FORCES, "[Tessel] ps - applyPForces")

namespace tessel::debugger {

struct SDrawInfo;

enum EProfileScope : uint32_t {
#define TESSEL_PROFILE_SCOPE_ID(id, name) id,
    TESSEL_PROFILE_SCOPES(TESSEL_PROFILE_SCOPE_ID)
#undef TESSEL_PROFILE_SCOPE_ID
        EPS_COUNT,
    // No scope open; a scope object holding it closes nothing.
    EPS_NONE = 255,
};

inline constexpr const char* kProfileScopeNames[EPS_COUNT] = {
#define TESSEL_PROFILE_SCOPE_NAME(id, name) name,
    TESSEL_PROFILE_SCOPES(TESSEL_PROFILE_SCOPE_NAME)
#undef TESSEL_PROFILE_SCOPE_NAME
};

// Brackets a costly engine step for the developer tools: opens the scope with
// the engine debugger when it exists and records scopes, and closes it when
// the object goes. Scope objects live on the stack of the thread doing the
// work, so scopes close innermost first.
class CScopedProfileEvent {
public:
    // EPS_NONE opens nothing: the destructor could not tell it was opened.
    explicit CScopedProfileEvent(uint32_t id);
    // A scope with its own label (id EPS_SCOPE); the label must outlive the
    // frame.
    explicit CScopedProfileEvent(const char* label);
    // A draw scope: the draw's streams go to the trace and the reports.
    CScopedProfileEvent(uint32_t id, const SDrawInfo& draw);
    ~CScopedProfileEvent()
    {
        if (m_id != EPS_NONE) {
            close();
        }
    }

    CScopedProfileEvent(const CScopedProfileEvent&) = delete;
    CScopedProfileEvent& operator=(const CScopedProfileEvent&) = delete;

    // The scope opened, or EPS_NONE when recording was off.
    uint32_t getId() const { return m_id; }

    // The table's name; "unknown" for EPS_NONE and any id past the table.
    static const char* getScopeName(uint32_t id);

private:
    void open(uint32_t id, const char* name, const SDrawInfo* draw);
    void close();

    uint32_t m_id;
};

}  // namespace tessel::debugger
