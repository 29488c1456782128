#include "Game/States/GS_Edit.h"

GS_Edit::GS_Edit(TycoonObject* object, TycoonCamera* camera)
    : TycoonObjectPopup(object, camera, kMovie, kPanel, kCloseButton, kTypeId)
{
}
