#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "explore_error.h"

extern char** environ;

namespace emulon::explore {

struct ChildProcess::Handles {
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
};

namespace {

void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}

// Reads what the pipe holds now, without waiting; closes it at its end.
void drain(int& descriptor, BoundedText& text) {
    char block[16384];
    while (descriptor >= 0) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got > 0) {
            text.append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            closeDescriptor(descriptor);
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

std::vector<std::string> environmentWith(const std::vector<EnvironmentChange>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool changed = false;
        for (const EnvironmentChange& change : changes)
            if (text.compare(0, change.name.size() + 1, change.name + "=") == 0) changed = true;
        if (!changed) entries.push_back(text);
    }
    for (const EnvironmentChange& change : changes)
        if (change.value) entries.push_back(change.name + "=" + *change.value);
    return entries;
}

class SpawnActions {
public:
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

std::optional<std::string> cannotRunChildren() { return std::nullopt; }

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::vector<EnvironmentChange>& changes)
    : handles_(std::make_unique<Handles>()), start_(std::chrono::steady_clock::now()) {
    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw ExploreError(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        throw ExploreError(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, errors[1], STDERR_FILENO);
    // A group of its own: Ctrl+C reaches the explorer only, and a kill
    // reaches whatever the run started. Signals the explorer handles or
    // blocks are reset for the run.
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setflags(&spawn.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> arguments;
    for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    std::vector<std::string> environment = environmentWith(changes);
    std::vector<char*> variables;
    for (std::string& entry : environment) variables.push_back(entry.data());
    variables.push_back(nullptr);

    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, arguments[0], &spawn.actions, &spawn.attributes, arguments.data(),
                                    variables.data());
    close(output[1]);
    close(errors[1]);
    if (failed != 0) {
        close(output[0]);
        close(errors[0]);
        throw ExploreError("cannot run " + command[0] + ": " + std::strerror(failed));
    }
    handles_->pid = pid;
    handles_->output = output[0];
    handles_->errors = errors[0];
    fcntl(handles_->output, F_SETFL, O_NONBLOCK);
    fcntl(handles_->errors, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (!ended_ && handles_->pid > 0) {
        kill(-handles_->pid, SIGKILL);
        while (waitpid(handles_->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    closeDescriptor(handles_->output);
    closeDescriptor(handles_->errors);
}

double ChildProcess::seconds() const {
    const auto end = ended_ ? end_ : std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start_).count();
}

void ChildProcess::killGroup() {
    if (!ended_) kill(-handles_->pid, SIGKILL);
}

void ChildProcess::collect() {
    drain(handles_->output, output_);
    drain(handles_->errors, errors_);
    if (ended_) return;
    // Seen ended but not yet reaped, the leader keeps its group's number
    // from being reused while the rest of the group is killed.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(handles_->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return;
    kill(-handles_->pid, SIGKILL);
    int status = 0;
    while (waitpid(handles_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    end_ = std::chrono::steady_clock::now();
    ended_ = true;
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    // What the leader wrote is in the pipes; what the killed rest holds open is not waited for.
    drain(handles_->output, output_);
    drain(handles_->errors, errors_);
    closeDescriptor(handles_->output);
    closeDescriptor(handles_->errors);
}

void serviceChildren(const std::vector<ChildProcess*>& children, int waitMs) {
    std::vector<pollfd> watched;
    for (ChildProcess* child : children) {
        if (child->handles_->output >= 0) watched.push_back({child->handles_->output, POLLIN, 0});
        if (child->handles_->errors >= 0) watched.push_back({child->handles_->errors, POLLIN, 0});
    }
    // A pipe's end (POLLHUP) is how most runs' ends are seen at once; a run
    // whose children keep its pipes is seen within waitMs.
    if (!watched.empty() || waitMs > 0) poll(watched.data(), watched.size(), waitMs);
    for (ChildProcess* child : children) child->collect();
}

void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

std::string makeTemporaryFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "emulon-explore-XXXXXX").string();
    if (error) pattern = "/tmp/emulon-explore-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw ExploreError("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    return pattern;
}

}  // namespace emulon::explore
