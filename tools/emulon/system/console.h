// What the tool needs of the console that the standard library lacks.
#pragma once

namespace emulon::cli {

bool stderrIsTerminal();
// Binary data on stdout pass unchanged (no newline translation on Windows).
void makeStdoutBinary();

}  // namespace emulon::cli
