// houghcircles: circles in image files, folders of them and video files, as JSON lines or CSV.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/BatchRun.h"
#include "cli/CliOptions.h"
#include "cli/ProgressBar.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#ifndef HOUGHCIRCLES_VERSION
#define HOUGHCIRCLES_VERSION "0.0.0"
#endif

namespace {

// The results get standard output to themselves. The toolkit prints its diagnostics there too
// ("error: ..." lines of the image operations); those are sent to standard error instead, so that
// the JSON or CSV stays parseable whatever the toolkit says.
FILE* TakeStandardOutput() {
    fflush(stdout);
#ifdef _WIN32
    const int resultsFd = _dup(1);
    if (resultsFd < 0 || _dup2(2, 1) != 0) {
        return nullptr;
    }
    _setmode(resultsFd, _O_BINARY);  // "\n" stays one byte: the same output on every platform
    return _fdopen(resultsFd, "wb");
#else
    const int resultsFd = dup(1);
    if (resultsFd < 0 || dup2(2, 1) < 0) {
        return nullptr;
    }
    return fdopen(resultsFd, "w");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const CliParse parse = ParseCommandLine(argc, argv);
    switch (parse.action) {
        case CliParse::eHelp:
            fputs(UsageText(), stdout);
            return 0;
        case CliParse::eVersion:
            printf("houghcircles %s\n", HOUGHCIRCLES_VERSION);
            return 0;
        case CliParse::eUsageError:
            fprintf(stderr, "houghcircles: %s\n%s", parse.error.c_str(), UsageText());
            return 2;
        case CliParse::eRun:
            break;
    }
#ifndef _WIN32
    // A closed pipe on standard output shows as a failed write, which ends the run quietly.
    signal(SIGPIPE, SIG_IGN);
#endif
    FILE* results = TakeStandardOutput();
    if (results == nullptr) {
        fprintf(stderr, "houghcircles: cannot write to standard output\n");
        return 1;
    }
    const CliOptions& options = parse.options;
    const std::vector<InputItem> inputs = ExpandPaths(options);

    bool manyPictures = false;
    for (const InputItem& input : inputs) {
        manyPictures = manyPictures || input.kind == InputItem::eFolderFile;
    }
    // Folders and videos get a progress bar; a video is only known once opened, so a single named
    // file that turns out to be one shows it too.
    const bool showProgress = !options.quiet && IsTerminal(stderr) && (manyPictures || inputs.size() == 1);
    if (!options.overlayFolder.empty()) {
        std::string error;
        if (!CreateOverlayFolder(options.overlayFolder, &error)) {
            fprintf(stderr, "houghcircles: %s\n", error.c_str());
            return 1;
        }
    }
    const int status = RunBatch(options, inputs, results, stderr, showProgress);
    if (fclose(results) != 0) {
        return 1;
    }
    return status;
}
