#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace Velmo::Tests
{
// Creates the file at `path` (and its missing folders) holding `content`.
inline void WriteTestFile(const std::filesystem::path& path, const std::string& content = std::string())
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A fresh folder under the system's temporary folder, removed with all its
// content (links are removed, never followed) when the object goes.
class CTemporaryFolder
{
public:
    CTemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmo-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~CTemporaryFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    CTemporaryFolder(const CTemporaryFolder&) = delete;
    CTemporaryFolder& operator=(const CTemporaryFolder&) = delete;

    // The folder's absolute path, without trailing '/'; "" when creation failed.
    const std::string& Path() const { return path; }
    // Path() + '/' + relative.
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }

    // Creates a file (and its missing folders) holding `content`.
    void WriteFile(const std::string& relative, const std::string& content = std::string()) const
    {
        WriteTestFile(std::filesystem::path(path) / relative, content);
    }

private:
    std::string path;
};
} // namespace Velmo::Tests
