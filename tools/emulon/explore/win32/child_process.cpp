#include "child_process.h"

#include "explore_error.h"

namespace emulon::explore {

// Runs are ended by process group, with every process a run started; this
// build has no such groups (a job object would be their Windows form).
struct ChildProcess::Handles {};

namespace {
constexpr const char kRefusal[] =
    "emulon explore runs COMMAND in a process group of its own and ends the whole group, which this Windows build "
    "does not do; run emulon explore on Linux";
}  // namespace

std::optional<std::string> cannotRunChildren() { return std::string(kRefusal); }

ChildProcess::ChildProcess(const std::vector<std::string>&, const std::vector<EnvironmentChange>&) {
    throw ExploreError(kRefusal);
}

ChildProcess::~ChildProcess() = default;

double ChildProcess::seconds() const { return 0.0; }

void ChildProcess::killGroup() {}

void ChildProcess::collect() {}

void serviceChildren(const std::vector<ChildProcess*>&, int) {}

void ignoreBrokenPipes() {}

std::string makeTemporaryFolder() { throw ExploreError(kRefusal); }

}  // namespace emulon::explore
