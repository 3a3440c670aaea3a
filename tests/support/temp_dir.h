#pragma once
// A private temporary folder (mode 0700) for one test or fixture, removed with everything in it when the
// object goes. Made under the system's temporary folder ($TMPDIR, else /tmp).

#include <filesystem>
#include <string>

namespace kivo::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kivo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` below the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes a file below the folder (making its sub-folders) and returns its path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

}  // namespace kivo::test
