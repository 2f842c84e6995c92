// A fresh folder per test and process, removed afterwards; parallel runs never share one.
#pragma once

#include <filesystem>
#include <string>

namespace qx715::test {

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir &) = delete;
    TTempDir &operator=(const TTempDir &) = delete;
    const std::filesystem::path &Path() const { return FPath; }
    // The path with a trailing separator, as the engine wants its folder.
    std::string Folder() const { return FPath.string() + "/"; }
    // A file's path in the folder.
    std::string operator/(const std::string &name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

} // namespace qx715::test
