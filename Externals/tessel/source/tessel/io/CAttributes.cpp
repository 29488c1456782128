/*
 * Stores typed, named attributes in a tree of groups and reads and writes them through a cursor,
 * the current group. Lookups by name or index, additions and removals act on that group alone, so
 * the same name or index can mean another attribute once beginGroup(), enterGroup() or endGroup()
 * has moved the cursor. The typed methods share one pattern: add appends without looking for the
 * name, set by name updates the first match or appends a new attribute with tag 0, set by index
 * ignores a bad index, and get falls back to a default. Converting between types is left to the
 * attribute objects.
 */
#include "tessel/io/CAttributes.h"

#include <cstring>

#include "AttributeText.h"
#include "CAttributeGroup.h"
#include "tessel/io/CEnumAttribute.h"
#include "tessel/io/CGeometryAttributes.h"
#include "tessel/io/CReferenceAttributes.h"
#include "tessel/io/CScalarAttributes.h"
#include "tessel/io/CStringAttribute.h"
#include "tessel/io/CTextureAttribute.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CLight.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::io {

namespace {

// The lengths are compared first, so memcmp never reads past the shorter of the two names.
bool sameName(const std::string& stored, const char* name, std::size_t length)
{
    return stored.size() == length && std::memcmp(stored.data(), name, length) == 0;
}

}  // namespace

// The root group has an empty name and no parent; the missing parent is how endGroup() recognises
// it. The driver may be null, and a reference is taken only when there is one.
CAttributes::CAttributes(video::IVideoDriver* driver)
    : m_root(std::make_unique<CAttributeGroup>(std::string(), nullptr)), m_current(m_root.get()), m_driver(driver)
{
    if (m_driver) {
        m_driver->grab();
    }
}

CAttributes::~CAttributes()
{
    // The tree goes before the driver reference, because texture and light attributes were
    // constructed with this driver and may be destroyed here.
    m_root.reset();
    if (m_driver) {
        intrusive_ptr_release(m_driver);
    }
}

// Searches the current group only, neither its children nor its parents. The pointer is borrowed:
// the group holds the reference, so removing the attribute or clearing the container can end its
// life.
IAttribute* CAttributes::find(const char* name) const
{
    const s32 index = findAttribute(name);
    return index < 0 ? nullptr : m_current->attributes()[static_cast<std::size_t>(index)].get();
}

IAttribute* CAttributes::getAttribute(s32 index) const
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || static_cast<std::size_t>(index) >= m_current->attributes().size()) {
        return nullptr;
    }
    return m_current->attributes()[static_cast<std::size_t>(index)].get();
}

// Names are not checked for duplicates. A second attribute of the same name can be reached by
// index, while lookups by name keep answering the earlier one.
void CAttributes::append(IAttribute* attribute)
{
    m_current->append(attribute);
}

// Removes one attribute, so a later duplicate becomes visible. With "a" at positions 0 and 3, the
// first call erases position 0 and the next lookup of "a" answers 2, as everything behind the
// erased one moves down. Indexes a caller has kept are stale for the same reason.
void CAttributes::removeFirst(const char* name)
{
    const s32 index = findAttribute(name);
    if (index < 0) {
        return;
    }
    m_current->erase(static_cast<std::size_t>(index));
}

void CAttributes::enter(CAttributeGroup* group)
{
    m_current = group;
}

// Counts the current group without its children, which gives the valid range for the index
// overloads until the cursor moves or the list changes.
s32 CAttributes::getAttributeCount() const
{
    return static_cast<s32>(m_current->attributes().size());
}

const char* CAttributes::getAttributeName(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getName() : nullptr;
}

// A missing attribute reports EAT_UNKNOWN, so the result alone does not tell a bad index from an
// attribute that has that type itself.
E_ATTRIBUTE_TYPE CAttributes::getAttributeType(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getType() : EAT_UNKNOWN;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getType() : EAT_UNKNOWN;
}

const wchar_t* CAttributes::getAttributeTypeString(s32 index) const
{
    return getAttributeTypeName(getAttributeType(index));
}

