#pragma once

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "MkdataLists.h"
#include "tessel/io/CFileSystem.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

// The game's English string table, written by the content tool from
// "KEY<TAB>TEXT" lines into `folder` and read by the game's own language
// step, so the screens find their texts under the game's table id. The
// manager is emptied again when the table goes.
class GameStringTable {
public:
    GameStringTable(const zktest::TempFolder& folder, Game& game, const std::string& lines)
        // The process's framework file system when the fixture made one:
        // there is one per process.
        : m_ownFs(zkf::Fs::GetInstance() == nullptr ? std::make_unique<zkf::Fs>() : nullptr),
          m_files(new tessel::io::CFileSystem(zkf::Fs::GetInstance()))
    {
        MenuStringManager::DestroyInstance();
        folder.MakeDir("strings");
        folder.Write("strings/EN.txt", lines);
        RunMkdata("strings '" + (folder / "strings/EN.txt") + "' '" + (folder / "strings") + "'");
        m_files->addFolderFileArchive((folder / "strings").c_str());
        MenuStringManager::SetFileSystem(m_files.get());
        game.InitLanguage();
    }
    ~GameStringTable() { MenuStringManager::DestroyInstance(); }
    GameStringTable(const GameStringTable&) = delete;
    GameStringTable& operator=(const GameStringTable&) = delete;

private:
    std::unique_ptr<zkf::Fs> m_ownFs;
    boost::intrusive_ptr<tessel::io::CFileSystem> m_files;
};
