#include "tessel/debugger/CGPUDebugger.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/ISceneNode.h"
#include "zkf/debugger/ObjectIds.h"

namespace tessel::debugger {

namespace {

using Animator = collada::IColladaSceneNodeAnimator;

// A node counts as part of the live scene when it and its parents are
// visible and it hangs in a parent's child list.
bool isActiveNode(const scene::ISceneNode& node)
{
    constexpr u32 kActive = scene::ESNF_VISIBLE | scene::ESNF_PARENT_VISIBLE;
    return (node.getFlags() & kActive) == kActive && node.getParent() != nullptr;
}

int32_t floatBits(f32 value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The part of a path after its last slash or backslash.
const char* withoutFolders(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    return name;
}

}  // namespace

void CGPUDebugger::registerAnimator(const Animator* animator, const scene::ISceneNode* node)
{
    if (animator == nullptr || node == nullptr) {
        return;
    }
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    m_animators.emplace(animator, node);
    m_animatorsByTarget.emplace(node, animator);
}

void CGPUDebugger::unregisterAnimator(const Animator* animator)
{
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    const auto found = m_animators.find(animator);
    if (found == m_animators.end()) {
        return;
    }
    const bool watched = animator == m_watchedAnimator;
    if (watched) {
        clearAnimatorWatch();
    }
    // Every entry naming it, also under nodes it was registered with later:
    // none may outlive the animator.
    for (auto entry = m_animatorsByTarget.begin(); entry != m_animatorsByTarget.end();) {
        entry = entry->second == animator ? m_animatorsByTarget.erase(entry) : std::next(entry);
    }
    m_animators.erase(found);
    zkf::debugger::ObjectIds::Forget(animator);
    if (watched) {
        sendAnimatorListFromAnyThread();
    }
}

void CGPUDebugger::unregisterAnimatorTarget(const scene::ISceneNode* node)
{
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    bool watched = false;
    const auto [first, last] = m_animatorsByTarget.equal_range(node);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == m_watchedAnimator) {
            clearAnimatorWatch();
            watched = true;
        }
        // Only the entry made with this node: an animator registered first
        // with another node stays under that one.
        const auto registered = m_animators.find(entry->second);
        if (registered != m_animators.end() && registered->second == node) {
            m_animators.erase(registered);
            zkf::debugger::ObjectIds::Forget(entry->second);
        }
    }
    m_animatorsByTarget.erase(first, last);
    if (watched) {
        sendAnimatorListFromAnyThread();
    }
}

size_t CGPUDebugger::getAnimatorCount() const
{
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    return m_animators.size();
}

const Animator* CGPUDebugger::getWatchedAnimator() const
{
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    return m_watchedAnimator;
}

void CGPUDebugger::clearAnimatorWatch()
{
    m_animatorFrames = 0;
    m_watchedAnimator = nullptr;
    m_watchedAnimatorTarget = nullptr;
}

void CGPUDebugger::watchAnimator(uint32_t id)
{
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    clearAnimatorWatch();
    if (id == 0) {
        return;
    }
    const auto found = m_animators.find(static_cast<const Animator*>(zkf::debugger::ObjectIds::Find(id)));
    if (found == m_animators.end()) {
        sendAnimatorList();
        return;
    }
    m_watchedAnimator = found->first;
    m_watchedAnimatorTarget = found->second;
    sendAnimatorDetails(*found->first);
}

void CGPUDebugger::sendAnimatorListFromAnyThread()
{
    // The host writes to the tool only from the render thread; a message
    // written from another one could interleave with the frame's own.
    if (isRenderThread()) {
        sendAnimatorList();
    } else {
        m_animatorListOwed = true;
    }
}

void CGPUDebugger::sendAnimatorList()
{
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    std::vector<const Animator*> listed;
    for (const auto& [animator, node] : m_animators) {
        if (isActiveNode(*node)) {
            listed.push_back(animator);
        }
    }
    m_animatorPacket.Begin(EOM_ANIMATORS).WriteInt32(static_cast<int32_t>(listed.size()));
    for (const Animator* animator : listed) {
        char name[256];
        std::snprintf(name, sizeof name, "%s", animator->getName());
        m_animatorPacket.WriteString(name).WriteUInt32(zkf::debugger::ObjectIds::GetId(animator));
    }
    Send(m_animatorPacket);
}

void CGPUDebugger::sendAnimatorDetails(const Animator& animator)
{
    // Sources: the libraries of the animator's set, one clip each spanning
    // the library's time range.
    const boost::intrusive_ptr<collada::CAnimationSet>& set = const_cast<Animator&>(animator).getAnimationSet();
    const u32 sources = set ? set->getDatabaseCount() : 0;
    m_animatorPacket.Begin(EOM_ANIMATOR).WriteUInt32(sources);
    for (u32 i = 0; i < sources; ++i) {
        const collada::CColladaDatabase* database = set->getDatabase(i);
        const char* file = database != nullptr && database->getFileName() != nullptr ? database->getFileName() : "";
        const s32 library = static_cast<s32>(i);
        m_animatorPacket.WriteString(withoutFolders(file))
            .WriteUInt32(1u)
            .WriteString(withoutFolders(file))
            .WriteUInt32(static_cast<uint32_t>(set->getLibraryStart(library)))
            .WriteUInt32(static_cast<uint32_t>(set->getLibraryEnd(library)));
    }
    // The tree of animation nodes: the animator alone, valued by its kind.
    m_animatorPacket.WriteString(animator.getName())
        .WriteUInt32(static_cast<uint32_t>(animator.getKind()))
        .WriteInt32(0);
    Send(m_animatorPacket);
}

void CGPUDebugger::sendAnimatorState()
{
    // Built and sent under the lock: another thread may otherwise unregister
    // and destroy the animator while its tree is being read.
    zkf::Mutex::ScopedLock lock(m_animatorLock);
    if (m_animatorListOwed) {
        m_animatorListOwed = false;
        sendAnimatorList();
    }
    if (m_watchedAnimator == nullptr || m_animatorFrames == 0) {
        return;
    }
    m_animatorPacket.Begin(EOM_ANIMATOR_STATE)
        .WriteInt64(static_cast<int64_t>(os::Timer::getRealTimeMicroseconds()))
        // The animator itself, active with full weight, is neither a clip
        // nor a blend node.
        .WriteUInt8(1)
        .WriteInt32(floatBits(1.0f))
        .WriteUInt32(0u);
    Send(m_animatorPacket);
    if (m_animatorFrames > 0) {
        --m_animatorFrames;
    }
}

}  // namespace tessel::debugger
