/*
 * Turns the command line's own description into two texts, a roff man page and a bash completion
 * script. Both walk the same list of commands, in which an entry with an empty name stands for the
 * tool itself, and both return a string without touching a file. The man page sends descriptive
 * text through one escaping step. The completion turns command names into slash-joined paths,
 * which the generated script rebuilds from the words typed so far.
 */
#include "shell_reference.h"

#include <sstream>

namespace emulon::cli {

namespace {

// Text as roff takes it: backslashes and hyphens escaped, no line starting a request.
std::string roff(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\e";
        else if (c == '-')
            escaped += "\\-";
        else
            escaped += c;
        if (c == '\n') escaped += "\\&";
    }
    // The loop guards only what follows a newline, so the start of the text needs its own check.
    // "\&" prints nothing but keeps a leading period or apostrophe from being read as a request:
    // ".csv" becomes "\&.csv".
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped = "\\&" + escaped;
    return escaped;
}

// A positional argument is shown alone in italics; otherwise the names come in bold, joined by
// commas, with the value in italics after them. The font marks are added outside roff(), which
// would escape their backslashes.
std::string optionLine(const OptionReference& option) {
    std::string line;
    if (!option.positional.empty()) return "\\fI" + roff(option.positional) + "\\fR";
    for (const std::string& name : option.names) line += (line.empty() ? "" : ", ") + ("\\fB" + roff(name) + "\\fR");
    if (!option.value.empty()) line += " \\fI" + roff(option.value) + "\\fR";
    return line;
}

void writeOptions(std::ostream& out, const CommandReference& command) {
    for (const OptionReference& option : command.options) {
        out << ".TP\n" << optionLine(option) << '\n' << roff(option.description) << '\n';
    }
}

// "capture" -> "capture", "scenario check" -> "scenario/check": a word of a shell list.
std::string pathWord(const std::string& name) {
    // The script keeps its commands in a list separated by spaces, so a space inside a name would
    // split it into two entries.
    std::string word = name;
    for (char& c : word)
        if (c == ' ') c = '/';
    return word;
}

}  // namespace

std::string manPage(const ToolReference& reference, const std::string& version) {
    std::ostringstream out;
    out << ".TH EMULON 1 \"\" \"" << reference.program << ' ' << version << "\" \"User Commands\"\n";
    out << ".SH NAME\n" << reference.program << " \\- " << roff(reference.description) << '\n';
    out << ".SH SYNOPSIS\n.B " << reference.program << "\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n";
    out << ".SH COMMANDS\n";
    for (const CommandReference& command : reference.commands) {
        // The unnamed entry is the tool itself; its options go under OPTIONS below.
        if (command.name.empty()) continue;
        std::string synopsis = reference.program + " " + command.name;
        for (const OptionReference& option : command.options)
            if (!option.positional.empty()) synopsis += " " + option.positional;
        out << ".SS \"" << roff(synopsis) << "\"\n" << roff(command.description) << '\n';
        writeOptions(out, command);
    }
    out << ".SH OPTIONS\n";
    // Needs a list with at least one command, and takes the first one's options as the tool's own.
    writeOptions(out, reference.commands.front());
    // The footer: "Exit codes:" and a line per code, "  N  meaning".
    std::istringstream footer(reference.footer);
    std::string line;
    // Reads the heading line and drops it, so that the loop sees only the codes.
    std::getline(footer, line);
    out << ".SH EXIT STATUS\n";
    while (std::getline(footer, line)) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        // Two spaces end the code, so a single space may stand inside it. For "  2  bad usage",
        // start is 2 and gap is 3, which gives "2" and "bad usage". Without a gap the length is
        // still huge, and substr stops at the end of the line.
        const auto gap = line.find("  ", start);
        out << ".TP\n" << roff(line.substr(start, gap - start)) << '\n'
            << roff(gap == std::string::npos ? "" : line.substr(line.find_first_not_of(' ', gap))) << '\n';
    }
    out << ".SH SEE ALSO\nThe programmer's guide, /usr/share/doc/emulon/guide.md, and the panel's HTTP interface, "
           "/usr/share/doc/emulon/panel.md.\n";
    return out.str();
}

std::string bashCompletion(const ToolReference& reference) {
    std::ostringstream out;
    const std::string function = "_" + reference.program;
    out << "# bash completion of " << reference.program << ", made from its own command line.\n";
    out << function << "() {\n";
    out << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path= word i\n";
    std::string paths;
    for (const CommandReference& command : reference.commands)
        if (!command.name.empty()) paths += " " + pathWord(command.name);
    // The blanks at both ends let the script look for " word " and so match whole entries, not
    // parts of longer ones.
    out << "    local commands=\"" << paths << " \"\n";
    // Words that name no command, such as options, leave path as it is. "scenario check" first
    // matches "scenario", then "scenario/check", so a nested command is reached through its
    // parent's entry.
    out << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${path:+$path/}${COMP_WORDS[i]}\n"
           "        [[ $commands == *\" $word \"* ]] && path=$word\n"
           "    done\n";
    out << "    local words= values=\n    case $path in\n";
    for (const CommandReference& command : reference.commands) {
        std::string words, values;
        for (const OptionReference& option : command.options)
            for (const std::string& name : option.names) {
                words += (words.empty() ? "" : " ") + name;
                if (!option.value.empty()) values += " " + name;
            }
        const std::string prefix = command.name.empty() ? "" : pathWord(command.name) + "/";
        for (const CommandReference& sub : reference.commands) {
            const std::string subPath = pathWord(sub.name);
            // rfind from position 0 tests whether subPath starts with prefix. With the prefix
            // "scenario/", "scenario/check" leaves "check", which is offered; with the empty
            // prefix of the tool itself it keeps its slash and is left out, so only direct
            // children are offered.
            if (sub.name.empty() || subPath.rfind(prefix, 0) != 0) continue;
            const std::string rest = subPath.substr(prefix.size());
            if (!rest.empty() && rest.find('/') == std::string::npos) words += " " + rest;
        }
        out << "        \"" << pathWord(command.name) << "\") words=\"" << words << "\" values=\"" << values
            << " \" ;;\n";
    }
    out << "    esac\n";
    // After an option that takes a value: nothing of ours, the shell's file names.
    out << "    [[ $values == *\" $prev \"* ]] && return 0\n";
    out << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n";
    out << "}\n";
    out << "complete -o default -F " << function << ' ' << reference.program << '\n';
    return out.str();
}

}  // namespace emulon::cli
