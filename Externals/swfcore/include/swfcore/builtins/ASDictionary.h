#pragma once

#include "swfcore/script/ASObject.h"

namespace swfcore {

class String;

// An instance of flash.utils.Dictionary: a plain object (it answers only
// class id 0) whose keys given as values are turned into member names
// first. An object key becomes "0x%x" of the object's identity number, so
// the same live object always names the same entry (and a string holding
// that text names it too); any other key becomes its text, so the number 1
// and the string "1" are one entry. Keys are data: they match byte for byte
// ("a" and "A" are two entries), and a stored key is found before the
// methods every object has.
class ASDictionary : public ASObject {
public:
    explicit ASDictionary(Player* player) : ASObject(player) { keepExactMemberNames(); }

    bool getMember(const String& name, ASValue& result) override;
    bool getMemberByValue(const ASValue& name, ASValue& result) override;
    bool setMemberByValue(const ASValue& name, const ASValue& value) override;
    bool deleteMemberByValue(const ASValue& name) override;

    // The member name a key stands for.
    static const String& keyText(const ASValue& key, String& scratch);
};

}  // namespace swfcore
