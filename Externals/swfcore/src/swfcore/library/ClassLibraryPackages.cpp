/*
 * Creates the player's flash.* packages and the zkuic.extensions package, and fills them with
 * classes. The register_flash_* entry points pass the player on to the matching register function,
 * which creates a package by its name and then adds classes to it. Classes take their bases by
 * looking them up in packages registered earlier, so flash.events has to come before the
 * extensions and flash.display before flash.text. The contents of flash.display come largely from
 * a filler installed from outside, which has to be in place before that package is registered.
 */
#include "swfcore/script/ClassLibraryPackages.h"

#include <new>

#include "swfcore/builtins/ASFilter.h"
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/ASModel3D.h"
#include "swfcore/builtins/FlashPackages.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/display/VideoStreamInstance.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASModel3DEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/EventsPackage.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/StyleSheet.h"
#include "swfcore/text/TextFormat.h"

namespace swfcore {

namespace {

ASObject* make_model3d_event(Player* player)
{
    // Memory comes from swf_new and the object is built in place, so the null test has to come
    // before the constructor runs.
    void* block = swf_new(sizeof(ASModel3DEvent));
    return block != nullptr ? new (block) ASModel3DEvent(player) : nullptr;
}

// Model3DEvent's constructor takes nothing from its arguments: the model
// fills the event it raises.
void construct_model3d_event(const FunctionCall&) {}

// Model3DEvent, an Event of flash.events (which the registry builds
// first), with its one type constant.
void add_model3d_event_class(Player* player, ASPackage* package)
{
    // The base is found by name at this moment. If flash.events or its Event class is not there
    // yet, base stays null and the class is still added, but without Event as its parent.
    ASPackage* events = player->getClassRegistry().findPackage(String("flash.events"), false);
    ASClass* base = events != nullptr ? events->findClass(String("Event"), false) : nullptr;
    ASValue constructor;
    // When this allocation fails the class is still made, with the constructor value left as it
    // was created.
    if (void* block = swf_new(sizeof(ASCppFunction))) {
        constructor.setObject(new (block) ASCppFunction(player, construct_model3d_event, 0));
    }
    void* block = swf_new(sizeof(ASClass));
    if (block == nullptr) {
        return;
    }
    auto* asClass = new (block) ASClass(player, base, "Model3DEvent", make_model3d_event, constructor);
    ASValue timelineEnd;
    // The text goes through the player's interned strings, so a script that reads
    // Model3DEvent.TIMELINE_END gets "timeline_end".
    timelineEnd.setString(*player->internString(String("timeline_end")));
    asClass->setBuiltinMember(String("TIMELINE_END"), timelineEnd);
    package->addClass(asClass);
}

// flash.text: TextField makes a field of a run-time definition of size 0 x 0;
// StyleSheet makes a style sheet whose constructor gives it load and parseCSS.
ASObject* make_text_field(Player* player)
{
    void* block = swf_new(sizeof(EditTextCharacterDef));
    if (block == nullptr) {
        return nullptr;
    }
    // This reference holds the definition while the instance is being created and is dropped on
    // return. From then on the instance's own reference is what keeps it.
    StrongRef<EditTextCharacterDef> definition(new (block) EditTextCharacterDef(player, 0.0f, 0.0f));
    // The field keeps its definition alive.
    return definition->createCharacterInstance(nullptr, 0);
}

// The new sheet has no methods yet. They are added by stylesheet_add_methods, the constructor that
// add_text_classes pairs with this factory.
ASObject* stylesheet_new_instance(Player* player)
{
    void* block = swf_new(sizeof(StyleSheet));
    return block != nullptr ? new (block) StyleSheet(player) : nullptr;
}

void add_text_classes(Player* player, ASPackage* package)
{
    // TextField derives from DisplayObject, so flash.display has to be registered and filled
    // before this runs. Otherwise displayObject is null and TextField is added without a base.
    ASPackage* display = player->getClassRegistry().findPackage(String("flash.display"), false);
    ASClass* displayObject = display != nullptr ? display->findClass(String("DisplayObject"), true) : nullptr;
    // A row joins the factory that allocates the native object with the constructor run on it.
    // TextField's constructor does nothing because its factory already returns a complete field,
    // and StyleSheet has no base class.
    const struct {
        const char* name;
        ASClass::InstanceFactory factory;
        NativeFunction constructor;
        ASClass* base;
    } classes[] = {
        {"TextField", make_text_field, as_do_nothing, displayObject},
        {"StyleSheet", stylesheet_new_instance, stylesheet_add_methods, nullptr},
    };
    for (const auto& c : classes) {
        ASValue constructor;
        if (void* block = swf_new(sizeof(ASCppFunction))) {
            constructor.setObject(new (block) ASCppFunction(player, c.constructor, 0));
        }
        void* block = swf_new(sizeof(ASClass));
        if (block == nullptr) {
            // Running out of memory here ends the loop, so the rows after the failing one are left
            // out as well.
            return;
        }
        package->addClass(new (block) ASClass(player, c.base, c.name, c.factory, constructor));
    }
}

// While this is null, registerDisplayPackage skips the filler step. The pointer is shared by the
// players of the process, not kept per player.
PackageFiller sDisplayPackageFiller = nullptr;

}  // namespace

// Returns the filler that was installed before, so a caller can put it back later. A change
// affects packages registered afterwards, since registerDisplayPackage reads the pointer once,
// while it builds the package.
PackageFiller set_display_package_filler(PackageFiller filler)
{
    const PackageFiller previous = sDisplayPackageFiller;
    sDisplayPackageFiller = filler;
    return previous;
}

ASPackage* register_flash_events_package(Player* player)
{
    return registerEventsPackage(player);
}

ASPackage* register_flash_display_package(Player* player)
{
    return registerDisplayPackage(player);
}

ASPackage* registerDisplayPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.display");
    if (package != nullptr && sDisplayPackageFiller != nullptr) {
        sDisplayPackageFiller(player, package);
    }
    // Graphics is added after the filler has run, so the filler cannot count on finding it in the
    // package.
    addGraphicsClass(player, package);
    return package;
}

