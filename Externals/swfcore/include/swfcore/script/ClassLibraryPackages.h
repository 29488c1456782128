#pragma once

namespace swfcore {

class ASPackage;
class Player;

// The packages of the class library, each made for a Player under its own
// name ("flash.events", ..., "zkuic.extensions"). The class registry calls
// them in this order when it builds the top-level package. A package whose
// classes the library lacks stays empty, so the registry's reusable events
// of missing classes stay null. flash.events holds its event classes,
// and zkuic.extensions Model3DEvent (an Event, so it comes after
// flash.events); the game's host adds its own classes to the latter. The
// net, utils, xml, text, filters and media builders are aliases of the
// builders of builtins/FlashPackages.h (registerNetPackage and the rest).
ASPackage* register_flash_events_package(Player* player);
ASPackage* register_flash_display_package(Player* player);
ASPackage* register_flash_text_package(Player* player);
ASPackage* register_flash_utils_package(Player* player);
ASPackage* register_flash_net_package(Player* player);
ASPackage* register_flash_geom_package(Player* player);
ASPackage* register_flash_filters_package(Player* player);
ASPackage* register_flash_media_package(Player* player);
ASPackage* register_flash_xml_package(Player* player);
ASPackage* register_extensions_package(Player* player);
// flash.display: the package, filled by the installed filler.
ASPackage* registerDisplayPackage(Player* player);
inline ASPackage* registerExtensionsPackage(Player* player)
{
    return register_extensions_package(player);
}

// The classes of flash.display whose instances are display objects live a
// layer above the registry: that layer installs the function that adds
// them to each new flash.display package (library setup does). Returns the
// previous filler; null adds nothing.
using PackageFiller = void (*)(Player* player, ASPackage* package);
PackageFiller set_display_package_filler(PackageFiller filler);

}  // namespace swfcore
