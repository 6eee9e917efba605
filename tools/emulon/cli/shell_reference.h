// The man page and the bash completion of the tool, written from its command
// line's own description, so that they say what its help says.
#pragma once

#include <string>

#include "command_line.h"

namespace emulon::cli {

// roff for man(1): emulon.1.
std::string manPage(const ToolReference& reference, const std::string& version);

// A script for bash-completion: completes subcommands and their options.
std::string bashCompletion(const ToolReference& reference);

}  // namespace emulon::cli
