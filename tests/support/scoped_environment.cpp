/*
 * Gives tests environment changes and scratch files that are undone by destructors. ScopedVariable
 * records the present value, then assigns through the same helper that later restores it; an empty
 * optional means the variable is absent, both when read and when written. TemporaryFolder creates
 * a distinctly named directory and deletes the whole tree at the end.
 */
#include "support/scoped_environment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace emulon::testing {

namespace {

std::optional<std::string> currentValue(const std::string& name) {
#ifdef _WIN32
    std::vector<char> value(32768);
    const DWORD length = GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    // On success the length leaves out the terminator; a value that does not fit returns the size
    // it needs instead, hence the >= test.
    if (length == 0 || length >= value.size()) return std::nullopt;
    return std::string(value.data(), length);
#else
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
#endif
}

void assign(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // A null value removes the variable.
    SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

long processId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

ScopedVariable::ScopedVariable(const char* name, const std::optional<std::string>& value)
    : name_(name), former_(currentValue(name)) {
    assign(name_, value);
}

ScopedVariable::~ScopedVariable() { assign(name_, former_); }

// Leaves former_ alone, so the destructor still restores the value from before construction,
// however often this is called.
void ScopedVariable::set(const std::optional<std::string>& value) { assign(name_, value); }

TemporaryFolder::TemporaryFolder() {
    static std::atomic<int> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The process id separates programs running side by side, and the serial separates folders
    // made within the same clock reading.
    path_ = std::filesystem::temp_directory_path() / ("emulon-test-" + std::to_string(processId()) + "-" +
                                                      std::to_string(stamp) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload reports a failed removal without throwing filesystem_error, which
    // would terminate the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    // Lets name contain subfolders: "a/b.txt" creates "a" first.
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // path is returned; binary mode keeps line ends unchanged.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

std::string TemporaryFolder::read(const std::string& name) const {
    std::ifstream file(path_ / name, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields an empty string, the same as an empty file.
    text << file.rdbuf();
    return text.str();
}

}  // namespace emulon::testing
