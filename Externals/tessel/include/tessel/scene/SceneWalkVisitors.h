#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/scene/ISceneNode.h"
#include "zkf/core/StringUtils.h"

namespace tessel::scene {

// The small per-node actions of walkSubtree: the per-frame passes, the
// searches and the collection by type. Each is a value made by its caller.

// The animation step: animators, then the absolute matrix. A hidden node
// with ESNF_SKIP_WHEN_HIDDEN is skipped with its subtree unless forced.
struct SAnimateVisitor {
    static constexpr bool kClearsDirty = true;
    f32 timeMs;
    bool force;

    bool visit(ISceneNode& node) const
    {
        const u32 flags = node.getFlags();
        if (!force && (flags & ESNF_SKIP_WHEN_HIDDEN) != 0 && !node.isTrulyVisible()) {
            return false;
        }
        node.onAnimate(timeMs);
        if (node.updateAbsolutePosition()) {
            node.setFlagBits(ESNF_ABSOLUTE_DIRTY, true);
        }
        return true;
    }
    bool isDone() const { return false; }
};

// The transform pass: nodes with per-frame update on (and visible, when they
// skip while hidden), or every node when forced.
struct SUpdateAbsolutePositionVisitor {
    static constexpr bool kClearsDirty = true;
    bool force;

    bool visit(ISceneNode& node) const
    {
        const u32 flags = node.getFlags();
        const bool enabled =
            (flags & ESNF_UPDATE_ENABLED) != 0 && ((flags & ESNF_SKIP_WHEN_HIDDEN) == 0 || node.isTrulyVisible());
        if (!force && !enabled) {
            return false;
        }
        if (node.updateAbsolutePosition()) {
            node.setFlagBits(ESNF_ABSOLUTE_DIRTY, true);
        }
        return true;
    }
    bool isDone() const { return false; }
};

// The post-animation pass over truly visible nodes.
struct SAnimatePostVisitor {
    static constexpr bool kClearsDirty = false;
    f32 timeMs;

    bool visit(ISceneNode& node) const
    {
        if (!node.isTrulyVisible()) {
            return false;
        }
        node.onAnimatePost(timeMs);
        return true;
    }
    bool isDone() const { return false; }
};

// The find family: the first node whose key matches ends the walk.
template <class Match>
struct SFindVisitor {
    static constexpr bool kClearsDirty = false;
    Match match;
    ISceneNode* found = nullptr;

    bool visit(ISceneNode& node)
    {
        if (match(node)) {
            found = &node;
        }
        return true;
    }
    bool isDone() const { return found != nullptr; }
};

struct SMatchName {
    const char* name;
    bool operator()(const ISceneNode& node) const { return zkf::Stricmp(node.getName().c_str(), name) == 0; }
};
struct SMatchUID {
    const char* uid;
    // A node without a UID (a scene root without a file) never matches.
    bool operator()(const ISceneNode& node) const
    {
        const char* own = node.getUID();
        return own != nullptr && zkf::Stricmp(own, uid) == 0;
    }
};
struct SMatchScopeID {
    const char* scopeId;
    bool operator()(const ISceneNode& node) const { return zkf::Stricmp(node.getScopeID(), scopeId) == 0; }
};
struct SMatchId {
    s32 id;
    bool operator()(const ISceneNode& node) const { return node.getID() == id; }
};
struct SMatchType {
    u32 type;
    bool operator()(const ISceneNode& node) const { return type == ESNT_ANY || node.getType() == type; }
};

using SFindByNameVisitor = SFindVisitor<SMatchName>;
using SFindByUIDVisitor = SFindVisitor<SMatchUID>;
using SFindByScopeIDVisitor = SFindVisitor<SMatchScopeID>;
using SFindByIdVisitor = SFindVisitor<SMatchId>;
using SFindByTypeVisitor = SFindVisitor<SMatchType>;

// Every node of a type (every node for ESNT_ANY), in walk order.
struct SCollectByTypeVisitor {
    static constexpr bool kClearsDirty = false;
    u32 type;
    std::vector<boost::intrusive_ptr<ISceneNode>>* out;

    bool visit(ISceneNode& node) const
    {
        if (type == ESNT_ANY || node.getType() == type) {
            out->emplace_back(&node);
        }
        return true;
    }
    bool isDone() const { return false; }
};

}  // namespace tessel::scene