const wchar_t* CAttributes::getAttributeTypeString(const char* name) const
{
    return getAttributeTypeName(getAttributeType(name));
}

bool CAttributes::existsAttribute(const char* name) const
{
    return find(name) != nullptr;
}

// A null name is answered here with -1, before it could be turned into a string_view, which must
// not be built from null. The name lookups that go through find() rely on this.
s32 CAttributes::findAttribute(const char* name) const
{
    return name ? m_current->find(name) : -1;
}

// The root object itself survives. The cursor may point into a child that has just been destroyed,
// so it has to be put back on the root before anything else uses it.
void CAttributes::clear()
{
    m_root->children.clear();
    m_root->clearAttributes();
    enter(m_root.get());
}

void CAttributes::beginGroup(s32 number)
{
    beginGroup("group", number);
}

// The number's text is joined to the name with nothing between them, so a name that itself ends in
// digits can meet another pair: "a1" with 2 and "a" with 12 both ask for "a12" when numbers are
// written in plain decimal.
void CAttributes::beginGroup(const char* name, s32 number)
{
    std::string groupName = name ? name : "";
    groupName += text::formatInt(number);
    beginGroup(groupName.c_str());
}

// Opens the child of that name if the current group has one, and creates it otherwise, so writing
// a group twice adds to the same group. Sibling names made here are therefore unique, compared
// with case. A null name stands for the empty name.
void CAttributes::beginGroup(const char* name)
{
    const char* groupName = name ? name : "";
    const std::size_t length = std::strlen(groupName);
    for (const auto& child : m_current->children) {
        if (sameName(child->name, groupName, length)) {
            enter(child.get());
            return;
        }
    }
    // Children are held through unique_ptr, so growth of the vector moves the pointers and not the
    // groups. The cursor and the parent pointers stay valid.
    m_current->children.push_back(std::make_unique<CAttributeGroup>(std::string(groupName, length), m_current));
    enter(m_current->children.back().get());
}

// Each successful beginGroup() or enterGroup() needs one call of this to come back. A call too
// many logs a warning and leaves the cursor at the root.
void CAttributes::endGroup()
{
    if (!m_current->parent) {
        os::Printer::log("Attribute group closed at the root; the cursor stays there", ELL_WARNING);
        return;
    }
    enter(m_current->parent);
}

s32 CAttributes::getGroupCount() const
{
    return static_cast<s32>(m_current->children.size());
}

// The index counts the children of the current group in creation order. On false the cursor has
// not moved, so the caller must not call endGroup() for it, or it would leave the group it was in.
bool CAttributes::enterGroup(s32 index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_current->children.size()) {
        os::Printer::logf(ELL_WARNING, "Attribute group %d does not exist; the cursor stays", static_cast<int>(index));
        return false;
    }
    enter(m_current->children[static_cast<std::size_t>(index)].get());
    return true;
}

// Gives an empty string at the root. The pointer refers to the group's own string and lasts no
// longer than the group.
const char* CAttributes::getGroupName() const
{
    return m_current->name.c_str();
}

// Defines six methods for one value type. The text overload of add builds the attribute with the
// Start value, appends it and then lets setStringW() of the attribute turn the text into a value.
// Setting by name calls the setter on whatever attribute has the name, so its class stays as it
// was first added; setting an int on a string attribute, for example, leaves a string attribute.
// Default is returned only when no attribute is found; otherwise the attribute's own getter
// decides.
#define TESSEL_ATTRIBUTES_DEFINE(Name, Type, Param, Class, Default, Start)     \
    void CAttributes::add##Name(const char* name, Param value, u8 tag)         \
    {                                                                          \
        append(new Class(name, value, tag));                                   \
    }                                                                          \
    void CAttributes::add##Name(const char* name, const wchar_t* text, u8 tag) \
    {                                                                          \
        IAttribute* attribute = new Class(name, Start, tag);                   \
        append(attribute);                                                     \
        attribute->setStringW(text);                                           \
    }                                                                          \
    void CAttributes::set##Name(s32 index, Param value)                        \
    {                                                                          \
        if (IAttribute* attribute = getAttribute(index)) {                     \
            attribute->set##Name(value);                                       \
        }                                                                      \
    }                                                                          \
    void CAttributes::set##Name(const char* name, Param value)                 \
    {                                                                          \
        if (IAttribute* attribute = find(name)) {                              \
            attribute->set##Name(value);                                       \
            return;                                                            \
        }                                                                      \
        append(new Class(name, value, 0));                                     \
    }                                                                          \
    Type CAttributes::get##Name(s32 index) const                               \
    {                                                                          \
        const IAttribute* attribute = getAttribute(index);                     \
        return attribute ? attribute->get##Name() : Default;                   \
    }                                                                          \
    Type CAttributes::get##Name(const char* name) const                        \
    {                                                                          \
        const IAttribute* attribute = find(name);                              \
        return attribute ? attribute->get##Name() : Default;                   \
    }
