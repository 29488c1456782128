/*
 * Keeps a tree of named groups whose entries point at live program variables, and turns that tree
 * into XML and back. The owner fills it with BeginGroup, the Add functions and EndGroup, which all
 * work on the current group. ToXml reads the variables at the moment of the call. ParseXml runs
 * the parser with TweakableXmlHandler, which walks the same tree and passes each value to
 * SetValue, and that writes the variable and reports the change through OnValueChanged.
 * Construction and destruction enter and remove the object in TweakersModule.
 */
#include "zkf/debugger/Tweakable.h"

#include "zkf/core/Assert.h"
#include "zkf/debugger/TweakableXml.h"
#include "zkf/debugger/TweakersModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zkf::debugger {

namespace {

struct TypeName {
    int32_t type;
    const char* name;
};

// Serves both directions: these names are the element names WriteGroup writes and the ones
// TypeFromName looks up, so a new type needs an entry here as well as cases in FormatValue and
// SetValue.
constexpr TypeName kTypeNames[] = {
    {Tweakable::kInt, "int"},           {Tweakable::kFloat, "float"},       {Tweakable::kString, "string"},
    {Tweakable::kBool, "bool"},         {Tweakable::kColor, "color"},       {Tweakable::kColorF, "colorf"},
    {Tweakable::kVector2d, "vector2d"}, {Tweakable::kVector3d, "vector3d"}, {Tweakable::kVector4d, "vector4d"},
    {Tweakable::kMatrix, "matrix"},     {Tweakable::kButton, "button"},
};

// Numbers are formatted into a buffer of this size.
constexpr size_t kNumberSize = 128;

// A missing attribute and an empty one look the same to the caller.
std::string Attribute(const XmlHandler::Attributes& attributes, const char* key)
{
    auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
}

// "%f, " for each of `count` floats; the separator after the last one only
// when `trailing`.
std::string FormatFloats(const float* values, int count, bool trailing)
{
    // The largest float printed with "%f" takes 39 digits before the point and 6 after, so it fits
    // the number buffer with room to spare.
    std::string text;
    char number[kNumberSize];
    for (int i = 0; i < count; ++i) {
        std::snprintf(number, sizeof(number), "%f", double(values[i]));
        text += number;
        if (trailing || i + 1 < count)
            text += ", ";
    }
    return text;
}

// Reads through the stored address, so the type given at registration must match the real
// variable. A button has no address and gives an empty text.
std::string FormatValue(const Tweakable::Variable& variable)
{
    char number[kNumberSize];
    const void* data = variable.address;
    switch (variable.type) {
    case Tweakable::kInt:
        std::snprintf(number, sizeof(number), "%d", *static_cast<const int32_t*>(data));
        return number;
    case Tweakable::kFloat:
        std::snprintf(number, sizeof(number), "%f", double(*static_cast<const float*>(data)));
        return number;
    case Tweakable::kString:
        return *static_cast<const std::string*>(data);
    case Tweakable::kBool:
        return *static_cast<const bool*>(data) ? "true" : "false";
    case Tweakable::kColor: {
        const uint8_t* c = static_cast<const uint8_t*>(data);
        // Byte 3 is printed first, then bytes 0, 1 and 2: the bytes 10 20 30 ff in memory become
        // "ff102030". ParseColor undoes exactly this order.
        std::snprintf(number, sizeof(number), "%02x%02x%02x%02x", c[3], c[0], c[1], c[2]);
        return number;
    }
    case Tweakable::kColorF:
    case Tweakable::kVector4d:
        return FormatFloats(static_cast<const float*>(data), 4, false);
    case Tweakable::kVector2d:
        return FormatFloats(static_cast<const float*>(data), 2, false);
    case Tweakable::kVector3d:
        return FormatFloats(static_cast<const float*>(data), 3, false);
    case Tweakable::kMatrix:
        return FormatFloats(static_cast<const float*>(data), 16, true);
    case Tweakable::kButton:
        break;
    }
    return std::string();
}

}  // namespace

