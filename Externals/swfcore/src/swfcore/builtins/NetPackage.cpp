/*
 * Builds the flash.net package: each table row becomes a class with an instance factory and a
 * script constructor, and the event dispatcher class is added last. It returns null if the package
 * cannot be created.
 */
#include <new>

#include "swfcore/builtins/FlashPackages.h"
#include "swfcore/builtins/NetClasses.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/EventsPackage.h"

namespace swfcore {

ASPackage* registerNetPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.net");
    if (package == nullptr) {
        return nullptr;
    }
    const struct {
        const char* name;
        ASClass::InstanceFactory factory;
        NativeFunction constructor;
    } classes[] = {
        {"URLRequest", make_url_request, as_url_request_ctor},
        {"NetConnection", make_net_connection, as_do_nothing},
    };
    for (const auto& c : classes) {
        ASValue constructor;
        // If this allocation fails, the class is still added, with constructor left as a default
        // value. If the class allocation below fails, that row is skipped.
        if (void* block = swf_new(sizeof(ASCppFunction))) {
            constructor.setObject(new (block) ASCppFunction(player, c.constructor, 0));
        }
        if (void* block = swf_new(sizeof(ASClass))) {
            package->addClass(new (block) ASClass(player, nullptr, c.name, c.factory, constructor));
        }
    }
    package->addClass(createEventDispatcherClass(player));
    return package;
}

}  // namespace swfcore
