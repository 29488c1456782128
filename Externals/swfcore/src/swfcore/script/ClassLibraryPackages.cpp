#include "swfcore/script/ClassLibraryPackages.h"

#include "swfcore/script/ASPackage.h"
#include "swfcore/script/EventsPackage.h"

namespace swfcore {

ASPackage* register_flash_events_package(Player* player)
{
    return registerEventsPackage(player);
}

ASPackage* register_flash_display_package(Player* player)
{
    return ASPackage::create(player, "flash.display");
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
    return ASPackage::create(player, "flash.geom");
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
    return ASPackage::create(player, "zkuic.extensions");
}

}  // namespace swfcore