// The methods after this line are written out because they substitute nulls, or pass a count, a
// literal list or the driver, none of which the macro hands to a constructor.
TESSEL_ATTRIBUTES_VALUE_TYPES(TESSEL_ATTRIBUTES_DEFINE)
#undef TESSEL_ATTRIBUTES_DEFINE

void CAttributes::addString(const char* name, const char* value, u8 tag)
{
    // The constructor gets an empty string in place of null, so adding null still creates an
    // attribute, unlike setString() by name, which removes one.
    append(new CStringAttribute(name, value ? value : "", tag));
}

void CAttributes::addStringW(const char* name, const wchar_t* value, u8 tag)
{
    append(new CStringAttribute(name, value ? value : L"", tag));
}

void CAttributes::setString(s32 index, const char* value)
{
    // Null is passed on to the attribute here; only the overload by name treats it as a request to
    // remove.
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setString(value);
    }
}

void CAttributes::setString(const char* name, const char* value)
{
    // Null removes the first attribute of the name, whatever its type, and does nothing when there
    // is none. An empty string is a value and is stored.
    if (!value) {
        removeFirst(name);
        return;
    }
    if (IAttribute* attribute = find(name)) {
        attribute->setString(value);
        return;
    }
    append(new CStringAttribute(name, value, 0));
}

void CAttributes::setStringW(s32 index, const wchar_t* value)
{
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setStringW(value);
    }
}

void CAttributes::setStringW(const char* name, const wchar_t* value)
{
    // Same rule as the narrow overload: null removes, an empty string is stored.
    if (!value) {
        removeFirst(name);
        return;
    }
    if (IAttribute* attribute = find(name)) {
        attribute->setStringW(value);
        return;
    }
    append(new CStringAttribute(name, value, 0));
}

std::string CAttributes::getString(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getString() : std::string();
}

std::string CAttributes::getString(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getString() : std::string();
}

// Cuts the value to fit and always terminates it when there is room for at least one character.
// With a capacity of 4, "abcdef" gives "abc" and the terminator. The caller is not told about the
// cut, and a null buffer or zero capacity writes nothing. The cut counts bytes, so it can split a
// multi-byte character.
void CAttributes::getString(const char* name, char* buffer, std::size_t capacity) const
{
    if (!buffer || capacity == 0) {
        return;
    }
    const std::string value = getString(name);
    const std::size_t length = value.size() < capacity - 1 ? value.size() : capacity - 1;
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

std::wstring CAttributes::getStringW(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getStringW() : std::wstring();
}

std::wstring CAttributes::getStringW(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getStringW() : std::wstring();
}

// The capacity counts wchar_t elements, not bytes, and includes the terminator.
void CAttributes::getStringW(const char* name, wchar_t* buffer, std::size_t capacity) const
{
    if (!buffer || capacity == 0) {
        return;
    }
    const std::wstring value = getStringW(name);
    const std::size_t length = value.size() < capacity - 1 ? value.size() : capacity - 1;
    std::wmemcpy(buffer, value.data(), length);
    buffer[length] = L'\0';
}

void CAttributes::addBinary(const char* name, const void* data, s32 count, u8 tag)
{
    append(new CBinaryAttribute(name, data, count, tag));
}

// Starts as an empty block; the attribute then fills itself from the text.
void CAttributes::addBinary(const char* name, const wchar_t* text, u8 tag)
{
    IAttribute* attribute = new CBinaryAttribute(name, nullptr, 0, tag);
    append(attribute);
    attribute->setStringW(text);
}

void CAttributes::setBinary(s32 index, const void* data, s32 count)
{
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setBinary(data, count);
    }
}

