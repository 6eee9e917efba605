// Other programs run by a test, as separate processes.
#pragma once

#include <string>
#include <vector>

namespace emulon::testing {

// The path of a program built beside the running test program.
std::string programBeside(const std::string& name);

// Runs a program with the test's environment and waits for it to end;
// returns its exit code, or -1 when it could not be run.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace emulon::testing
