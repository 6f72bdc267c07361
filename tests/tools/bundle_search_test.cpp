// Where corvane-render looks for the bundle when it is not given one: a copy of the program
// outside the build tree must not find the build's bundle, and finds one on OFX_PLUGIN_PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "scratch_folder.h"
#include "tool_runner.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

// Sets an environment variable for the length of a test.
class ScopedEnvironment {
public:
    ScopedEnvironment(char const* name, std::string const& value) : name_(name) {
        if (char const* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    char const* name_;
    std::optional<std::string> old_;
};

std::filesystem::path bundleFolder() {
    // The library sits at X.ofx.bundle/Contents/Linux-x86-64/X.ofx.
    return std::filesystem::path(CORVANE_BUNDLE_PATH).parent_path().parent_path().parent_path();
}

TEST(BundleSearchTest, AnInstalledCopyLooksBesideItsPrefixThenOnThePluginPathNeverInTheBuild) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path() / "bin");
    std::filesystem::create_directories(folder.path() / "plugins");
    std::filesystem::path const program = folder.path() / "bin" / "corvane-render";
    std::filesystem::copy_file(CORVANE_RENDER_PATH, program);

    // Nothing on the plug-in path: unless the machine has an installed bundle, the copy fails
    // and names where it looked, in order, none of them in the build tree.
    {
        ScopedEnvironment env("OFX_PLUGIN_PATH", (folder.path() / "plugins").string());
        testing::ToolResult const r =
            testing::runProgram(program.string(), {"--list-params"}, folder.path().string());
        if (r.exitCode != 0) {
            std::string const besideName =
                (folder.path() / "bin" / CORVANE_BUNDLE_FROM_BIN / "TalvikCorvane.ofx.bundle")
                    .lexically_normal()
                    .string();
            std::string const systemName = "/usr/OFX/Plugins/TalvikCorvane.ofx.bundle";
            std::size_t const beside = r.err.find(besideName);
            std::size_t const path = r.err.find((folder.path() / "plugins").string());
            std::size_t const system = r.err.find(systemName);
            EXPECT_NE(path, std::string::npos) << r.err;
            EXPECT_NE(system, std::string::npos) << r.err;
            EXPECT_LT(beside, path) << r.err;
            // Installed under another prefix, the bundle beside it is the system one, looked
            // at once, first.
            if (besideName != systemName) {
                EXPECT_LT(path, system) << r.err;
            }
            EXPECT_EQ(r.err.find(bundleFolder().string()), std::string::npos) << r.err;
        }
    }
    // The build's bundle placed on the plug-in path is found there.
    std::filesystem::create_directory_symlink(bundleFolder(), folder.path() / "plugins" /
                                                                  "TalvikCorvane.ofx.bundle");
    ScopedEnvironment env("OFX_PLUGIN_PATH", (folder.path() / "plugins").string());
    testing::ToolResult const r =
        testing::runProgram(program.string(), {"--list-params"}, folder.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("palette (choice)"), std::string::npos);
}

TEST(BundleSearchTest, TheProgramInTheBuildTreeFindsTheBuildsBundle) {
    ScratchFolder folder;
    ScopedEnvironment env("OFX_PLUGIN_PATH", folder.path().string());
    testing::ToolResult const r =
        testing::runProgram(CORVANE_RENDER_PATH, {"--list-params"}, folder.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
} // namespace corvane::tool
