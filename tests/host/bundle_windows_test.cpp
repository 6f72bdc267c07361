// Opening plug-in libraries by path: the Windows bundle folder and a system DLL.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <process.h>

#include "host/bundle.h"

namespace {

using corvane::host::Bundle;

std::string failureOf(const std::string& path) {
    try {
        Bundle bundle(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(Bundle, ABundleFolderOpensItsWin64Binary) {
    // The process id gives each running test process its own parent folder, so one run's cleanup
    // leaves another's bundle alone.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("corvane-bundle-test-" + std::to_string(::_getpid())) / "Empty.ofx.bundle";
    std::filesystem::create_directories(folder);
    const std::string text = failureOf(folder.string());
    // Removing the parent takes the bundle with it; an exception other than runtime_error out of
    // failureOf would skip this line.
    std::filesystem::remove_all(folder.parent_path());
    EXPECT_NE(text.find("Empty.ofx.bundle\\Contents\\Win64\\Empty.ofx"), std::string::npos) << text;
}

TEST(Bundle, ALibraryWithoutTheDiscoveryFunctionsIsRefused) {
    // A system library found by its bare name, so the refusal comes from the absent export, not an
    // absent file.
    const std::string text = failureOf("kernel32.dll");
    EXPECT_NE(text.find("lacks OfxGetNumberOfPlugins"), std::string::npos) << text;
}

} // namespace