// The count goes with the data on both paths: an existing attribute receives it through its
// setter, a new one through its constructor.
void CAttributes::setBinary(const char* name, const void* data, s32 count)
{
    if (IAttribute* attribute = find(name)) {
        attribute->setBinary(data, count);
        return;
    }
    append(new CBinaryAttribute(name, data, count, 0));
}

// A missing attribute leaves the buffer untouched, so a caller that needs a known result must fill
// the buffer beforehand or check existsAttribute().
void CAttributes::getBinary(s32 index, void* buffer, s32 maxCount) const
{
    if (const IAttribute* attribute = getAttribute(index)) {
        attribute->getBinary(buffer, maxCount);
    }
}

void CAttributes::getBinary(const char* name, void* buffer, s32 maxCount) const
{
    if (const IAttribute* attribute = find(name)) {
        attribute->getBinary(buffer, maxCount);
    }
}

void CAttributes::addArray(const char* name, const std::vector<std::wstring>& items, u8 tag)
{
    append(new CStringWArrayAttribute(name, items, tag));
}

void CAttributes::setArray(s32 index, const std::vector<std::wstring>& items)
{
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setArray(items);
    }
}

// An attribute found under the name keeps its class, and its own setArray() decides what becomes
// of the items. A CStringWArrayAttribute is created only when the name is absent.
void CAttributes::setArray(const char* name, const std::vector<std::wstring>& items)
{
    if (IAttribute* attribute = find(name)) {
        attribute->setArray(items);
        return;
    }
    append(new CStringWArrayAttribute(name, items, 0));
}

std::vector<std::wstring> CAttributes::getArray(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getArray() : std::vector<std::wstring>();
}

std::vector<std::wstring> CAttributes::getArray(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getArray() : std::vector<std::wstring>();
}

// The literal list is an array of strings ended by a null pointer, and may itself be null. It is
// read up to that null, so a list without one would be overrun.
void CAttributes::addEnum(const char* name, const char* literal, const char* const* literals, u8 tag)
{
    append(new CEnumAttribute(name, literal ? literal : "", literals, tag));
}

// The value is chosen after the attribute exists, because setInt() looks the position up in the
// literals the constructor has stored. With "low", "mid", "high", position 1 gives "mid" and
// position 7 gives an empty value. The new attribute is the last in the list, as append() puts it
// there.
void CAttributes::addEnum(const char* name, s32 position, const char* const* literals, u8 tag)
{
    addEnum(name, "", literals, tag);
    m_current->attributes().back()->setInt(position);
}

void CAttributes::setEnum(s32 index, const char* literal, const char* const* literals)
{
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setEnum(literal, literals);
    }
}

void CAttributes::setEnum(const char* name, const char* literal, const char* const* literals)
{
    // An existing attribute receives a null literal unchanged, whereas a new one is built with an
    // empty string instead.
    if (IAttribute* attribute = find(name)) {
        attribute->setEnum(literal, literals);
        return;
    }
    append(new CEnumAttribute(name, literal ? literal : "", literals, 0));
}

const char* CAttributes::getEnum(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getEnum() : nullptr;
}

// Null means that no attribute was found or that the attribute itself answered null.
const char* CAttributes::getEnum(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getEnum() : nullptr;
}

