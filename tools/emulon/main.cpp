// emulon: captures and streams from an emulated oscilloscope, from the shell.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_error.h"
#include "command_line.h"
#include "commands.h"
#include "driver_trace.h"
#include "explore_command.h"
#include "standard_output.h"

namespace {

// A command reports failure by throwing: returning from its case counts as success, and main turns
// exceptions into exit codes. A new command needs its own case here, since an unlisted value would
// fall through to kExitOk having done nothing.
int run(const emulon::cli::Settings& settings) {
    using emulon::cli::Command;
    switch (settings.command) {
        case Command::Models:
            emulon::cli::listModels(settings);
            break;
        case Command::Info:
            emulon::cli::showInfo(settings);
            break;
        case Command::Capture:
            emulon::cli::runCapture(settings);
            break;
        case Command::Stream:
            emulon::cli::runStream(settings);
            break;
        case Command::ScenarioCheck:
            emulon::cli::checkScenario(settings);
            break;
        case Command::Panel:
            emulon::cli::runPanel(settings);
            break;
        case Command::Version:
            emulon::cli::printVersion();
            break;
    }
    // The flush stands after the switch, still inside main's try block, so that an exception from
    // it ends in an error code and not in kExitOk.
    emulon::cli::flushStdout();
    return emulon::cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // explore runs other programs and reads their traces: it has options of
    // its own, and loads no unit in this process.
    if (argc > 1 && std::string(argv[1]) == "explore")
        return emulon::explore::runExploreCommand(std::vector<std::string>(argv + 2, argv + argc));
    const auto outcome = emulon::cli::parseCommandLine(argc, argv);
    try {
        // Without settings there is no command to run: the text is either a usage error, sent to
        // stderr with its code, or the help.
        if (!outcome.settings) {
            if (outcome.exitCode != emulon::cli::kExitOk) {
                std::cerr << outcome.text << '\n';
                return outcome.exitCode;
            }
            std::cout << outcome.text;  // the help asked for
            emulon::cli::flushStdout();
            return emulon::cli::kExitOk;
        }
        // Lives for the whole command and is destroyed before either handler below prints its
        // message.
        const emulon::cli::DriverTrace trace;
        return run(*outcome.settings);
    } catch (const emulon::cli::CommandError& error) {
        // Handlers are tried in order, so this one comes first to keep the error's own exit code.
        std::cerr << "emulon: " << error.what() << '\n';
        return error.code();
    } catch (const std::exception& error) {
        std::cerr << "emulon: " << error.what() << '\n';
        return emulon::cli::kExitFailure;
    }
}
