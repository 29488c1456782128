// Works in `folder` while it lives and goes back to the folder it found
// after: the other files of a program expect the working folder they were
// started in.
#pragma once

#include <filesystem>
#include <system_error>

namespace zkbench {

class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder)
    {
        std::error_code error;
        mBefore = std::filesystem::current_path(error);
        std::filesystem::current_path(folder, error);
    }
    ~WorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(mBefore, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path mBefore;
};

}  // namespace zkbench
