// A scratch directory of the benchmarks, under the system's temporary directory and removed
// afterwards: a user directory (with shapelib/) and a system directory, empty or filled from the
// bundled share/ of the build tree.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orv::bench {

// The build tree the running benchmark lies in: <build>/bench/<program>.
inline std::filesystem::path buildDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

class Scratch {
public:
    enum class Fill { Empty, FromShare };
    explicit Scratch(Fill fill = Fill::Empty)
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "orv-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        if (fill == Fill::FromShare) {
            const fs::path share = buildDir() / "share";
            for (const char* d : {"user", "system"})
                fs::copy(share / d, root_ / d, fs::copy_options::recursive);
        }
        fs::create_directories(user() / "shapelib");
        fs::create_directories(system());
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path user() const { return root_ / "user"; }
    std::filesystem::path system() const { return root_ / "system"; }

private:
    std::filesystem::path root_;
};

}  // namespace orv::bench