ASPackage* registerTextPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.text");
    if (package != nullptr) {
        add_text_classes(player, package);
    }
    return package;
}

// The package is created without classes, so that the name flash.xml exists.
ASPackage* registerXmlPackage(Player* player)
{
    return ASPackage::create(player, "flash.xml");
}

// The AS3 filter classes and the Video class.
ASPackage* registerFiltersPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.filters");
    addFilterClasses(player, package);
    return package;
}

ASPackage* registerMediaPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.media");
    addVideoClass(player, package);
    return package;
}

ASPackage* register_flash_text_package(Player* player)
{
    return registerTextPackage(player);
}

ASPackage* register_flash_utils_package(Player* player)
{
    return registerUtilsPackage(player);
}

ASPackage* register_flash_net_package(Player* player)
{
    return registerNetPackage(player);
}

ASPackage* register_flash_geom_package(Player* player)
{
    return registerGeomPackage(player);
}

ASPackage* register_flash_filters_package(Player* player)
{
    return registerFiltersPackage(player);
}

ASPackage* register_flash_media_package(Player* player)
{
    return registerMediaPackage(player);
}

ASPackage* register_flash_xml_package(Player* player)
{
    return registerXmlPackage(player);
}

// The event class looks up flash.events by name, so that package has to be registered before this
// one.
ASPackage* register_extensions_package(Player* player)
{
    ASPackage* package = ASPackage::create(player, "zkuic.extensions");
    if (package != nullptr) {
        add_model3d_classes(player, package);
        add_model3d_event_class(player, package);
    }
    return package;
}

}  // namespace swfcore
