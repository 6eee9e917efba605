// The report an exploration leaves in --report DIR: the schedules (written
// before the runs, which use them), each run's output, summary.json,
// junit.xml (one test case per schedule) and index.html (the matrix, each
// cell linking to its runs).
#pragma once

#include <string>

#include "exploration.h"

namespace emulon::explore {

// Makes the folder (and its runs/ folder); throws ExploreError when it cannot.
void prepareReportFolder(const std::string& folder);
// Writes text to the file, whole; throws ExploreError when it cannot.
void writeTextFile(const std::string& path, const std::string& text);

void writeReport(const std::string& folder, const Exploration& exploration);

}  // namespace emulon::explore
