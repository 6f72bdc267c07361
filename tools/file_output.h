// A new file that OpenImageIO's writers write through, which keeps the first failure of the
// system to itself instead of handing it to the writer: some writers ignore a failed write
// (PNG), one ends the process (libjpeg), so every writer is let run to its end and the caller
// asks afterwards whether the disk took every byte, the flush and the close.
#pragma once

#include <OpenImageIO/filesystem.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace corvane::tool {

class FileOutput final : public OIIO::Filesystem::IOProxy {
public:
    // Creates `path`, which must not exist yet; a failure to create it is kept like any other.
    explicit FileOutput(std::string const& path);
    FileOutput(FileOutput const&) = delete;
    FileOutput& operator=(FileOutput const&) = delete;
    ~FileOutput() override;

    char const* proxytype() const override { return "corvane-file"; }
    // A writer's close leaves the file open: finish() closes it.
    void close() override {}
    bool seek(std::int64_t offset) override;
    std::size_t read(void* buffer, std::size_t size) override;
    std::size_t write(void const* buffer, std::size_t size) override;
    std::size_t pread(void* buffer, std::size_t size, std::int64_t offset) override;
    std::size_t pwrite(void const* buffer, std::size_t size, std::int64_t offset) override;
    // The length of what was written so far, failed writes included.
    std::size_t size() const override;

    // Flushes the file to the disk and closes it. Returns the first failure of the creation,
    // any write, the flush or the close, as the system words it; empty when all succeeded.
    // Writes that come after a failure are not attempted but still reported as done.
    std::string finish();

private:
    void fail(int error);
    void put(void const* buffer, std::size_t size, std::int64_t offset);

    int fd_ = -1;
    std::int64_t end_ = 0;
    std::string failure_;
    mutable std::mutex mutex_;
};

// Flushes the file at `path`, written by someone else, to the disk. Returns the failure to open,
// flush or close it as the system words it; empty when all succeeded.
std::string flushToDisk(std::string const& path);

} // namespace corvane::tool
