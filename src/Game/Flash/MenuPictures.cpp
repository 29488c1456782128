/*
 * Builds picture file names from vehicle names and hands out the textures behind them. FileName is
 * pure text work. Find goes from the game to its video driver to the texture manager, and any
 * missing link in that chain answers null.
 */
#include "Game/Flash/MenuPictures.h"

#include "Game/Game.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace MenuPictures {

std::string FileName(std::string_view vehicle, std::string_view suffix)
{
    std::string name(vehicle);
    // The suffix is appended after this loop, so its case is kept: "AbC1" with "_X.png" gives
    // "abc1_X.png".
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    name.append(suffix);
    return name;
}

boost::intrusive_ptr<tessel::video::ITexture> Find(const std::string& name)
{
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* driver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (textures == nullptr) {
        return nullptr;
    }
    boost::intrusive_ptr<tessel::video::ITexture> texture = textures->findTexture(name.c_str());
    tessel::io::IFileSystem* files = textures->getFileSystem();
    // The disk is consulted only when the texture is not loaded already.
    if (!texture && files != nullptr && files->existFile(name.c_str())) {
        texture = textures->getTexture(name.c_str());
    }
    return texture;
}

}  // namespace MenuPictures
