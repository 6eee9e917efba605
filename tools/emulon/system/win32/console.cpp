#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace emulon::cli {

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void makeStdoutBinary() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace emulon::cli
