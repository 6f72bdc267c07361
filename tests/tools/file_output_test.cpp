// The file that OpenImageIO's writers write through: what it writes, and that it keeps the
// first failure and tries nothing after it while telling the writer every write was done.
#include "tools/file_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

#include "scratch_folder.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

std::string fileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileOutputTest, WritesSeeksAndPositionedWritesLandWhereTheWriterPutThem) {
    ScratchFolder folder;
    std::string const path = folder.file("out.bin");
    FileOutput file(path);
    EXPECT_EQ(file.write("abcd", 4), 4u);
    EXPECT_TRUE(file.seek(10));
    EXPECT_EQ(file.write("xy", 2), 2u);
    EXPECT_EQ(file.size(), 12u);
    EXPECT_EQ(file.tell(), 12);
    EXPECT_EQ(file.pwrite("Q", 1, 0), 1u);
    EXPECT_EQ(file.tell(), 12); // a positioned write leaves the position alone
    char back[3] = {};
    EXPECT_EQ(file.pread(back, 2, 10), 2u);
    EXPECT_EQ(std::string(back, 2), "xy");
    EXPECT_EQ(file.finish(), "");
    EXPECT_EQ(fileBytes(path), std::string("Qbcd\0\0\0\0\0\0xy", 12));
}

TEST(FileOutputTest, AFailureIsKeptAndNothingAfterItIsTried) {
    ScratchFolder folder;
    // A file that exists already is never written through.
    std::string const existing = folder.file("existing.bin");
    std::ofstream(existing) << "keep";
    {
        FileOutput file(existing);
        EXPECT_EQ(file.write("abcd", 4), 4u);
        EXPECT_EQ(file.finish(), "File exists");
    }
    EXPECT_EQ(fileBytes(existing), "keep");

    // A file size limit fails the write that passes it; a later write the limit would allow is
    // not tried, and the writer hears of neither.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string const path = folder.file("limited.bin");
    std::string const large(8192, 'a');
    std::string failure;
    {
        FileOutput file(path);
        std::size_t const first = file.write(large.data(), large.size());
        std::size_t const second = file.pwrite("b", 1, 0);
        failure = file.finish();
        EXPECT_EQ(first, large.size());
        EXPECT_EQ(second, 1u);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(failure, "File too large");
    std::string const written = fileBytes(path);
    EXPECT_EQ(written, std::string(4096, 'a'));
}

} // namespace
} // namespace corvane::tool