namespace {

// Finds the value in the caller's list, not in the one stored with the attribute, so both lists
// may order their literals differently. The match is exact: the value "Mid" is not found in "low",
// "mid" and gives -1, although CEnumAttribute::getInt() ignores ASCII case. A missing attribute, a
// null list or a null value gives -1 too.
s32 literalPosition(const IAttribute* attribute, const char* const* literals)
{
    if (!attribute || !literals) {
        return -1;
    }
    const char* value = attribute->getEnum();
    if (!value) {
        return -1;
    }
    for (s32 i = 0; literals[i]; ++i) {
        if (std::strcmp(literals[i], value) == 0) {
            return i;
        }
    }
    return -1;
}

// The type test guards the static_cast, as any attribute type can stand under the name or index.
// When there is no enum attribute the caller's vector keeps its old contents; otherwise they are
// replaced, not extended.
void copyLiterals(const IAttribute* attribute, std::vector<std::string>& literals)
{
    if (!attribute || attribute->getType() != EAT_ENUM) {
        return;
    }
    literals = static_cast<const CEnumAttribute*>(attribute)->getLiterals();
}

}  // namespace

s32 CAttributes::getEnumIndex(s32 index, const char* const* literals) const
{
    return literalPosition(getAttribute(index), literals);
}

s32 CAttributes::getEnumIndex(const char* name, const char* const* literals) const
{
    return literalPosition(find(name), literals);
}

void CAttributes::getEnumLiterals(s32 index, std::vector<std::string>& literals) const
{
    copyLiterals(getAttribute(index), literals);
}

void CAttributes::getEnumLiterals(const char* name, std::vector<std::string>& literals) const
{
    copyLiterals(find(name), literals);
}

// The container's driver, possibly null, is handed to the attribute along with the texture. The
// attribute is created even when the texture is null.
void CAttributes::addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& texture, u8 tag)
{
    append(new CTextureAttribute(name, texture, m_driver, tag));
}

// The texture starts as null and the text is applied after the append, so the attribute is in the
// list whatever comes of the text.
void CAttributes::addTexture(const char* name, const wchar_t* text, u8 tag)
{
    IAttribute* attribute = new CTextureAttribute(name, nullptr, m_driver, tag);
    append(attribute);
    attribute->setStringW(text);
}

void CAttributes::setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& texture)
{
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setTexture(texture);
    }
}

// A null texture is passed on as a value; unlike a null string it does not remove the attribute.
void CAttributes::setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& texture)
{
    if (IAttribute* attribute = find(name)) {
        attribute->setTexture(texture);
        return;
    }
    append(new CTextureAttribute(name, texture, m_driver, 0));
}

boost::intrusive_ptr<video::ITexture> CAttributes::getTexture(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getTexture() : nullptr;
}

// Null has two meanings here, no such attribute or an attribute without a texture;
// existsAttribute() tells them apart. getLight() answers in the same way.
boost::intrusive_ptr<video::ITexture> CAttributes::getTexture(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getTexture() : nullptr;
}

void CAttributes::addLight(const char* name, const boost::intrusive_ptr<video::CLight>& light, u8 tag)
{
    append(new CLightAttribute(name, light, m_driver, tag));
}

// As with textures, the attribute is appended holding no light, and the driver it was given is in
// place before the text is applied.
void CAttributes::addLight(const char* name, const wchar_t* text, u8 tag)
{
    IAttribute* attribute = new CLightAttribute(name, nullptr, m_driver, tag);
    append(attribute);
    attribute->setStringW(text);
}

void CAttributes::setLight(s32 index, const boost::intrusive_ptr<video::CLight>& light)
{
    if (IAttribute* attribute = getAttribute(index)) {
        attribute->setLight(light);
    }
}

// Creates a light attribute only if the name is absent from the current group; one of the same
// name in another group is neither seen nor changed.
void CAttributes::setLight(const char* name, const boost::intrusive_ptr<video::CLight>& light)
{
    if (IAttribute* attribute = find(name)) {
        attribute->setLight(light);
        return;
    }
    append(new CLightAttribute(name, light, m_driver, 0));
}

boost::intrusive_ptr<video::CLight> CAttributes::getLight(s32 index) const
{
    const IAttribute* attribute = getAttribute(index);
    return attribute ? attribute->getLight() : nullptr;
}

boost::intrusive_ptr<video::CLight> CAttributes::getLight(const char* name) const
{
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getLight() : nullptr;
}

}  // namespace tessel::io
