/*
 * Turns the jobs' output paths into a list of folders and tests each folder a caller passes in. A
 * folder is proved writable by making and removing a temporary folder there, and its free space is
 * compared with an uncompressed frame size. The tests report failure by throwing messages that end
 * in "nothing was rendered", which holds only if they run before the first frame. No state is kept
 * between calls.
 */
#include "tools/output_checks.h"

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "tools/interrupts.h"
#include "tools/platform.h"
#include "tools/temporary_folders.h"

namespace corvane::tool {

namespace {

std::string megabytes(std::uint64_t bytes) {
    // Adding half a MiB before dividing rounds to the nearest tenth: 1572864 bytes give 15 tenths,
    // printed as "1.5 MiB".
    std::uint64_t const tenths = (bytes * 10 + 524288) / 1048576;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

} // namespace

std::vector<std::string> outputFolders(std::vector<FrameJob> const& jobs) {
    std::vector<std::string> folders;
    std::set<std::string> seen;
    for (FrameJob const& job : jobs) {
        std::filesystem::path const parent = std::filesystem::path(job.output).parent_path();
        // Paths are compared as text, not resolved: "out/a.png" and "./out/a.png" yield two
        // entries, "out" and "./out".
        std::string const folder = parent.empty() ? std::string(".") : parent.string();
        if (seen.insert(folder).second) folders.push_back(folder);
    }
    return folders;
}

void checkOutputFolder(std::string const& folder) {
    // With the error_code overload a failed lookup does not throw filesystem_error, so the
    // messages below are what the user sees.
    std::error_code ec;
    std::filesystem::file_status const status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status))
        throw std::runtime_error("the output folder '" + folder +
                                 "' does not exist; nothing was rendered");
    if (!std::filesystem::is_directory(status))
        throw std::runtime_error("the output folder '" + folder +
                                 "' is not a folder; nothing was rendered");
    std::string probe = temporaryFolderTemplate(folder);
    int slot = -1;
    if (!createTemporaryFolder(probe, "f", slot)) {
        // Taken first after the failure, since building the message could overwrite errno.
        std::string const reason = std::error_code(errno, std::generic_category()).message();
        throw std::runtime_error("cannot write into the output folder '" + folder + "': " + reason +
                                 "; nothing was rendered");
    }
    ::rmdir(probe.c_str());
    // Given back after the rmdir; the other order would drop the slot while the probe is still on
    // disk.
    forgetTemporary(slot);
}

std::uint64_t frameBytes(std::int64_t width, std::int64_t height, int channels, SampleType type) {
    // Negative sizes count as zero, as the cast to unsigned would otherwise make them huge.
    std::uint64_t const pixels = static_cast<std::uint64_t>(width < 0 ? 0 : width) *
                                 static_cast<std::uint64_t>(height < 0 ? 0 : height);
    std::uint64_t const samples = pixels * static_cast<std::uint64_t>(channels < 0 ? 0 : channels);
    switch (type) {
    case SampleType::uint8:
        return samples;
    case SampleType::uint10:
        // Three samples share one 4-byte word and a partial group takes a whole word: 4 samples
        // need 2 words, 8 bytes.
        return (samples + 2) / 3 * 4;
    case SampleType::uint16:
    case SampleType::half:
        return samples * 2;
    case SampleType::float32:
        return samples * 4;
    }
    return samples * 4;
}

void checkFreeSpace(std::string const& folder, std::uint64_t needed) {
    std::optional<std::uint64_t> const free = freeBytes(folder);
    // Exactly enough room passes.
    if (!free || *free >= needed) return;
    throw std::runtime_error("not enough space in '" + folder + "': " + megabytes(*free) +
                             " free, and a frame may take " + megabytes(needed) +
                             "; nothing was rendered");
}

void sweepOutputFolders(std::vector<std::string> const& folders, bool quiet, std::ostream& err) {
    for (std::string const& folder : folders) {
        // The sweep runs even when quiet; that flag silences just the report.
        std::vector<std::string> const removed = sweepLeftovers(folder);
        if (removed.empty() || quiet) continue;
        err << "corvane-render: removed " << removed.size() << " temporary folder"
            << (removed.size() == 1 ? "" : "s") << " of ended runs from '" << folder << "'\n";
    }
}

} // namespace corvane::tool
