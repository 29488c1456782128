#include "zkf/debugger/Tweakable.h"

#include "zkf/core/Assert.h"

namespace zkf::debugger {

Tweakable::Group* Tweakable::Group::FindChild(const std::string& childName) const
{
    for (const std::unique_ptr<Group>& child : children) {
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

Tweakable::Tweakable() : mCurrentGroup(&mRoot) {}

Tweakable::~Tweakable() = default;

void Tweakable::SetClassName(const char* name)
{
    ZKF_ASSERT(mClassName.size() == 0);
    if (mClassName.empty()) {
        mClassName = name ? name : "";
    }
}

void Tweakable::Add(const char* name, VariableType type, void* value)
{
    ZKF_ASSERT(mCurrentGroup != NULL);
    if (mCurrentGroup == nullptr || name == nullptr) {
        return;
    }
    mCurrentGroup->variables[name] = Variable{type, value, std::string(), std::string()};
}

void Tweakable::AddVariable(const char* name, int32_t* value)
{
    Add(name, kInt, value);
}

void Tweakable::AddVariable(const char* name, float* value)
{
    Add(name, kFloat, value);
}

void Tweakable::AddVariable(const char* name, bool* value)
{
    Add(name, kBool, value);
}

void Tweakable::AddVariable(const char* name, std::string* value)
{
    Add(name, kString, value);
}

void Tweakable::AddColorVariable(const char* name, uint32_t* value)
{
    Add(name, kColor, value);
}

void Tweakable::SetVariableInfo(const char* name, const char* range, const char* description)
{
    if (mCurrentGroup == nullptr || name == nullptr) {
        return;
    }
    auto found = mCurrentGroup->variables.find(name);
    if (found == mCurrentGroup->variables.end()) {
        return;
    }
    found->second.range = range ? range : "";
    found->second.description = description ? description : "";
}

void Tweakable::BeginGroup(const char* name)
{
    if (mCurrentGroup == nullptr) {
        return;
    }
    const std::string groupName = name ? name : "";
    Group* child = mCurrentGroup->FindChild(groupName);
    if (child == nullptr) {
        mCurrentGroup->children.push_back(std::make_unique<Group>());
        child = mCurrentGroup->children.back().get();
        child->name = groupName;
        child->parent = mCurrentGroup;
    }
    mCurrentGroup = child;
}

void Tweakable::EndGroup()
{
    if (mCurrentGroup != nullptr) {
        mCurrentGroup = mCurrentGroup->parent;
    }
}

const Tweakable::Variable* Tweakable::FindVariable(const std::string& path) const
{
    const Group* group = &mRoot;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        group = group->FindChild(path.substr(start, slash - start));
        if (group == nullptr) {
            return nullptr;
        }
        start = slash + 1;
    }
    auto found = group->variables.find(path.substr(start));
    return found == group->variables.end() ? nullptr : &found->second;
}

}  // namespace zkf::debugger
