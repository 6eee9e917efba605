// The subcommands. Each writes its data or report and throws CommandError
// when it cannot finish.
#pragma once

#include "settings.h"

namespace emulon::cli {

void listModels(const Settings& settings);
void showInfo(const Settings& settings);
void runCapture(const Settings& settings);
void runStream(const Settings& settings);
void printVersion();
void checkScenario(const Settings& settings);
// Serves until SIGINT or SIGTERM.
void runPanel(const Settings& settings);

}  // namespace emulon::cli
