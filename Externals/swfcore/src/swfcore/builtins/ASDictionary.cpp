/*
 * A dictionary whose by-value operations turn the key into text and then use the ordinary
 * named-member calls.
 */
#include "swfcore/builtins/ASDictionary.h"

#include <cstdio>

#include "swfcore/core/String.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

// The returned reference may be to `scratch`, so the caller's string must outlive its use. An
// object is keyed by identity, not content: identity number 31 gives "0x1f".
const String& ASDictionary::keyText(const ASValue& key, String& scratch)
{
    ASObject* object = key.toObject();
    if (object == nullptr) {
        return key.toString(scratch);
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(object->getIdentityNumber()));
    scratch = text;
    return scratch;
}

bool ASDictionary::getMember(const String& name, ASValue& result)
{
    // Own entries win over whatever the base class would find.
    const int32_t index = findOwnMember(name);
    if (index < 0) {
        return ASObject::getMember(name, result);
    }
    result = members().entryAt(index).value;
    if (result.tag() == ASValue::kProperty) {
        // A property found here is bound to this dictionary as the object it acts on.
        result.setPropertyTarget(this);
    }
    return true;
}

bool ASDictionary::getMemberByValue(const ASValue& name, ASValue& result)
{
    String scratch;
    return getMemberByName(keyText(name, scratch), result);
}

bool ASDictionary::setMemberByValue(const ASValue& name, const ASValue& value)
{
    String scratch;
    return setMemberByName(keyText(name, scratch), value);
}

bool ASDictionary::deleteMemberByValue(const ASValue& name)
{
    String scratch;
    return deleteMember(keyText(name, scratch));
}

}  // namespace swfcore
