#include "Game/States/GS_TycoonShop.h"

GS_TycoonShop::GS_TycoonShop(TycoonObject* object, TycoonCamera* camera)
    : TycoonObjectPopup(object, camera, kMovie, kPanel, kBackButton, kTypeId)
{
}
