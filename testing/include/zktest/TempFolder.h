#pragma once

#include <string>

namespace zktest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes. Path() is empty when the folder could not be made, so the
// test's own checks fail on it instead of touching another folder.
class TempFolder {
public:
    // `prefix` starts the folder's name, so that a folder left by a killed
    // run tells which tests made it.
    explicit TempFolder(const std::string& prefix = "zktest");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The canonical path of the folder.
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

    // Relative names; missing parent folders are not made for Write.
    void MakeDir(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    // Empty when the file cannot be read.
    std::string Read(const std::string& name) const;
    // True for anything at that name, a dangling symbolic link included.
    bool Has(const std::string& name) const;

private:
    std::string mPath;
};

}  // namespace zktest
