#pragma once

namespace swfcore {

class ASPackage;
class Player;

// Fills the package flash.display with its classes, in this order:
// FrameLabel, DisplayObject, DisplayObjectContainer, Sprite, MovieClip,
// Loader, LoaderInfo, StageAlign, Stage, BitmapDataChannel, BitmapData and
// Bitmap, with the script methods of the display objects. Library setup
// installs it as the package's filler (the class registry sits a layer
// below the display objects).
void fill_display_package(Player* player, ASPackage* package);

}  // namespace swfcore
