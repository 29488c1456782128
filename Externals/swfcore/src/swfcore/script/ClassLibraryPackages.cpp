/*
 * Builds the packages of the class library, one function per package, for ClassRegistry to store
 * under their names. Several are created without classes, the display package is filled by an
 * installable callback, and the events and geom packages are built by functions of their own. The
 * extensions package gets Model3DEvent, whose base class is looked up in the registry, so
 * flash.events must be stored there first.
 */
#include "swfcore/script/ClassLibraryPackages.h"

#include <new>

#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASModel3DEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/EventsPackage.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

ASObject* make_model3d_event(Player* player)
{
    // swf_new returns raw memory in which the object is constructed in place; a failed allocation
    // is passed on as null.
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
    // The false stops the registry from creating an empty flash.events on a miss. Without the
    // package or its Event class, Model3DEvent is still added, with a null base.
    ASPackage* events = player->getClassRegistry().findPackage(String("flash.events"), false);
    ASClass* base = events != nullptr ? events->findClass(String("Event"), false) : nullptr;
    ASValue constructor;
    // If this allocation fails the constructor value stays undefined and the class is built all
    // the same.
    if (void* block = swf_new(sizeof(ASCppFunction))) {
        constructor.setObject(new (block) ASCppFunction(player, construct_model3d_event, 0));
    }
    void* block = swf_new(sizeof(ASClass));
    if (block == nullptr) {
        return;
    }
    auto* asClass = new (block) ASClass(player, base, "Model3DEvent", make_model3d_event, constructor);
    ASValue timelineEnd;
    timelineEnd.setString(*player->internString(String("timeline_end")));
    asClass->setBuiltinMember(String("TIMELINE_END"), timelineEnd);
    package->addClass(asClass);
}

PackageFiller sDisplayPackageFiller = nullptr;

}  // namespace

// The filler is shared by all players and affects display packages built after this call. The
// previous one is returned so that a caller can put it back; null turns filling off.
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
    ASPackage* package = ASPackage::create(player, "flash.display");
    if (package != nullptr && sDisplayPackageFiller != nullptr) {
        // The registry stores the package after this function has returned, so the filler should
        // add to the package it is handed and not look it up by name.
        sDisplayPackageFiller(player, package);
    }
    return package;
}

ASPackage* register_flash_text_package(Player* player)
{
    return ASPackage::create(player, "flash.text");
}

ASPackage* register_flash_utils_package(Player* player)
{
    return ASPackage::create(player, "flash.utils");
}

ASPackage* register_flash_net_package(Player* player)
{
    return ASPackage::create(player, "flash.net");
}

ASPackage* register_flash_geom_package(Player* player)
{
    return registerGeomPackage(player);
}

ASPackage* register_flash_filters_package(Player* player)
{
    return ASPackage::create(player, "flash.filters");
}

ASPackage* register_flash_media_package(Player* player)
{
    return ASPackage::create(player, "flash.media");
}

ASPackage* register_flash_xml_package(Player* player)
{
    return ASPackage::create(player, "flash.xml");
}

ASPackage* register_extensions_package(Player* player)
{
    ASPackage* package = ASPackage::create(player, "zkuic.extensions");
    if (package != nullptr) {
        add_model3d_event_class(player, package);
    }
    return package;
}

}  // namespace swfcore
