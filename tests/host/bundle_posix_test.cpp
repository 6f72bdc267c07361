// Opening plug-in libraries by path: the Linux bundle folder and a system library.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "host/bundle.h"

namespace {

using corvane::host::Bundle;

// Gives the message of the runtime_error that opening throws, or an empty string when the bundle
// opens, so that a caller's search for text then fails; exceptions of other types pass through.
std::string failureOf(const std::string& path) {
    try {
        Bundle bundle(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(Bundle, ABundleFolderOpensItsLinuxBinary) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("corvane-bundle-test-" + std::to_string(::getpid())) / "Empty.ofx.bundle";
    std::filesystem::create_directories(folder);
    // The folder holds no binary, so opening fails and the message shows which path inside the
    // bundle was tried.
    const std::string text = failureOf(folder.string());
    std::filesystem::remove_all(folder.parent_path());
    EXPECT_NE(text.find("Empty.ofx.bundle/Contents/Linux-x86-64/Empty.ofx"), std::string::npos)
        << text;
}

TEST(Bundle, ALibraryWithoutTheDiscoveryFunctionsIsRefused) {
    const std::string text = failureOf("libm.so.6");
    EXPECT_NE(text.find("lacks OfxGetNumberOfPlugins"), std::string::npos) << text;
}

} // namespace
