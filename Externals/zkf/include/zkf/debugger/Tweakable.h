#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zkf::debugger {

// A set of values that the desktop debugger tool can watch and edit: named
// variables in a tree of named groups, each variable the address of a value
// that the tool reads and writes in place. Variables are added to the current
// group, which starts as the (unnamed) root.
class Tweakable {
public:
    enum VariableType : uint8_t {
        kInt = 1,     // int32_t
        kFloat = 2,   // float
        kString = 3,  // std::string
        kBool = 4,    // one byte, 0 or 1
        kColor = 5,   // a 32-bit colour word
    };

    struct Variable {
        VariableType type;
        void* address;
        std::string range;
        std::string description;
    };

    struct Group {
        std::string name;
        Group* parent = nullptr;
        // In creation order.
        std::vector<std::unique_ptr<Group>> children;
        std::map<std::string, Variable> variables;

        // The direct sub-group of that name, or null.
        Group* FindChild(const std::string& childName) const;
    };

    Tweakable();
    virtual ~Tweakable();
    Tweakable(const Tweakable&) = delete;
    Tweakable& operator=(const Tweakable&) = delete;

    // May be set once (reported otherwise).
    void SetClassName(const char* name);
    const std::string& GetClassName() const { return mClassName; }

    // Adds `name` to the current group, replacing a variable of that name.
    // Reported, and nothing added, when no group is current.
    void AddVariable(const char* name, int32_t* value);
    void AddVariable(const char* name, float* value);
    void AddVariable(const char* name, bool* value);
    void AddVariable(const char* name, std::string* value);
    void AddColorVariable(const char* name, uint32_t* value);

    // Range text and description of a variable of the current group; nothing
    // for a name the group does not hold.
    void SetVariableInfo(const char* name, const char* range, const char* description);

    // Makes the current group's sub-group `name` current, creating it last.
    void BeginGroup(const char* name);
    // Makes the current group's parent current (none after the root).
    void EndGroup();

    Group& GetRoot() { return mRoot; }
    const Group& GetRoot() const { return mRoot; }
    Group* GetCurrentGroup() const { return mCurrentGroup; }
    // The variable at a path of group names ending in the variable's name
    // ("Gameplay/Camera/distance"), or null.
    const Variable* FindVariable(const std::string& path) const;

private:
    void Add(const char* name, VariableType type, void* value);

    std::string mClassName;
    Group mRoot;
    Group* mCurrentGroup;
};

}  // namespace zkf::debugger