// Applies a document to one tweakable: a stack of groups from the root; a
// group the tweakable lacks is replaced by an empty scratch group, so that
// its whole subtree is skipped.
class TweakableXmlHandler : public XmlHandler {
public:
    // The stack starts with the tweakable's own root, so elements outside any group element apply
    // to the root's variables.
    explicit TweakableXmlHandler(Tweakable* tweakable) : mTweakable(tweakable) { mStack.push_back(&tweakable->mRoot); }

    void OnStartElement(const Attributes& attributes) override
    {
        const std::string element = Attribute(attributes, kIdKey);
        const std::string name = Attribute(attributes, "name");
        // An element named "Tweakable" with a value carries the class name, not a variable. The
        // name may be set only once, here or by SetClassName, hence the assert.
        if (name == "Tweakable" && !Attribute(attributes, "value").empty()) {
            ZKF_ASSERT(mTweakable->mClassName.size() == 0);
            mTweakable->mClassName = Attribute(attributes, "value");
        } else if (element != "attributes" && element != "group") {
            Tweakable::Group& group = *mStack.back();
            auto found = group.variables.find(name);
            if (found != group.variables.end()) {
                // Both texts are replaced even if the document leaves the attributes out, in which
                // case they become empty. This happens before SetValue, so OnValueChanged already
                // sees the new ones.
                found->second.range = Attribute(attributes, "range");
                found->second.description = Attribute(attributes, "desc");
            }
            mTweakable->SetValue(group, Tweakable::TypeFromName(element), name, Attribute(attributes, "value"));
        } else if (element == "group") {
            Tweakable::Group* child = mStack.back()->FindChild(name);
            // The scratch group has no children, so groups nested inside an unknown one land on
            // the scratch group too, and SetValue finds no variables there.
            mStack.push_back(child ? child : &mScratch);
        }
    }

    void OnEndElement(const std::string& name) override
    {
        // The root stays: a stray closing tag cannot empty the stack.
        if (name == "group" && mStack.size() > 1)
            mStack.pop_back();
    }

private:
    Tweakable* mTweakable;
    std::vector<Tweakable::Group*> mStack;
    Tweakable::Group mScratch;
};

