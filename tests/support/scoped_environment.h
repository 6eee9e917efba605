// Environment variables and files that a test sets up and takes away again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace emulon::testing {

// Sets a variable (nullopt: removes it) for the test's lifetime, through the
// platform's own call, so that a library that reads the process environment
// sees it; the former value comes back at the end.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void set(const std::optional<std::string>& value);

private:
    std::string name_;
    std::optional<std::string> former_;
};

// A fresh folder under the system's temporary folder, removed with its files.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes text to the named file in the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

}  // namespace emulon::testing
