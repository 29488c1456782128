/*
 * Runs a text field placed on the stage and keeps its plain text, its HTML source and an optional
 * script variable in step. Writes go through setText, which stores and lays out the text and then
 * copies the plain text into the variable. Reads go through getText, which first pulls in a
 * changed variable value, so a script assignment shows up at the next read. Both find the variable
 * anew through resolveVariable, since its owner is looked up from the parent by path. The
 * constructor copies the definition's settings before any text is laid out.
 */
#include "swfcore/text/EditTextCharacter.h"

#include <cstring>

#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"

namespace swfcore {

EditTextCharacter::EditTextCharacter(Player* player, Character* parent, EditTextCharacterDef* definition, int32_t id)
    : Character(player, parent, id, kEditTextId), mDefinition(definition)
{
    setPendingConstruction(false);
    setNeedsAdvance(false);
    restrict.setObject(nullptr);
    if (definition != nullptr) {
        maxChars = definition->maxLength;
        wordWrap = definition->wordWrap;
        multiline = definition->multiline;
        displayAsPassword = definition->password;
        readOnly = definition->readOnly;
        bounds = definition->bounds;
        textColor = definition->textColor;
        textHeight = definition->textHeight;
        font = definition->font;
        alignment = definition->alignment;
        leftMargin = definition->leftMargin;
        rightMargin = definition->rightMargin;
        indent = definition->indent;
        leading = definition->leading;
    }
    // Assigned directly rather than through setText, so that the bound variable is not overwritten
    // before getText below has looked at it.
    if (definition != nullptr && !(definition->initialText == mText)) {
        mText = definition->initialText;
        mHtmlText = definition->initialText;
        mHtml = false;
        formatText();
    }
    // A bound variable with a value wins; otherwise the initial text is
    // written into it.
    const String current = getText();
    // The text is already stored, so storeText returns early here and the call mainly writes the
    // value to the variable.
    setText(current.c_str(), false);
    if (definition != nullptr && definition->variableName.length() > 0) {
        setNeedsAdvance(true);
    }
    // Fields of ActionScript 3 movies are TextField instances however they
    // were made (timeline, script or factory), so class queries see them.
    if (player != nullptr && player->isAS3()) {
        if (ASClass* asClass =
                player->getClassRegistry().lookupClass(String("flash.text"), String("TextField"), false)) {
            asClass->initInstance(this);
        }
    }
}

EditTextCharacter::~EditTextCharacter() = default;

bool EditTextCharacter::is(int32_t classId) const
{
    return classId == kEditTextId || classId == 57 || Character::is(classId);
}

void EditTextCharacter::setText(const char* text, bool html)
{
    storeText(text, html);
    ASObject* owner = nullptr;
    String name;
    if (resolveVariable(owner, name)) {
        owner->setMemberByName(name, ASValue(mText.c_str()));
    }
}

// Does nothing when the text equals what is stored in the same form, which saves a new layout. For
// HTML, mText is emptied first because the layout fills it again as it walks the tags; addImage,
// for one, appends to it.
void EditTextCharacter::storeText(const char* text, bool html)
{
    if (text == nullptr) {
        text = "";
    }
    if (html) {
        if (mHtmlText.equals(text)) {
            return;
        }
        mHtmlText = text;
        mText = "";
        mHtml = true;
    } else {
        if (mText.equals(text)) {
            return;
        }
        mText = text;
        mHtmlText = text;
        mHtml = false;
    }
    formatText();
}

const String& EditTextCharacter::getText()
{
    ASObject* owner = nullptr;
    String name;
    if (!resolveVariable(owner, name)) {
        return mText;
    }
    ASValue value;
    if (!owner->getMemberByName(name, value) || value.isUndefined()) {
        return mText;
    }
    // A variable that holds this very field carries no text of its own, so the stored text stands.
    if (value.toObject() == this) {
        return mText;
    }
    String scratch;
    const String& text = value.toString(scratch);
    if (!(text == mText)) {
        const String copy = text;
        storeText(copy.c_str(), false);
    }
    return mText;
}

// Splits the variable path at its last ':' or, if there is none, its last '.'. For "a.b.score" the
// target is "a.b" and the name "score"; a bare "score" belongs to the parent. Returns false
// without a definition, a name, a parent or a target that is found.
bool EditTextCharacter::resolveVariable(ASObject*& owner, String& name)
{
    if (!mDefinition || mDefinition->variableName.length() == 0) {
        return false;
    }
    Character* parent = getParent();
    if (parent == nullptr) {
        return false;
    }
    const char* path = mDefinition->variableName.c_str();
    const int32_t length = mDefinition->variableName.length();
    const char* split = std::strrchr(path, ':');
    if (split == nullptr) {
        split = std::strrchr(path, '.');
    }
    if (split == nullptr) {
        owner = parent;
        name = mDefinition->variableName;
        return true;
    }
    int32_t targetLength = int32_t(split - path);
    // "a/b/:name" names the variable of a/b.
    if (*split == ':' && targetLength > 0 && path[targetLength - 1] == '/') {
        --targetLength;
    }
    name = String(split + 1, int32_t(path + length - (split + 1)));
    const String target(path, targetLength);
    owner = parent->findTarget(target.c_str());
    return owner != nullptr;
}

}  // namespace swfcore