// Looks at direct children only; FindVariable walks deeper paths by calling it once per level.
Tweakable::Group* Tweakable::Group::FindChild(const std::string& childName) const
{
    for (const std::unique_ptr<Group>& child : children) {
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

Tweakable::Tweakable() : mCurrentGroup(&mRoot)
{
    TweakersModule::GetInstance()->Register(this);
}

Tweakable::~Tweakable()
{
    // Unregister uses just the address, as any derived part of the object is already destroyed
    // here.
    TweakersModule::GetInstance()->Unregister(this);
}

const char* Tweakable::GetName()
{
    return mClassName.c_str();
}

const std::string& Tweakable::GetValues()
{
    return mValues;
}

// The root is written without a group element, so its variables stand directly under "attributes",
// which is where the handler expects them.
void Tweakable::ToXml(std::string& out)
{
    XmlWriter writer;
    writer.StartElement("attributes");
    WriteGroup(writer, mRoot, false);
    writer.EndElement();
    out = writer.GetText();
}

// Variables come first, in the order they were added, which is why the names are kept in a list
// beside the lookup table. The child groups follow by recursion.
void Tweakable::WriteGroup(XmlWriter& writer, const Group& group, bool asGroup)
{
    if (asGroup)
        writer.StartElement("group", {{"name", group.name}});
    for (const std::string& name : group.order) {
        auto found = group.variables.find(name);
        if (found == group.variables.end())
            continue;
        const Variable& variable = found->second;
        writer.StartElement(NameFromType(variable.type), {{"name", name},
                                                          {"value", FormatValue(variable)},
                                                          {"range", variable.range},
                                                          {"desc", variable.description}});
        writer.EndElement();
    }
    for (const std::unique_ptr<Group>& child : group.children)
        WriteGroup(writer, *child, true);
    if (asGroup)
        writer.EndElement();
}

void Tweakable::SetClassName(const char* name)
{
    ZKF_ASSERT(mClassName.size() == 0);
    mClassName = name ? name : "";
}

// Stores the address, not the value, so the variable must live as long as the tweakable may read
// or write it. Adding a name again in the same group replaces the entry, clearing its range,
// description and function, but keeps its old place in the order.
void Tweakable::Add(const char* name, VariableType type, void* value)
{
    ZKF_ASSERT(mCurrentGroup != NULL);
    if (mCurrentGroup == nullptr || name == nullptr) {
        return;
    }
    if (mCurrentGroup->variables.count(name) == 0)
        mCurrentGroup->order.push_back(name);
    mCurrentGroup->variables[name] = Variable{type, value, std::string(), std::string(), {}};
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

void Tweakable::AddColorFVariable(const char* name, float* rgba)
{
    Add(name, kColorF, rgba);
}

void Tweakable::AddVector2dVariable(const char* name, float* xy)
{
    Add(name, kVector2d, xy);
}

void Tweakable::AddVector3dVariable(const char* name, float* xyz)
{
    Add(name, kVector3d, xyz);
}

void Tweakable::AddVector4dVariable(const char* name, float* xyzw)
{
    Add(name, kVector4d, xyzw);
}

void Tweakable::AddMatrixVariable(const char* name, float* sixteen)
{
    Add(name, kMatrix, sixteen);
}

// The function is set after Add because Add always writes a fresh entry. The test repeats the one
// in Add, which returns without an entry when the name or group is null.
void Tweakable::AddButton(const char* name, std::function<void()> function)
{
    Add(name, kButton, nullptr);
    if (mCurrentGroup != nullptr && name != nullptr)
        mCurrentGroup->variables[name].function = std::move(function);
}

// Works on the current group, so it has to come after the matching Add and before EndGroup. An
// unknown name is ignored.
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

// Opening a name that already exists among the children continues that group instead of making a
// second one, so registration can be spread over several places.
void Tweakable::BeginGroup(const char* name)
{
    if (mCurrentGroup == nullptr) {
        return;
    }
    const std::string groupName = name ? name : "";
    Group* child = mCurrentGroup->FindChild(groupName);
    if (child == nullptr) {
        // Each group is allocated on its own, so parent pointers and mCurrentGroup stay valid when
        // the vector of children grows.
        mCurrentGroup->children.push_back(std::make_unique<Group>());
        child = mCurrentGroup->children.back().get();
        child->name = groupName;
        child->parent = mCurrentGroup;
    }
    mCurrentGroup = child;
}

// Calls must pair with BeginGroup. If the parent is null the assert fires, and from then on Add,
// SetVariableInfo and BeginGroup return without doing anything.
void Tweakable::EndGroup()
{
    if (mCurrentGroup != nullptr) {
        mCurrentGroup = mCurrentGroup->parent;
    }
    ZKF_ASSERT(mCurrentGroup != NULL);
}

// Takes group names separated by slashes, with the variable name last. For "a/b/speed" the loop
// steps into "a", then "b", and the rest, "speed", is looked up there. A path without a slash
// names a variable of the root.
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

// Changes only the variables the document names; the others keep their values.
void Tweakable::ParseXml(const char* text)
{
    if (text == nullptr)
        return;
    TweakableXmlHandler handler(this);
    XmlParser(&handler).Parse(text, std::strlen(text));
}

// Names the group does not have are ignored, so a document may mention variables that no longer
// exist.
void Tweakable::SetValue(Group& group, int32_t type, const std::string& name, const std::string& text)
{
    auto it = group.variables.find(name);
    if (it == group.variables.end())
        return;
    // The document's type is only checked. The conversion below follows the registered type,
    // because that one describes the memory behind the address.
    if (it->second.type != type)
        ZKF_ASSERT_MSG(false, "it->second.mType == type");
    Variable& variable = it->second;
    void* data = variable.address;
    switch (variable.type) {
    case kInt:
        *static_cast<int32_t*>(data) = std::atoi(text.c_str());
        break;
    case kFloat:
        *static_cast<float*>(data) = float(std::strtod(text.c_str(), nullptr));
        break;
    case kString:
        *static_cast<std::string*>(data) = text;
        break;
    // Just the exact text "true" counts as true; "1" or "True" gives false.
    case kBool:
        *static_cast<bool*>(data) = text == "true";
        break;
    case kColor:
        ParseColor(text.c_str(), static_cast<uint8_t*>(data));
        break;
    case kColorF:
    case kVector2d:
    case kVector3d:
    case kVector4d: {
        float v[4];
        // ParseVector always fills four floats, so it works on a local array and only the
        // variable's own 2, 3 or 4 floats are copied. Parsing straight into a two-float variable
        // would overwrite the memory behind it.
        ParseVector(text.c_str(), v);
        const int count = variable.type == kVector2d ? 2 : variable.type == kVector3d ? 3 : 4;
        std::memcpy(data, v, sizeof(float) * size_t(count));
        break;
    }
    case kMatrix:
        break;
    case kButton:
        // The guard stops recursion: if the function parses a document that presses a button of
        // this tweakable again, the inner press runs no function.
        if (!mButtonGuard && variable.function) {
            mButtonGuard = true;
            // A copy: the function may rebuild the tweakable's variables.
            const std::function<void()> function = variable.function;
            function();
            mButtonGuard = false;
        }
        break;
    }
    // Called for each variable found, even if the new value equals the old one. It uses the
    // caller's name, as a button function may have replaced the entry.
    OnValueChanged(name.c_str());
}

// Reads from the last character backwards, so short texts fill the low digits: "ff" sets byte 2 to
// 255 and the others to 0. With "80ff4020" byte 3 becomes 80, byte 0 ff, byte 1 40 and byte 2 20,
// all in hex. A character that is no hex digit counts as 0 but still takes up its place.
void Tweakable::ParseColor(const char* text, uint8_t* c)
{
    const size_t length = std::strlen(text);
    uint32_t value = 0;
    for (size_t k = 0; k < length; ++k) {
        const char ch = text[length - 1 - k];
        uint32_t digit = 0;
        if (ch >= '0' && ch <= '9')
            digit = uint32_t(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = uint32_t(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            digit = uint32_t(ch - 'A' + 10);
        // The remainder keeps the shift below 32, since shifting a 32-bit value by 32 or more is
        // undefined.
        value |= digit << ((4 * k) % 32);
    }
    c[3] = uint8_t(value >> 24);
    c[0] = uint8_t(value >> 16);
    c[1] = uint8_t(value >> 8);
    c[2] = uint8_t(value);
}

// Parts missing from the text stay 0: "1.5, 2" gives 1.5, 2, 0, 0. strtod skips the blank after a
// comma and stops at the next comma, and anything after the fourth part is ignored.
void Tweakable::ParseVector(const char* text, float* v)
{
    v[0] = v[1] = v[2] = v[3] = 0.0f;
    const char* piece = text;
    for (int i = 0; i < 4 && piece != nullptr; ++i) {
        v[i] = float(std::strtod(piece, nullptr));
        piece = std::strchr(piece, ',');
        if (piece != nullptr)
            ++piece;
    }
}

int32_t Tweakable::TypeFromName(const std::string& name)
{
    for (const TypeName& entry : kTypeNames) {
        if (name == entry.name)
            return entry.type;
    }
    return 0;
}

const char* Tweakable::NameFromType(int32_t type)
{
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return "";
}

// Sends the whole tweakable, not a single variable, and only when the module has a debugger.
void Tweakable::NotifyChanged()
{
    TweakersModule* module = TweakersModule::GetInstance();
    if (module->GetDebugger() != nullptr)
        module->SendTweakable(this);
}

}  // namespace zkf::debugger
