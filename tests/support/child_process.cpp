/*
 * Locates a sibling executable and runs it to its end, with one implementation for Windows and one
 * for POSIX. programBeside swaps the file name in the running program's own path; runProgram
 * starts the child, blocks with no time limit and reduces the outcome to an int.
 */
#include "support/child_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace emulon::testing {

#ifdef _WIN32
std::string programBeside(const std::string& name) {
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    const std::string path(program, length);
    // With no separator, npos + 1 wraps to 0 and the folder part is empty, leaving a bare relative
    // name.
    return path.substr(0, path.find_last_of("\\/") + 1) + name + ".exe";
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // CreateProcessA takes one command line rather than an array, so quotes keep a path or
    // argument with spaces in one piece.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &code) != 0;
    // The caller owns both handles that CreateProcessA returns, including the thread handle that
    // goes unused here.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(code) : -1;
}
#else
std::string programBeside(const std::string& name) {
    char program[4096] = {};
    // readlink adds no terminator and returns -1 on failure, so the string is built from the
    // length, and a failure yields an empty path.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    const std::string path(program, length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.find_last_of('/') + 1) + name;
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::vector<std::string> owned{program};
    // owned must be complete before argv takes pointers into it: a later insertion could move the
    // strings and leave those pointers dangling.
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    // A child ended by a signal has no exit status, so it is reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

}  // namespace emulon::testing
