#pragma once

#include <filesystem>
#include <string>

// Makes `folder` the working directory while it lives. Without a file system
// the saves location is the working directory, and the game writes saves
// on its own (a new player's empty map files, the profile after a tutorial
// step): a test that makes the data manager or moves the tutorial keeps
// them in its own folder with one of these, made before the managers.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};
