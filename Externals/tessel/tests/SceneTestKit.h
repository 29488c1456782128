#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/scene/ISceneProcessor.h"
#include "tessel/video/IVideoDriver.h"

// Small doubles of the scene tests: a node that records what happens to it,
// a processor that records its notifications, an animator and a driver that
// records the transforms it is given.
namespace tesseltest {

using tessel::f32;
using tessel::s32;
using tessel::u32;

// An empty node that reports its animations, visibility flips and drawing
// into a shared log, and draws one part when it is registered.
class CLogNode : public tessel::scene::CEmptySceneNode {
public:
    explicit CLogNode(const char* name, std::vector<std::string>* log = nullptr, bool draws = false)
        : m_log(log), m_draws(draws)
    {
        setName(name);
    }

    void onAnimate(f32 timeMs) override
    {
        note("animate " + getName() + " " + std::to_string(static_cast<int>(timeMs)));
        CEmptySceneNode::onAnimate(timeMs);
    }
    void onVisibilityChanged(bool visible) override { note("visibility " + getName() + (visible ? " on" : " off")); }
    void accept(tessel::scene::IRenderableVisitor& visitor) override
    {
        if (m_draws) {
            visitor.visit(*this, 0);
        }
    }
    bool onRegisterSceneNode(u32 context) override;
    void render(u32 part) override { note("render " + getName() + " " + std::to_string(part)); }

    std::string uid;
    std::string scope;
    const char* getUID() const override { return uid.c_str(); }
    const char* getScopeID() const override { return scope.c_str(); }
    u32 registerPass = 4;

private:
    void note(const std::string& line)
    {
        if (m_log != nullptr) {
            m_log->push_back(line);
        }
    }

    std::vector<std::string>* m_log;
    bool m_draws;
};

using LogNodePtr = boost::intrusive_ptr<CLogNode>;

// Records every notification as text; may claim the update.
class CLogProcessor : public tessel::scene::ISceneProcessor {
public:
    explicit CLogProcessor(std::vector<std::string>* log) : m_log(log) {}

    bool update(tessel::scene::CSceneManager& /*manager*/, bool postAnimateOnly) override
    {
        m_log->push_back(postAnimateOnly ? "update post" : "update");
        return handlesUpdate;
    }
    void registerSceneNodes(tessel::scene::CSceneManager&, tessel::scene::ISceneNode* const*, u32) override {}
    void registerSceneNodes(tessel::scene::CSceneManager&, tessel::scene::ISceneNode*) override {}
    void onNodeChanged(tessel::scene::ISceneNode* parent, tessel::scene::ISceneNode* node) override
    {
        m_log->push_back("node " + nameOf(parent) + " " + nameOf(node));
    }
    void onVisibilityChanged(tessel::scene::ISceneNode* node) override { m_log->push_back("visible " + nameOf(node)); }
    void onActiveCameraChanged(tessel::scene::CSceneManager&) override { m_log->push_back("camera"); }
    void onSceneManagerChanged(tessel::scene::CSceneManager*, tessel::scene::ISceneNode* node) override
    {
        m_log->push_back("manager " + nameOf(node));
    }
    u32 getUpdatedCount() const override { return 7; }

    bool handlesUpdate = false;

private:
    static std::string nameOf(tessel::scene::ISceneNode* node) { return node != nullptr ? node->getName() : "-"; }

    std::vector<std::string>* m_log;
};

// Moves its node along x by the time it is given; clones itself.
class CMoveAnimator : public tessel::scene::ISceneNodeAnimator {
public:
    void animateNode(tessel::scene::ISceneNode* node, f32 timeMs) override
    {
        tessel::core::vector3df position = node->getPosition();
        position.X += timeMs;
        node->setPosition(position);
    }
    boost::intrusive_ptr<ISceneNodeAnimator> createClone(tessel::scene::ISceneNode*) override
    {
        return new CMoveAnimator;
    }
    void onAttach(tessel::scene::ISceneNode*) override { ++attached; }
    void onDetach(tessel::scene::ISceneNode*) override { ++detached; }

    int attached = 0;
    int detached = 0;
};

// Keeps every transform it is handed, in order.
class CTransformDriver : public tessel::video::IVideoDriver {
public:
    CTransformDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }

    struct STransform {
        tessel::video::E_TRANSFORMATION_STATE slot;
        tessel::core::matrix4 matrix;
    };
    std::vector<STransform> transforms;

protected:
    void applyTransform(tessel::video::E_TRANSFORMATION_STATE slot, const tessel::core::matrix4& matrix) override
    {
        transforms.push_back({slot, matrix});
    }
};

}  // namespace tesseltest
