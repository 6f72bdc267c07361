#include "tools/run.h"

#include <exception>
#include <ostream>
#include <unistd.h>

#include "encoding/transfer.h"
#include "tools/address_budget.h"
#include "tools/batch.h"
#include "tools/colour_plan.h"
#include "tools/colourspace.h"
#include "tools/demo.h"
#include "tools/frame_render.h"
#include "tools/image_io.h"
#include "tools/lower_case.h"
#include "tools/memory_failure.h"
#include "tools/missing_frames.h"
#include "tools/options.h"
#include "tools/output_checks.h"
#include "tools/picture_sheet.h"
#include "tools/quiet_stderr.h"
#include "tools/session.h"
#include "tools/silenced_stderr.h"
#include "tools/skip_existing.h"
#include "tools/space_warning.h"
#include "tools/thread_budget.h"
#include "tools/usable_processors.h"
#include "tools/verify_frames.h"

#ifndef CORVANE_VERSION
// Used only when the build does not define the version itself.
#define CORVANE_VERSION "unknown"
#endif

namespace corvane::tool {

namespace {

// A --set or --key that cannot be applied is a command-line mistake: it throws UsageError.
void applyParameters(Session& session, Options const& options) {
    try {
        // Values are applied before keys, so for a parameter named by both options the setKeys
        // call comes last.
        for (std::string const& set : options.sets) {
            auto const [name, text] = splitAssignment(set, "--set");
            session.setValue(name, text);
        }
        for (std::string const& key : options.keys) {
            auto const [name, text] = splitAssignment(key, "--key");
            session.setKeys(name, parseKeys(findParam(session.params(), name), text));
        }
    } catch (PluginError const&) {
        // Caught ahead of the next handler so that a plug-in failure keeps its own type and is not
        // relabelled as a command-line mistake.
        throw;
    } catch (std::invalid_argument const& e) {
        throw UsageError(e.what());
    }
}

// Passes on what the plug-in told the user, as a host shows its messages.
void reportMessages(Session& session, std::ostream& err) {
    for (std::string const& text : session.takeMessages())
        err << "corvane-render: plug-in " << text << "\n";
}

// Tells whether --set or --key names this parameter. The "=" is part of the comparison, so "bars"
// does not match "barsize=3", and rfind from position 0 tests only the start of the string.
bool named(Options const& options, std::string const& name) {
    for (std::string const& set : options.sets)
        if (set.rfind(name + "=", 0) == 0) return true;
    for (std::string const& key : options.keys)
        if (key.rfind(name + "=", 0) == 0) return true;
    return false;
}

char const* depthsOf(FileFormat format) {
    switch (format) {
    case FileFormat::openexr:
        return "half or float";
    case FileFormat::tiff:
        return "8, 16 or float";
    case FileFormat::png:
        return "8 or 16";
    case FileFormat::jpeg:
        return "8";
    case FileFormat::dpx:
        return "8, 10 or 16";
    case FileFormat::hdr:
        return "nothing: it is read only";
    }
    return "float";
}

// The one line that says how the pixels are read and written.
std::string colourNote(FrameJob const& job, ColourspaceChoice const& in,
                       ColourspaceChoice const& out) {
    return "corvane-render: reading '" + job.input + "' as " + choiceName(in) + " (" + in.reason +
           "), writing '" + job.output + "' as " + choiceName(out) + " (" + out.reason + ")\n";
}

// Decides every job's colourspaces from its input's header before anything renders, and says
// which were assumed: once, and again whenever a frame differs from the one before. Returns how
// the first input's colourspace was found (empty when the host manages no colour).
std::string planColour(std::vector<FrameJob>& jobs, std::vector<ImageHeader> const& headers,
                       Options const& options, ColourRequest const& request, std::ostream& err) {
    if (unmanaged(options.host)) return {};
    std::string firstReason;
    FileFormat const format = formatForPath(options.output);
    std::string lastNote;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        FrameJob& job = jobs[i];
        SampleType const written =
            options.depth.value_or(defaultSampleType(format, headers[i].sampleType));
        auto const [in, out] = planJobColour(headers[i], job.input, format, written, request);
        job.inputEncoding = in.code;
        job.outputEncoding = out.code;
        job.inputForeign = in.foreign;
        job.outputForeign = out.foreign;
        if (i == 0) firstReason = in.reason;
        std::string const note = in.reason + choiceName(in) + out.reason + choiceName(out);
        if (note != lastNote && !options.quiet) err << colourNote(job, in, out);
        lastNote = note;
    }
    return firstReason;
}

bool isDisplayReferred(int code) {
    return code == encodingRec709Gamma24 || code == encodingSrgb;
}

// The encoding a job's Source is rendered in.
int renderedIn(FrameJob const& job) {
    return job.renderEncoding >= 0 ? job.renderEncoding : job.inputEncoding;
}

// The host situation as a note names it: "style basic", "style full with the configuration 'x'".
std::string hostDescription(HostSituation const& host) {
    std::string style = host.style;
    std::string const prefix = "OfxImageEffectColourManagement";
    if (style.rfind(prefix, 0) == 0) style = lowerCase(style.substr(prefix.size()));
    std::string text = "style " + style;
    if (!host.config.empty()) text += " with the configuration '" + host.config + "'";
    return text;
}

// A host that manages colour but leaves the plug-in's "space" at one of the seven encodings
// instead of Auto (style basic, a configuration other than the native one) has the plug-in read
// the Source in that encoding whatever the tag says. Unless the command line sets "space", the
// jobs then render in that encoding: their pixels are converted into it and back, so that the
// output is the managed render's, and a note says so.
void followPluginSpace(std::vector<FrameJob>& jobs, Session& session, Options const& options,
                       std::ostream& err) {
    if (unmanaged(options.host) || named(options, "space")) return;
    std::vector<int> const& value = session.instance().params().at("space").ints;
    if (value.empty() || value.front() < 0 || value.front() >= encodingCount) return;
    int const space = value.front();
    std::vector<std::string> const& labels = findParam(session.params(), "space").options;
    // The option label of a code, or its native name when the plug-in described fewer.
    auto labelOf = [&labels](int code) {
        std::size_t const index = static_cast<std::size_t>(code);
        return index < labels.size() ? labels[index] : std::string(nativeName(code));
    };
    std::string const label = labelOf(space);
    bool noted = false;
    for (FrameJob& job : jobs) {
        if (job.inputEncoding == space) continue;
        job.renderEncoding = space;
        if (noted || options.quiet) continue;
        err << "corvane-render: the host (" << hostDescription(options.host)
            << ") leaves the plug-in's space at \"" << label << "\", not Auto: '" << job.input
            << "' is converted from " << nativeName(job.inputEncoding) << " into "
            << nativeName(space) << " for the render and the output back from it";
        // The plug-in rolls the added light of a display-referred encoding off towards 1.0.
        if (isDisplayReferred(space) && !isDisplayReferred(job.inputEncoding))
            err << "; its look is then display-referred: --set space=\""
                << labelOf(job.inputEncoding) << "\" renders it as a managed host does";
        err << "\n";
        noted = true;
    }
}

// Says which frames a sequence found on disk lacks between its first and last; they are not
// rendered, and --frames would name them.
void noteMissingFrames(std::vector<FrameJob> const& jobs, std::string const& input,
                       std::ostream& err) {
    if (jobs.size() < 2 || jobs.front().still) return;
    std::vector<long> found;
    for (FrameJob const& job : jobs)
        found.push_back(job.frame);
    unsigned long long count = 0;
    std::string const list = missingFrames(found, count);
    if (count == 0) return;
    err << "corvane-render: warning: " << count << (count == 1 ? " frame" : " frames") << " of '"
        << input << "' between " << found.front() << " and " << found.back()
        << (count == 1 ? " is" : " are") << " missing and not rendered: " << list << "\n";
}

// The most one output frame is expected to take: the first input's size in the written
// sample type, with alpha unless the format has none.
std::uint64_t frameEstimate(ImageHeader const& header, FileFormat format,
                            std::optional<SampleType> depth) {
    SampleType const written = depth.value_or(defaultSampleType(format, header.sampleType));
    int const channels = format == FileFormat::jpeg ? 3 : header.channels >= 4 ? 4 : 3;
    return frameBytes(header.width, header.height, channels, written);
}

int render(Options const& options, ThreadBudget const& threads, std::ostream& err) {
    std::vector<FrameJob> jobs = planJobs(options.input, options.output, options.frames);
    FileFormat format = FileFormat::openexr;
    try {
        formatForPath(options.input);
        format = formatForPath(options.output);
    } catch (ImageIoError const& e) {
        throw UsageError(e.what());
    }
    if (format == FileFormat::hdr)
        throw UsageError("'" + options.output +
                         "': Radiance HDR is read only; write .exr for float output");
    if (options.depth && !supports(format, *options.depth))
        throw UsageError(std::string("--depth ") + sampleTypeName(*options.depth) +
                         " cannot be written to '" + options.output + "'; that format takes " +
                         depthsOf(format));
    if (!options.frames) noteMissingFrames(jobs, options.input, err);
    std::vector<std::string> const folders = outputFolders(jobs);
    sweepOutputFolders(folders, options.quiet, err);
    for (std::string const& folder : folders)
        checkOutputFolder(folder);
    if (options.skipExisting) {
        std::size_t skipped = 0;
        jobs = jobsToRender(jobs, skipped);
        if (skipped && !options.quiet)
            err << "corvane-render: skipping " << skipped << " of " << skipped + jobs.size()
                << (skipped + jobs.size() == 1 ? " output" : " outputs")
                << " already written in full\n";
        if (jobs.empty()) return 0;
    }
    ConfigSource config(options.colourConfig, options.configEnvironment);
    ColourRequest const request{options.inputColourspace, options.outputColourspaceName,
                                options.display, options.view, &config};
    std::vector<ImageHeader> const headers = checkInputs(jobs);
    for (std::string const& folder : folders)
        checkFreeSpace(folder, frameEstimate(headers.front(), format, options.depth));
    std::string inputReason;
    try {
        inputReason = planColour(jobs, headers, options, request, err);
    } catch (ColourspaceError const& e) {
        throw UsageError(e.what());
    }
    Session session(findBundle(options.bundle), options.host);
    applyParameters(session, options);
    reportMessages(session, err);
    followPluginSpace(jobs, session, options, err);
    err << spaceContradiction(
        session.params(), options.sets, jobs.front().input, jobs.front().inputEncoding,
        options.inputColourspace ? std::string("as --input-colourspace gives it") : inputReason);
    FrameRenderer renderer(session, options.host);
    BatchSettings settings;
    settings.depth = options.depth;
    settings.pngCompression = options.pngCompression;
    settings.progress = !options.quiet;
    settings.terminal = ::isatty(2) != 0;
    settings.timings = options.timings;
    settings.afterRead = [](ImageFile& source, FrameJob const& job) {
        if (job.inputForeign) convertToRec2020(source, *job.inputForeign);
        if (job.renderEncoding >= 0) convertPixels(source, job.inputEncoding, job.renderEncoding);
    };
    settings.overlap = threads.overlap;
    settings.beforeWrite = [format](ImageFile& output, FrameJob const& job) {
        if (job.inputEncoding >= 0)
            convertOutput(output, renderedIn(job),
                          {job.outputEncoding, std::string(), job.outputForeign}, format);
    };
    bool rendered = false;
    return runBatch(
        jobs,
        [&](ImageFile const& source, FrameJob const& job) {
            if (job.inputEncoding >= 0) renderer.setSourceColourspace(nativeName(renderedIn(job)));
            session.prepareFrame(static_cast<double>(job.frame));
            ImageFile result;
            if (options.quiet && !rendered) {
                // The plug-in says once per process that it rendered; --quiet hides it.
                SilencedStderr silenced;
                result = renderer.render(source, static_cast<double>(job.frame));
            } else {
                result = renderer.render(source, static_cast<double>(job.frame));
            }
            rendered = true;
            reportMessages(session, err);
            return result;
        },
        settings, err);
}

// The demo settings on a fresh session: the scene is linear Rec.709 with letterbox bars; the
// command line may say otherwise.
void demoDefaults(Session& session, Options const& options) {
    // A default is skipped when the command line sets or keys that parameter, so the plug-in
    // receives only the user's value. The user's other parameters follow in applyParameters.
    if (!named(options, "space")) session.setValue("space", "Linear / Rec.709");
    if (!named(options, "bars")) session.setValue("bars", "on");
    applyParameters(session, options);
}

int demo(Options const& options, std::ostream& out) {
    Session session(findBundle(options.bundle), options.host);
    demoDefaults(session, options);
    std::vector<std::string> const labels = findParam(session.params(), "palette").options;
    FrameRenderer renderer(session, options.host);
    runDemo(
        options.demoFolder, options.demoWidth, options.demoHeight, labels,
        [&](ImageFile const& source, int index) {
            ParamValue palette;
            palette.kind = ParamKind::choice;
            palette.number = index;
            session.setValue("palette", palette);
            session.prepareFrame(0.0);
            return renderer.render(source, 0.0);
        },
        out, options.pngCompression);
    return 0;
}

int icon(Options const& options, std::ostream& out) {
    Session session(findBundle(options.bundle), options.host);
    demoDefaults(session, options);
    FrameRenderer renderer(session, options.host);
    ImageFile const rendered = renderer.render(demoSource(iconSceneWidth, iconSceneHeight), 0.0);
    writeImage(options.iconPath, iconFromDemoRender(rendered), SampleType::uint8,
               options.pngCompression);
    out << "wrote " << options.iconPath << "\n";
    return 0;
}

int sheet(Options const& options, std::ostream& out) {
    FileFormat const format = formatForPath(options.sheetPath);
    if (!supports(format, SampleType::uint8))
        throw UsageError("--sheet writes 8-bit pictures: give a .png, .tif or .jpg file, not '" +
                         options.sheetPath + "'");
    std::vector<SheetPicture> pictures;
    for (auto const& [path, label] : options.sheetPictures)
        pictures.push_back({path, label});
    SheetLayout layout;
    layout.columns = options.sheetColumns;
    layout.tileWidth = options.sheetTileWidth;
    writeImage(options.sheetPath, pictureSheet(pictures, layout, options.sheetCrop),
               SampleType::uint8, options.pngCompression);
    out << "wrote " << options.sheetPath << "\n";
    return 0;
}

} // namespace

