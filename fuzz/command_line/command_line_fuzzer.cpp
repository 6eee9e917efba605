// libFuzzer harness: an input is an argument vector of the command-line
// tool, one argument per NUL-separated piece, parsed as the tool does before
// it opens any unit.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace emulon::fuzz {
namespace {

// Far above any parse on a loaded machine, far below a hang.
constexpr std::chrono::seconds kParseBound{10};
// More arguments than any real command line, fewer than would only slow the fuzzer.
constexpr std::size_t kMostArguments = 64;

[[noreturn]] void fault(const std::vector<std::string>& arguments, const std::string& what) {
    std::string line;
    for (const std::string& argument : arguments) line += " '" + argument + "'";
    std::fprintf(stderr, "\ncommand-line fault: emulon%s: %s\n", line.c_str(), what.c_str());
    std::abort();
}

cli::ParseOutcome parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"emulon"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    cli::ParseOutcome outcome = cli::parseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
    if (std::chrono::steady_clock::now() - start > kParseBound) fault(arguments, "did not parse within the bound");
    return outcome;
}

// The settings of a command line that parsed lie within the bounds the tool
// hands on to the driver.
std::string settingsFault(const cli::Settings& settings) {
    if (settings.samples < 1) return "samples below 1";
    if (settings.timebase && *settings.timebase < 0) return "a negative timebase";
    if (settings.oversample < 0) return "a negative oversampling factor";
    if (settings.streamIntervalMs < 1 || settings.streamIntervalMs > INT16_MAX) return "an interval out of range";
    if (!std::isfinite(settings.timeoutSeconds) || settings.timeoutSeconds < 0.0) return "a time-out that is no time";
    if (!std::isfinite(settings.durationSeconds) || settings.durationSeconds <= 0.0)
        return "a duration that is no time";
    if (settings.format && settings.output.empty()) return "a format without an output";
    for (const cli::ChannelSetting& channel : settings.channels) {
        if (channel.channel < 0 || channel.channel > 3 || !std::isfinite(channel.rangeVolts)) return "a bad channel";
    }
    for (const cli::SignalSetting& signal : settings.signals) {
        if (!std::isfinite(signal.frequency) || !std::isfinite(signal.amplitude) || !std::isfinite(signal.offset)) {
            return "a signal that is not finite";
        }
    }
    if (settings.trigger && !std::isfinite(settings.trigger->levelVolts)) return "a trigger level that is not finite";
    return {};
}

}  // namespace
}  // namespace emulon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using emulon::fuzz::fault;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    while (!rest.empty() && arguments.size() < emulon::fuzz::kMostArguments) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }

    const emulon::cli::ParseOutcome outcome = emulon::fuzz::parse(arguments);
    if (outcome.settings) {
        if (outcome.exitCode != 0 || !outcome.text.empty()) fault(arguments, "parsed but also failed");
        const std::string problem = emulon::fuzz::settingsFault(*outcome.settings);
        if (!problem.empty()) fault(arguments, "parsed into " + problem);
    } else if (outcome.exitCode == 0) {
        if (outcome.text.empty()) fault(arguments, "neither parsed nor gave help nor an error");
    } else if (outcome.text.empty() || outcome.text.find_first_of("\r\n") != std::string::npos ||
               outcome.text.rfind("emulon: ", 0) != 0) {
        fault(arguments, "failed without a one-line error: " + outcome.text);
    }
    // The same arguments always give the same outcome.
    const emulon::cli::ParseOutcome again = emulon::fuzz::parse(arguments);
    if (again.exitCode != outcome.exitCode || again.text != outcome.text ||
        again.settings.has_value() != outcome.settings.has_value()) {
        fault(arguments, "parsed differently the second time");
    }
    return 0;
}
