// What the bundle tests share: the real bundle opened in a fresh project host, and a capture of
// the standard error stream (where the plug-in logs).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

#include "host/bundle.h"
#include "host/host.h"
#include "host/plugin.h"

namespace corvane::test {

// The bundle from the build tree, a new host and the bundle's single plug-in record.
class BundleTest : public ::testing::Test {
protected:
    host::Bundle bundle{CORVANE_BUNDLE_PATH};
    host::Host host;
    host::Plugin plugin{host, *bundle.plugin(0)};

    // setHost, then load, which must answer 0; the calls of load are forgotten.
    void loadPlugin() {
        plugin.setHost();
        ASSERT_EQ(plugin.load(), kOfxStatOK);
        host.clearCalls();
    }
};

// Redirects file descriptor 2 into a temporary file from construction until `text()`.
class StderrCapture {
public:
    StderrCapture() : file_(scratchFile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove(path_, ignored);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written to standard error since construction; ends the capture.
    std::string text() {
        restore();
        std::string result;
        std::rewind(file_);
        char buffer[256];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            result.append(buffer, n);
        return result;
    }

private:
    // tmpfile, or where it fails (Windows makes its file in the drive's root folder) a file of
    // the temporary folder, removed at destruction.
    std::FILE* scratchFile() {
        if (std::FILE* file = std::tmpfile()) return file;
        static std::atomic<unsigned> made{0};
        path_ = std::filesystem::temp_directory_path() /
                ("corvane-stderr-" + std::to_string(std::random_device{}()) + "-" +
                 std::to_string(made.fetch_add(1)));
        std::FILE* file = std::fopen(path_.string().c_str(), "w+b");
        if (!file) throw std::runtime_error("cannot make " + path_.string());
        return file;
    }

    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }

    std::filesystem::path path_;
    std::FILE* file_;
    int saved_;
};

} // namespace corvane::test
