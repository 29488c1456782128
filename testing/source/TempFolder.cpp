/*
 * Owns a fresh folder for the life of the object, reaches files by names relative to it and
 * removes everything in it at the end. An empty mPath means that the folder could not be made.
 */
#include "zktest/TempFolder.h"

#include "platform/MakeTempFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zktest {

TempFolder::TempFolder(const std::string& prefix) : mPath(MakeTempFolder(prefix)) {}

TempFolder::~TempFolder()
{
    if (mPath.empty()) {
        return;
    }
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the program.
    std::filesystem::remove_all(mPath, ignored);
}

void TempFolder::MakeDir(const std::string& name) const
{
    std::filesystem::create_directories(*this / name);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::Read(const std::string& name) const
{
    // A file that cannot be opened reads as an empty string; Has tells the two cases apart.
    std::ifstream in(*this / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::Has(const std::string& name) const
{
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as present.
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ignored));
}

}  // namespace zktest
