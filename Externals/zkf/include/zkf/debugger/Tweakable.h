#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zkf {
class Stream;
}

namespace zkf::debugger {

class TweakableXmlHandler;

// A set of values that the desktop debugger tool can watch and edit: named
// variables in a tree of named groups, each variable the address of a value
// that the tool reads and writes in place. Variables are added to the current
// group, which starts as the (unnamed) root.
//
// Every tweakable is registered with the "TWEAKERS" module from construction
// to destruction; the tool reads and writes the values as a small XML
// document (ToXml, ParseXml). A persistent tweakable keeps its values in
// "<name>.xml" in the home folder. Built, changed and read on the main
// thread.
class Tweakable {
public:
    enum VariableType : uint8_t {
        kInt = 1,       // int32_t
        kFloat = 2,     // float
        kString = 3,    // std::string
        kBool = 4,      // one byte, 0 or 1
        kColor = 5,     // four bytes c0..c3 (a 32-bit colour word)
        kColorF = 6,    // four floats
        kVector2d = 7,  // two floats
        kVector3d = 8,  // three floats
        kVector4d = 9,  // four floats
        kMatrix = 10,   // sixteen floats, shown only
        kButton = 12,   // a function the tool calls
    };

    struct Variable {
        VariableType type;
        void* address;
        std::string range;
        std::string description;
        // What a button calls.
        std::function<void()> function;
    };

    struct Group {
        std::string name;
        Group* parent = nullptr;
        // In creation order.
        std::vector<std::unique_ptr<Group>> children;
        std::map<std::string, Variable> variables;
        // Variable names in the order they were first added: the order of
        // the document.
        std::vector<std::string> order;

        // The direct sub-group of that name, or null.
        Group* FindChild(const std::string& childName) const;
    };

    Tweakable();
    virtual ~Tweakable();
    Tweakable(const Tweakable&) = delete;
    Tweakable& operator=(const Tweakable&) = delete;

    // The name the tool shows: the class name.
    virtual const char* GetName();
    // The document last read from a file, with its terminating zero byte;
    // empty when none was read.
    virtual const std::string& GetValues();
    // The document of every variable.
    virtual void ToXml(std::string& out);
    // After the tool (or a file) set the variable `name`.
    virtual void OnValueChanged(const char* /*name*/) {}

    // May be set once (reported otherwise).
    void SetClassName(const char* name);
    const std::string& GetClassName() const { return mClassName; }

    // Adds `name` to the current group, or replaces the variable of that name
    // (keeping its place). Reported, and nothing added, when no group is
    // current.
    void AddVariable(const char* name, int32_t* value);
    void AddVariable(const char* name, float* value);
    void AddVariable(const char* name, bool* value);
    void AddVariable(const char* name, std::string* value);
    void AddColorVariable(const char* name, uint32_t* value);
    void AddColorFVariable(const char* name, float* rgba);
    void AddVector2dVariable(const char* name, float* xy);
    void AddVector3dVariable(const char* name, float* xyz);
    void AddVector4dVariable(const char* name, float* xyzw);
    void AddMatrixVariable(const char* name, float* sixteen);
    void AddButton(const char* name, std::function<void()> function);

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

    // Applies a document (as ToXml writes it): variables and groups this
    // tweakable lacks are skipped.
    void ParseXml(const char* text);
    // The subsystem changed variables itself: the tool gets the new values.
    void NotifyChanged();

    // From now on the values live in GetFileName in the home folder: reads
    // them now, and the tool's changes are saved.
    void EnablePersistence();
    bool IsPersistent() const { return mPersistent; }
    std::string GetFileName();
    void Load();
    // Through a temporary file renamed over the old one, so that a failed
    // save leaves the previous file whole; a failure is printed.
    void Save();
    // A path in the data location.
    void LoadFrom(const char* path);
    void SaveTo(const char* path);

    // For tests: a save's write fails after this many bytes (negative: never).
    static void SetSaveWriteLimit(int64_t bytes);

    // Colour text: hex digits from the last, each shifted 4 bits more; other
    // characters take a place and add nothing. c3 is bits 24-31 of the value,
    // c0 16-23, c1 8-15, c2 0-7.
    static void ParseColor(const char* text, uint8_t* c);
    // Up to four comma-separated numbers; missing ones are 0.
    static void ParseVector(const char* text, float* v);
    // The variable type of an element name; 0 for none.
    static int32_t TypeFromName(const std::string& name);
    static const char* NameFromType(int32_t type);

private:
    friend class TweakableXmlHandler;

    void Add(const char* name, VariableType type, void* value);
    void WriteGroup(class XmlWriter& writer, const Group& group, bool asGroup);
    void SetValue(Group& group, int32_t type, const std::string& name, const std::string& text);
    void ReadStream(Stream& stream, bool fromFile);
    // Writes the document to `path` (with its location flags) through
    // "<path>.tmp"; false, with the reason printed, when that fails.
    bool WriteFile(const std::string& path, int location);

    bool mButtonGuard = false;
    std::string mClassName;
    Group mRoot;
    Group* mCurrentGroup;
    std::string mValues;
    bool mPersistent = false;
};

}  // namespace zkf::debugger
