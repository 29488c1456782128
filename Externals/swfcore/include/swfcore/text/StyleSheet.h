#pragma once

#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/text/TextHtml.h"

namespace swfcore {

// CSS class rules that HTML text refers to with class attributes: class
// names (without the '.') to their declarations. Names and properties
// match exactly.
class StyleSheet : public ASObject {
public:
    enum : int32_t { kStyleSheetId = 41 };

    explicit StyleSheet(Player* player);

    bool is(int32_t classId) const override { return classId == kStyleSheetId || ASObject::is(classId); }
    const char* toString() override { return "[object StyleSheet]"; }

    // Replaces every rule by those of `text`: only selectors starting with
    // '.' make rules; parsing stops at a '.' without a following block.
    void parse(const char* text);
    const TextAttributeMap* findRule(const String& className) const;
    int32_t getRuleCount() const { return mRules.count(); }

protected:
    ~StyleSheet() override;

private:
    using RuleMap = Hash<String, TextAttributeMap*, StringHashCaseSensitive, StringEqualBytes>;
    void clearRules();

    RuleMap mRules;
};

// The declarations of a block that starts with '{': property names up to
// each ':', values from there to the next ';' or the end, trailing spaces
// and braces included.
void parse_css_declarations(TextAttributeMap& declarations, const char* text);

}  // namespace swfcore
