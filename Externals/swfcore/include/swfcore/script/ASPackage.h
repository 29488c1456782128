#pragma once

#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class ASClass;

// An AS3 package (class id 47): its classes and its package-level values
// (global functions), both by case-sensitive name. Reads by name answer a
// class before a value of the same name; writes from scripts land in the
// ordinary members, which those reads never consult.
class ASPackage : public ASObject {
public:
    using ClassTable = Hash<String, StrongRef<ASClass>, StringHashCaseSensitive, StringEqualBytes>;
    using ValueTable = Hash<String, ASValue, StringHashCaseSensitive, StringEqualBytes>;

    ASPackage(Player* player, const char* name);
    static ASPackage* create(Player* player, const char* name);

    bool is(int32_t classId) const override { return classId == kPackageId || ASObject::is(classId); }
    // "[package <name>]", valid until the next call.
    const char* toString() override;
    bool getMember(const String& name, ASValue& result) override;
    void pushReferents(Player& player) override;

    // A class of the same name replaces the old one.
    void addClass(ASClass* asClass);
    // Makes and adds a class written in the host language: instances from
    // `factory` (null: plain objects), `constructor` run on construction.
    // Null when memory ran out.
    ASClass* addNativeClass(ASClass* base, const char* name, ASObject* (*factory)(Player* player),
                            NativeFunction constructor);
    void setValue(const String& name, const ASValue& value);
    // The class or null, without a reference. With `runInitialiser` a
    // bytecode class whose static initialiser is due runs it first.
    ASClass* findClass(const String& name, bool runInitialiser);
    // Whether the values hold the name (classes are not consulted).
    bool hasMember(const String& name) const { return mValues.find(name) >= 0; }

    const String& getName() const { return mName; }
    int32_t getClassCount() const { return mClasses.count(); }
    // For the developer tools' walks over every class and value.
    const ClassTable& getClasses() const { return mClasses; }
    const ValueTable& getValues() const { return mValues; }

protected:
    ~ASPackage() override;

private:
    ClassTable mClasses;
    ValueTable mValues;
    String mName;
};

}  // namespace swfcore
