#pragma once

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class ISceneNode;
}

namespace tessel::collada {

class CTrackCallbackTable;
class IColladaSceneNodeAnimator;

// Told the motion values an animator writes for its bound node.
class IMotionListener {
public:
    virtual ~IMotionListener() = default;
    virtual void onPreDelete() {}
    virtual void onTranslation(const core::vector3df& translation) = 0;
    virtual void onRotation(const core::quaternion& rotation) = 0;
};

// Accumulates motion into the node's relative transformation: each value
// multiplies the node's current relative transformation by a matrix holding
// the latest translation or rotation.
class CMotionTransformListener final : public IMotionListener {
public:
    explicit CMotionTransformListener(scene::ISceneNode* node) : m_Node(node) {}

    void onTranslation(const core::vector3df& translation) override;
    void onRotation(const core::quaternion& rotation) override;

private:
    void apply(const core::matrix4& change);

    scene::ISceneNode* m_Node;  // the relay's node, which owns the relay
    core::matrix4 m_Translation;
    core::matrix4 m_Rotation;
};

// Relays the motion values (translation, type 1; rotations, types 5 and 9)
// an animator writes for the node it is bound to, to the relay's listeners
// in order. A Collada root keeps one relay.
class CAnimatorMotionRelay : public IReferenceCounted {
public:
    // With `addDefaultListener`, a CMotionTransformListener of `node` is the
    // first listener.
    CAnimatorMotionRelay(scene::ISceneNode* node, IColladaSceneNodeAnimator* animator, bool addDefaultListener);
    ~CAnimatorMotionRelay() override;

    CAnimatorMotionRelay(const CAnimatorMotionRelay&) = delete;
    CAnimatorMotionRelay& operator=(const CAnimatorMotionRelay&) = delete;

    void addListener(std::unique_ptr<IMotionListener> listener) { m_Listeners.push_back(std::move(listener)); }
    size_t getListenerCount() const { return m_Listeners.size(); }
    scene::ISceneNode* getNode() const { return m_Node; }
    // The animator's value hook the relay listens on.
    const boost::intrusive_ptr<CTrackCallbackTable>& getValueHook() const { return m_Hook; }

    void relayTranslation(const core::vector3df& translation);
    void relayRotation(const core::quaternion& rotation);

private:
    scene::ISceneNode* m_Node;
    std::vector<std::unique_ptr<IMotionListener>> m_Listeners;
    u8 m_Flags = 0;
    boost::intrusive_ptr<CTrackCallbackTable> m_Hook;
};

}  // namespace tessel::collada
