/*
 * Turns the command line into Settings, or into a text and exit code to end with. The options are
 * declared to CLI11 bound to the strings of one RawArguments; parsing fills these, and convert()
 * then checks them and builds typed values, so most refusals are worded here and not by the
 * library. An ArgumentError thrown on the way is caught in parseCommandLine, which lets nothing
 * escape. toolReference walks the same declarations without parsing, so the reference it gives
 * lists the options the parser accepts.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <vector>

#include "excerpt.h"
#include "exit_codes.h"
#include "quantity.h"
#include "setting_options.h"

namespace emulon::cli {

namespace {

// Also stands in for argv[0] when parsing, so messages do not depend on how the tool was started.
constexpr const char* kProgram = "emulon";
constexpr const char* kDescription = "Captures and streams from an emulated oscilloscope.";

// The raw texts of every option; converted and checked once CLI11 has parsed.
struct RawArguments {
    std::string model;
    std::vector<std::string> channels, signals;
    // Defaults are texts and pass through the same checks as given values. convert() runs for
    // every command, so they must be valid even where the command has no such option. An empty
    // trigger, timebase or ets means it was not given.
    std::string trigger, samples = "1k", timebase, oversample = "1", ets, timeout = "5s";
    std::string interval = "1ms", duration = "1s";
    std::string output, format, scenarioFile;
    std::string listen = "127.0.0.1", port = "0", seed;
    std::string summary;
    bool quiet = false, version = false, json = false;
};

// Built from the table of codes, so the help follows when a code is added.
std::string exitCodeFooter() {
    std::string footer = "Exit codes:";
    for (const auto& entry : kExitCodeDescriptions)
        footer += "\n  " + std::to_string(static_cast<int>(entry.code)) + "  " + entry.meaning;
    return footer;
}

// The options that capture and stream share. The model is required here, while panel declares its
// own optional one.
void addSignalOptions(CLI::App& command, RawArguments& raw) {
    command.add_option("model", raw.model, "Model name, as `emulon models` lists them")->required();
    // Without allow_extra_args(false) an option that fills a vector would go on taking the words
    // after its first value, a model name among them. Each --channel takes one setting and is
    // repeated for more.
    command
        .add_option("--channel", raw.channels,
                    "Enable a channel: A:range=2V:coupling=dc (or A:off). Repeat per channel; default A:range=2V")
        ->allow_extra_args(false)
        ->type_name("SETTING");
    command
        .add_option("--siggen", raw.signals,
                    "Simulated signal of an input: A:sine:1kHz:1V[:offset=0V], ext for the external input; waves: " +
                        waveTypeNames())
        ->allow_extra_args(false)
        ->type_name("SETTING");
    command.add_option("-o,--output", raw.output,
                       "Write the data to FILE (and its metadata to FILE.json); - for stdout");
    command.add_option("--format", raw.format, "Output format: " + output::formatNames() + " (default: by extension)");
    command.add_option("--scenario", raw.scenarioFile,
                       "Open the unit with this scenario file (as EMULON_SCENARIO would): signals, clock, faults")
        ->type_name("FILE");
    command.add_option("--seed", raw.seed, "Seed of the unit's noise, for the same data in every run (EMULON_SEED)");
    command.add_flag("-q,--quiet", raw.quiet, "No progress line");
}

// Being noreturn, it lets functions that return a value end in a call to it.
[[noreturn]] void fail(const std::string& message) { throw ArgumentError(message); }

// Parses a quantity and holds it to low and high after scaling. The cast is not checked again, so
// both bounds must fit Integer. With unit "s" and scale 1e3, "20ms" is 0.02 s and gives 20.
template <typename Integer>
Integer wholeArgument(const std::string& option, const std::string& text, const char* unit, int64_t low, int64_t high,
                      const char* example, double scale = 1.0, const std::string& counted = "") {
    const auto value = parseWholeQuantity(text, unit, low, high, scale);
    if (value) return static_cast<Integer>(*value);
    fail(option + ": " + wholeQuantityProblem(text, unit, low, high, scale, counted) + " (e.g. " + example + ")");
}

// Checks the texts one after another and throws at the first that is wrong, so the order here
// decides which of several mistakes is reported.
Settings convert(Command command, const RawArguments& raw) {
    Settings settings;
    settings.command = command;
    settings.model = raw.model;
    settings.quiet = raw.quiet;
    settings.json = raw.json;
    settings.scenarioFile = raw.scenarioFile;
    for (const auto& argument : raw.channels) settings.channels.push_back(parseChannelSetting(argument));
    for (const auto& argument : raw.signals) settings.signals.push_back(parseSignalSetting(argument));
    if (!raw.trigger.empty()) settings.trigger = parseTriggerSetting(raw.trigger);
    settings.samples = wholeArgument<int32_t>("--samples", raw.samples, "", 1, INT32_MAX, "10k");
    // Left unset when not given, because 0 is a timebase in its own right and cannot stand for
    // "choose one".
    if (!raw.timebase.empty())
        settings.timebase = wholeArgument<int16_t>("--timebase", raw.timebase, "", 0, INT16_MAX, "8");
    settings.oversample = wholeArgument<int16_t>("--oversample", raw.oversample, "", 0, INT16_MAX, "4");
    if (!raw.ets.empty()) settings.etsCycles = wholeArgument<int16_t>("--ets", raw.ets, "", 1, INT16_MAX, "20");
    const auto timeout = parseQuantity(raw.timeout, "s");
    // Zero is allowed here, which leaves a capture just its own length; the duration below must be
    // above zero.
    if (!timeout || *timeout < 0.0) fail("--timeout: '" + excerpt(raw.timeout) + "' is no time (e.g. 5s)");
    settings.timeoutSeconds = *timeout;
    // The upper bound is in milliseconds after scaling, so the longest interval is 32767 ms, or
    // 32.767 s.
    settings.streamIntervalMs =
        wholeArgument<int32_t>("--interval", raw.interval, "s", 1, INT16_MAX, "1ms", 1e3, "milliseconds");
    const auto duration = parseQuantity(raw.duration, "s");
    if (!duration || *duration <= 0.0) fail("--duration: '" + excerpt(raw.duration) + "' is no time above 0 (e.g. 5s)");
    settings.durationSeconds = *duration;
    settings.output = raw.output;
    if (!raw.format.empty()) {
        settings.format = output::formatNamed(raw.format);
        if (!settings.format) fail("--format: '" + excerpt(raw.format) + "' is none of " + output::formatNames());
    }
    const char last = settings.output.empty() ? '\0' : settings.output.back();
    // Passing an error code keeps is_directory from throwing; a path that cannot be examined
    // counts as no folder.
    std::error_code ignored;
    // A closing slash of either kind means a folder even if none exists yet. The advice adds a
    // slash only where it is missing: "out" becomes "out/capture.csv".
    if (last == '/' || last == '\\' ||
        (!settings.output.empty() && std::filesystem::is_directory(settings.output, ignored)))
        fail("--output: '" + settings.output + "' is a folder; name a file in it, such as " + settings.output +
             (last == '/' || last == '\\' ? "" : "/") + "capture.csv");
    // Refused here because outputFormat() would otherwise quietly fall back to raw. Stdout is
    // exempt, as raw is its format by default.
    if (!settings.output.empty() && settings.output != "-" && !settings.format &&
        !output::formatOfPath(settings.output))
        fail("--output: cannot tell the format of '" + excerpt(settings.output) + "'; name it with --format (" +
             output::formatNames() + ")");
    if (settings.format && settings.output.empty()) fail("--format needs --output");
    if (raw.summary == "json") {
        // The samples and the JSON would run into each other on the one stream.
        if (settings.output == "-") fail("--summary json: the data go to stdout with -o -; write them to a file");
        settings.summaryJson = true;
    } else if (!raw.summary.empty() && raw.summary != "text") {
        fail("--summary: '" + excerpt(raw.summary) + "' is neither text nor json");
    }
    settings.listenAddress = raw.listen;
    settings.port = wholeArgument<uint16_t>("--port", raw.port, "", 0, UINT16_MAX, "8080");
    if (!raw.seed.empty()) {
        uint64_t seed = 0;
        // from_chars stops at the first character that is no digit, so "12x" is caught by the end
        // pointer, and a number past 64 bits by the error. It accepts no plus sign or leading
        // space.
        const auto [end, error] = std::from_chars(raw.seed.data(), raw.seed.data() + raw.seed.size(), seed);
        if (error != std::errc() || end != raw.seed.data() + raw.seed.size())
            fail("--seed: '" + raw.seed + "' is not a whole number from 0 to 18446744073709551615");
        // The number served only as a check; the seed is passed on as it was typed.
        settings.seed = raw.seed;
    }
    return settings;
}

// Edits that turn one text into the other (Levenshtein distance).
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the usual table is enough: after pass i, row[j] is the distance between the first
    // i characters of a and the first j of b. At the start that is j insertions into an empty
    // text.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] is about to be overwritten, but the next column needs it as its diagonal.
            const std::size_t above = row[j];
            // The cheapest of dropping a character of a, adding one of b, or replacing one, which
            // is free when they match. "--sample" against "--samples" comes to 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "--sample": the option of the command meant, when one is close enough.
std::string closestOption(const CLI::App& command, const std::string& given) {
    std::string best;
    std::size_t bestDistance = 3;  // more edits than two is another word
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames()) {
            const std::size_t distance = editDistance(given, "--" + name);
            // The strict comparison keeps the first declared of several equally close names and
            // returns an empty text when none is within two edits.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = "--" + name;
            }
        }
    return best;
}

// CLI11's texts for the mistakes people make most, in the tool's words.
std::string explained(const CLI::App& app, const CLI::ParseError& error) {
    // Follows the subcommands that were parsed, so for "scenario check" the options and the name
    // are those of check.
    const CLI::App* command = &app;
    for (const CLI::App* sub : app.get_subcommands())
        command = sub->get_subcommands().empty() ? sub : sub->get_subcommands()[0];
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)
        for (const std::string& extra : command->remaining())
            if (extra.rfind("--", 0) == 0) {
                const std::string meant = closestOption(*command, extra);
                return "unknown option " + extra + (meant.empty() ? "" : "; did you mean " + meant + "?");
            }
    // Relies on the library's wording, an option name, a colon and "required". From such a text
    // for --samples it makes "--samples needs a value (see emulon capture --help)"; a text of
    // another shape falls through to the library's own.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::string text = error.what();
        const std::size_t colon = text.find(':');
        if (text.find("required") != std::string::npos && colon != std::string::npos && text.rfind("-", 0) == 0)
            return text.substr(0, colon) + " needs a value (see emulon " + command->get_name() + " --help)";
    }
    return error.what();
}

// Line breaks become spaces, so an error fills one line even if an argument quoted in it held
// some.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The tool's commands, as CLI11 knows them once declared.
struct DeclaredCommands {
    // The pointers refer to subcommands owned by the CLI::App, so they hold only as long as it
    // lives.
    CLI::App* info = nullptr;
    CLI::App* capture = nullptr;
    CLI::App* stream = nullptr;
    CLI::App* panel = nullptr;
    CLI::App* scenario = nullptr;
};

CLI::App* declareCapture(CLI::App& app, RawArguments& raw) {
    CLI::App* capture = app.add_subcommand("capture", "Capture one block and write it");
    addSignalOptions(*capture, raw);
    capture->add_option("--trigger", raw.trigger,
                        "Trigger: A:rising:0.2V[:delay=-50][:auto=100ms]; source ext for the external input");
    // The defaults named in the help are typed out by hand; the ones that apply are in
    // RawArguments, and both must be changed together.
    capture->add_option("--samples", raw.samples, "Samples per channel (default 1k)");
    capture->add_option("--timebase", raw.timebase,
                        "Timebase (default: the fastest the model accepts that shows at least 3 periods of the slowest "
                        "signal on an enabled channel, a --siggen or the scenario's)");
    capture->add_option("--oversample", raw.oversample, "Oversampling factor (default 1)");
    capture->add_option("--summary", raw.summary,
                        "The summary on stdout: text (default, without -o) or json (the measurements of each "
                        "channel, also beside -o FILE)");
    capture->add_option("--ets", raw.ets,
                        "Equivalent-time sampling over this many cycles: the interval is the timebase's divided by "
                        "it (default: off)")
        ->type_name("CYCLES");
    capture->add_option("--timeout", raw.timeout,
                        "Give up this long after the capture should have ended (default 5s)");
    return capture;
}

CLI::App* declareStream(CLI::App& app, RawArguments& raw) {
    CLI::App* stream = app.add_subcommand("stream", "Stream samples for a while and write them");
    addSignalOptions(*stream, raw);
    stream->add_option("--interval", raw.interval, "Sample interval, whole milliseconds (default 1ms)");
    stream->add_option("--duration", raw.duration, "How long to stream (default 1s)");
    return stream;
}

CLI::App* declarePanel(CLI::App& app, RawArguments& raw) {
    CLI::App* panel = app.add_subcommand("panel", "Serve a front panel of one unit to a web browser");
    // Not marked as required, so settings.model stays empty when none is named.
    panel->add_option("model", raw.model, "Model name (default: the first model)");
    panel->add_option("--port", raw.port, "Port to listen on (default 0: any free port)");
    panel->add_option("--listen", raw.listen, "Address to listen on (default 127.0.0.1, this machine only)");
    panel->add_option("--scenario", raw.scenarioFile,
                      "Open the unit with this scenario file (as EMULON_SCENARIO would): signals, clock, faults");
    panel->add_option("--seed", raw.seed, "Seed of the unit's noise (EMULON_SEED)");
    return panel;
}

CLI::App* declareScenario(CLI::App& app, RawArguments& raw) {
    CLI::App* scenario = app.add_subcommand("scenario", "Scenario files (EMULON_SCENARIO)");
    // With check required, "emulon scenario" alone is already a parse error, so commandGiven may
    // take scenario to mean check.
    scenario->require_subcommand(1);
    CLI::App* check = scenario->add_subcommand("check", "Check a scenario file; report its first error");
    // Shares its text with --scenario of the other commands; the file arrives in
    // settings.scenarioFile either way.
    check->add_option("file", raw.scenarioFile, "Scenario file")->required();
    return scenario;
}

// Every command and option, with its help, read into raw.
DeclaredCommands declareCommands(CLI::App& app, RawArguments& raw) {
    DeclaredCommands commands;
    app.footer(exitCodeFooter());
    app.add_flag("--version", raw.version, "Print the tool's and the driver's version");
    // Having no command is let through so that --version works alone; commandGiven refuses it
    // otherwise. At most one command can be given, which lets several of them bind the same
    // string.
    app.require_subcommand(0, 1);

    CLI::App* models = app.add_subcommand("models", "List the emulated models");
    models->add_flag("--json", raw.json, "Write the list as JSON, for scripts");
    commands.info = app.add_subcommand("info", "Show a model's channels, ranges, ADC limits and timebases");
    commands.info->add_option("model", raw.model, "Model name")->required();
    commands.info->add_flag("--json", raw.json, "Write the facts as JSON, for scripts");
    commands.capture = declareCapture(app, raw);
    commands.stream = declareStream(app, raw);
    commands.panel = declarePanel(app, raw);
    // Listed for the help only: main() hands explore its own arguments.
    app.add_subcommand("explore", "Run a program under every driver fault it could meet (emulon explore --help)");
    commands.scenario = declareScenario(app, raw);
    return commands;
}

// Parses argv; the outcome to end with when it asked for help or is malformed.
std::optional<ParseOutcome> parseArguments(CLI::App& app, int argc, const char* const* argv) {
    // CLI11 counts the program name in argv.
    std::vector<const char*> arguments{kProgram};
    // Starts at 1, as the program name is already in place.
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::ParseError& error) {
        ParseOutcome outcome;
        // Help of the command asked for comes out of exit(); errors keep to one line.
        std::ostringstream out, errors;
        // exit() writes the help to out and returns 0 when help was asked for; the outcome then
        // keeps its default exit code. Other cases give a nonzero code.
        if (app.exit(error, out, errors) == 0) {
            outcome.text = out.str();
            return outcome;
        }
        // The tool's own code replaces the library's, to agree with the list in the footer.
        outcome.exitCode = kExitBadArguments;
        // CLI11 quotes what it refuses, every stray argument included.
        outcome.text = std::string(kProgram) + ": " + excerpt(oneLine(explained(app, error)), 2 * kExcerptLength);
        return outcome;
    }
    // No outcome means that parsing went well and the texts in raw are ready for convert().
    return std::nullopt;
}

// --version wins over a command given beside it. models is looked up by name because
// DeclaredCommands keeps no pointer to it.
Command commandGiven(const CLI::App& app, const DeclaredCommands& commands, const RawArguments& raw) {
    if (raw.version) return Command::Version;
    if (app.got_subcommand("models")) return Command::Models;
    if (app.got_subcommand(commands.info)) return Command::Info;
    if (app.got_subcommand(commands.capture)) return Command::Capture;
    if (app.got_subcommand(commands.stream)) return Command::Stream;
    if (app.got_subcommand(commands.panel)) return Command::Panel;
    if (app.got_subcommand(commands.scenario)) return Command::ScenarioCheck;
    fail("give a command: models, info, capture, stream, panel or scenario check (emulon --help)");
}

// Adds a command and then, by recursion, those below it, so a parent stands before its children.
// The path grows on the way: the root is empty, then "scenario", then "scenario check".
void addReference(const CLI::App& app, const std::string& path, ToolReference& reference) {
    CommandReference command;
    command.name = path;
    command.description = app.get_description();
    for (const CLI::Option* option : app.get_options()) {
        OptionReference entry;
        for (const std::string& name : option->get_snames()) entry.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) entry.names.push_back("--" + name);
        if (option->get_positional()) entry.positional = option->get_name(true);
        // A flag expects no values, so its entry gets no value text.
        if (option->get_expected_max() != 0) entry.value = option->get_type_name();
        entry.description = option->get_description();
        command.options.push_back(entry);
    }
    reference.commands.push_back(command);
    // The empty filter asks for every declared subcommand; without an argument the call would
    // return just those parsed, and here nothing has been parsed.
    for (const CLI::App* sub : app.get_subcommands({}))
        addReference(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), reference);
}

}  // namespace

ToolReference toolReference() {
    // Nothing is read into it, but the options hold references to its members, so it is declared
    // before the app and outlives it.
    RawArguments raw;
    CLI::App app(kDescription, kProgram);
    declareCommands(app, raw);
    ToolReference reference;
    reference.program = kProgram;
    reference.description = kDescription;
    reference.footer = app.get_footer();
    addReference(app, "", reference);
    return reference;
}

// A named format comes first, then raw for stdout, then the path's extension. "run.csv" gives CSV,
// or NPY if --format says so.
output::Format RunOptions::outputFormat() const {
    if (format) return *format;
    if (output == "-") return output::Format::Raw;
    return output::formatOfPath(output).value_or(output::Format::Raw);
}

// Declares, parses, finds the command and converts, in that order, and reports a failure in the
// outcome instead of throwing.
ParseOutcome parseCommandLine(int argc, const char* const* argv) noexcept {
    ParseOutcome outcome;
    try {
        RawArguments raw;
        CLI::App app(kDescription, kProgram);
        const DeclaredCommands commands = declareCommands(app, raw);
        // Help and parse errors end here, before convert() could complain about options that were
        // never filled in.
        if (auto ended = parseArguments(app, argc, argv)) return std::move(*ended);
        outcome.settings = convert(commandGiven(app, commands, raw), raw);
    } catch (const ArgumentError& error) {
        outcome.exitCode = kExitBadArguments;
        outcome.text = std::string(kProgram) + ": " + oneLine(error.what());
    } catch (...) {
        outcome.exitCode = kExitFailure;
        outcome.text = std::string(kProgram) + ": out of memory while reading the arguments";
    }
    return outcome;
}

}  // namespace emulon::cli
