/*
 * Writes a new file through a POSIX descriptor and remembers the first system error instead of
 * reporting it per call. Both write calls go through put(), which stops touching the disk once
 * `failure_` is set, yet position and length go on growing, so a writer sees a consistent file.
 * Descriptor, position, length and failure are guarded by one mutex, and finish() has to be called
 * last to learn the outcome, since the destructor closes the file without a word.
 */
#include "tools/file_output.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace corvane::tool {

// O_EXCL makes an existing path an error rather than overwriting it. After a failed open `fd_`
// stays -1, and the recorded failure keeps the reads and writes from using it.
FileOutput::FileOutput(std::string const& path) : IOProxy(path, Write) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) fail(errno);
}

FileOutput::~FileOutput() {
    if (fd_ >= 0) ::close(fd_);
}

void FileOutput::fail(int error) {
    if (failure_.empty()) failure_ = std::error_code(error, std::generic_category()).message();
}

// Runs with `mutex_` held by the caller. The system may take only part of a request: of 10 bytes
// at offset 100, 4 taken leave 6 to write at 104.
void FileOutput::put(void const* buffer, std::size_t size, std::int64_t offset) {
    end_ = std::max(end_, offset + static_cast<std::int64_t>(size));
    auto const* bytes = static_cast<char const*>(buffer);
    while (size > 0 && failure_.empty()) {
        ssize_t const done = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            fail(errno);
        } else if (done == 0) {
            // A write of nothing sets no errno and could repeat forever, so it counts as a full
            // disk.
            fail(ENOSPC);
        } else {
            bytes += done;
            size -= static_cast<std::size_t>(done);
            offset += done;
        }
    }
}

bool FileOutput::seek(std::int64_t offset) {
    if (offset < 0) return false;
    std::lock_guard<std::mutex> const lock(mutex_);
    m_pos = offset;
    return true;
}

std::size_t FileOutput::read(void* buffer, std::size_t size) {
    std::lock_guard<std::mutex> const lock(mutex_);
    if (!failure_.empty()) return 0;
    ssize_t const done = ::pread(fd_, buffer, size, static_cast<off_t>(m_pos));
    if (done <= 0) return 0;
    m_pos += done;
    return static_cast<std::size_t>(done);
}

std::size_t FileOutput::write(void const* buffer, std::size_t size) {
    std::lock_guard<std::mutex> const lock(mutex_);
    put(buffer, size, m_pos);
    m_pos += static_cast<std::int64_t>(size);
    return size;
}

std::size_t FileOutput::pread(void* buffer, std::size_t size, std::int64_t offset) {
    std::lock_guard<std::mutex> const lock(mutex_);
    if (!failure_.empty() || offset < 0) return 0;
    ssize_t const done = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    return done <= 0 ? 0 : static_cast<std::size_t>(done);
}

std::size_t FileOutput::pwrite(void const* buffer, std::size_t size, std::int64_t offset) {
    std::lock_guard<std::mutex> const lock(mutex_);
    if (offset < 0) {
        fail(EINVAL);
        return size;
    }
    put(buffer, size, offset);
    return size;
}

std::size_t FileOutput::size() const {
    std::lock_guard<std::mutex> const lock(mutex_);
    return static_cast<std::size_t>(end_);
}

std::string FileOutput::finish() {
    std::lock_guard<std::mutex> const lock(mutex_);
    if (fd_ >= 0) {
        if (failure_.empty() && ::fsync(fd_) != 0) fail(errno);
        // The close runs even after a failure, to release the descriptor, and fail() keeps the
        // earlier error. The -1 below lets a second finish() just return the same text.
        if (::close(fd_) != 0) fail(errno);
        fd_ = -1;
    }
    m_mode = Closed;
    return failure_;
}

std::string flushToDisk(std::string const& path) {
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::error_code(errno, std::generic_category()).message();
    std::string failure;
    // The error is turned into text before the close, which could overwrite errno.
    if (::fsync(fd) != 0) failure = std::error_code(errno, std::generic_category()).message();
    if (::close(fd) != 0 && failure.empty())
        failure = std::error_code(errno, std::generic_category()).message();
    return failure;
}

} // namespace corvane::tool
