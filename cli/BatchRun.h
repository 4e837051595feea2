#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

// One input of a run, in the order the output reports it.
struct InputItem {
    enum Kind { eNamedPath, eFolderFile, eBadPath };
    std::string path;         // as the output names it
    Kind kind = eNamedPath;   // a PATH argument, a file found in a folder, or a PATH that failed
    std::string error;        // why, for eBadPath
    std::string overlayStem;  // the overlay's file name without ".png", unique within the run
};

// The PATH arguments as a list of inputs: files as they are, folders as their image files in
// sorted order (recursively when asked), missing paths and unreadable folders as failed inputs.
std::vector<InputItem> ExpandPaths(const CliOptions& options);

// Processes every input with options.jobs workers and writes the results to `results` (JSON lines
// or CSV) in input order; CSV errors go to `messages`, as does the progress bar when it is on.
// Returns the exit status: 0 when every input was read, 1 otherwise. A failed write to `results`
// (a closed pipe) ends the process quietly with status 1.
int RunBatch(const CliOptions& options, const std::vector<InputItem>& inputs, FILE* results, FILE* messages,
             bool showProgress);

// Makes the overlay folder (and its parents) unless it exists. False, with a reason, when it
// cannot be made or is not a folder.
bool CreateOverlayFolder(const std::string& folder, std::string* error);