int runCommandLine(std::vector<std::string> const& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) {
            err << usageText();
            return 2;
        }
        Options const options = parseOptions(args);
        if (options.command == Command::help) {
            out << usageText();
            return 0;
        }
        if (options.command == Command::version) {
            out << "corvane-render " << CORVANE_VERSION << "\n";
            return 0;
        }
        ThreadBudget threads = threadBudget(usableProcessors(), options.threads);
        // Under a limit of the address space the pools get the threads that fit, or the run
        // stops before OpenImageIO starts any: its pool cannot recover from a thread that fails
        // to start.
        if (std::optional<AddressSpace> const space = limitedAddressSpace()) {
            AddressBudget const fit = fitAddressSpace(*space, threads.pool, threadStackBytes());
            if (!fit.refusal.empty()) {
                err << "corvane-render: " << fit.refusal << "\n";
                return 1;
            }
            threads.pool = fit.pool;
        }
        configureImageIo(threads.pool);
        switch (options.command) {
        case Command::help:
        case Command::version:
            return 0;
        case Command::listParams: {
            Session session(findBundle(options.bundle), options.host);
            out << describeParams(session.params());
            return 0;
        }
        case Command::demo:
            return demo(options, out);
        case Command::icon:
            return icon(options, out);
        case Command::render:
            if (options.quiet) {
                QuietStderr quiet(err);
                return render(options, threads, quiet.stream());
            }
            return render(options, threads, err);
        case Command::sheet:
            return sheet(options, out);
        case Command::verify:
            return verifyFrames(options.verifyPattern, options.frames, options.quiet, out, err);
        }
    } catch (UsageError const& e) {
        err << "corvane-render: " << e.what() << "\n";
        return 2;
    } catch (std::exception const& e) {
        err << "corvane-render: " << failureText(e) << "\n";
        return 1;
    } catch (...) {
        err << "corvane-render: unknown failure\n";
        return 1;
    }
    return 1;
}

} // namespace corvane::tool
