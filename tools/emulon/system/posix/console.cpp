/*
 * Answers for the console on POSIX, where stdout needs no switch because its streams translate no
 * newlines.
 */
#include "console.h"

#include <unistd.h>

namespace emulon::cli {

bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void makeStdoutBinary() {}

}  // namespace emulon::cli
