/*
 * Feeds argument lists to parseCommandLine inside the test program and checks the ParseOutcome
 * that comes back. An outcome holds either the settings of a well-formed command or, with settings
 * empty, a text to print and an exit code. The first two tests read settings back in base units
 * and check what omitted options leave behind; the others cover help, refused arguments and the
 * shortening of echoed values. No capture or stream is run here, so a model name such as ZT9B is
 * checked only as parsed text.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "Emulon.h"
#include "excerpt.h"
#include "exit_codes.h"

namespace emulon::cli {
namespace {

// Takes the list by value, so putting the program name in front, where main's argv[0] would be,
// leaves the caller's list alone. Unlike main's argv, the array has no null pointer after its last
// entry: the parser has to stop at the count. The array is gone once this returns, so an outcome
// must not point into it.
ParseOutcome parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "emulon");
    return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, CaptureWithEverySettingInItsCompactForm) {
    // Mixes upper and lower case on purpose: channel b and coupling AC must mean the same as B and
    // ac.
    const auto outcome =
        parse({"capture", "ZT9B", "--channel", "A:range=2V:coupling=dc", "--channel", "b:range=200mV:coupling=AC",
               "--siggen", "A:sine:1kHz:1V", "--siggen", "ext:square:2.5MHz:500mV:offset=-0.1V", "--trigger",
               "A:rising:0.2V:delay=-50", "--samples", "10k", "--timebase", "8", "-o", "run.npy", "--quiet"});
    // Has to be an ASSERT: the next line dereferences settings, which is empty after a refusal.
    // The text then tells why the parser refused.
    ASSERT_TRUE(outcome.settings) << outcome.text;
    const Settings& s = *outcome.settings;
    EXPECT_EQ(s.command, Command::Capture);
    EXPECT_EQ(s.model, "ZT9B");
    ASSERT_EQ(s.channels.size(), 2u);
    EXPECT_EQ(s.channels[0].channel, EMULON_CHANNEL_A);
    EXPECT_DOUBLE_EQ(s.channels[0].rangeVolts, 2.0);
    EXPECT_TRUE(s.channels[0].dcCoupled);
    EXPECT_EQ(s.channels[1].channel, EMULON_CHANNEL_B);
    // Quantities arrive in base units whatever prefix was typed: 200mV becomes 0.2 V here, and
    // 2.5MHz becomes 2.5e6 Hz below.
    EXPECT_DOUBLE_EQ(s.channels[1].rangeVolts, 0.2);
    EXPECT_FALSE(s.channels[1].dcCoupled);
    ASSERT_EQ(s.signals.size(), 2u);
    EXPECT_EQ(s.signals[0].waveType, EMULON_WAVE_SINE);
    EXPECT_DOUBLE_EQ(s.signals[0].frequency, 1e3);
    EXPECT_DOUBLE_EQ(s.signals[0].amplitude, 1.0);
    EXPECT_TRUE(s.signals[1].input.external);
    EXPECT_EQ(s.signals[1].waveType, EMULON_WAVE_SQUARE);
    EXPECT_DOUBLE_EQ(s.signals[1].frequency, 2.5e6);
    EXPECT_DOUBLE_EQ(s.signals[1].amplitude, 0.5);
    EXPECT_DOUBLE_EQ(s.signals[1].offset, -0.1);
    ASSERT_TRUE(s.trigger);
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as one
    // between macro arguments.
    EXPECT_EQ(s.trigger->source, (Input{false, EMULON_CHANNEL_A}));
    EXPECT_TRUE(s.trigger->rising);
    EXPECT_DOUBLE_EQ(s.trigger->levelVolts, 0.2);
    EXPECT_EQ(s.trigger->delayPercent, -50);
    // No auto= was given, which reads as 0 ms.
    EXPECT_EQ(s.trigger->autoTriggerMs, 0);
    // The k suffix is decimal: 10k is 10 x 1000, not 10 x 1024.
    EXPECT_EQ(s.samples, 10000);
    EXPECT_EQ(s.timebase, 8);
    // Without --format, the format follows from the file name's ending, here .npy.
    EXPECT_EQ(s.outputFormat(), output::Format::Npy);
    EXPECT_TRUE(s.quiet);
}

TEST(CommandLine, DefaultsAndTheOtherForms) {
    auto outcome = parse({"capture", "ZT1A", "--channel", "A:off", "--siggen", "A:off", "--trigger",
                          "ext:falling:-1V:auto=100ms:delay=10%", "-o", "-"});
    ASSERT_TRUE(outcome.settings) << outcome.text;
    EXPECT_FALSE(outcome.settings->channels[0].enabled);
    EXPECT_FALSE(outcome.settings->signals[0].on);
    EXPECT_TRUE(outcome.settings->trigger->source.external);
    EXPECT_FALSE(outcome.settings->trigger->rising);
    EXPECT_EQ(outcome.settings->trigger->autoTriggerMs, 100);
    // The percent sign is optional: 10% gives 10 here, as the bare -50 gave -50 in the test above.
    EXPECT_EQ(outcome.settings->trigger->delayPercent, 10);
    EXPECT_EQ(outcome.settings->samples, 1000);
    // An omitted timebase stays empty instead of taking a number, unlike the sample count, which
    // falls back to 1000.
    EXPECT_FALSE(outcome.settings->timebase);
    // Standard output has no file ending to go by, so "-" without --format means raw.
    EXPECT_EQ(outcome.settings->outputFormat(), output::Format::Raw);

    outcome = parse({"stream", "ZT1B", "--interval", "10ms", "--duration", "5s", "-o", "out.dat", "--format", "csv"});
    ASSERT_TRUE(outcome.settings) << outcome.text;
    EXPECT_EQ(outcome.settings->command, Command::Stream);
    EXPECT_EQ(outcome.settings->streamIntervalMs, 10);
    EXPECT_DOUBLE_EQ(outcome.settings->durationSeconds, 5.0);
    // An explicit --format decides, even for an ending such as .dat.
    EXPECT_EQ(outcome.settings->outputFormat(), output::Format::Csv);
    // Long durations in the units people write them in.
    outcome = parse({"stream", "ZT1B", "--interval", "0.5min", "--duration", "1h"});
    ASSERT_TRUE(outcome.settings) << outcome.text;
    // 0.5 x 60 x 1000 = 30000 ms. A fraction is accepted when it comes to whole milliseconds
    // within 1 to 32767; 1.5ms is refused in the table further down.
    EXPECT_EQ(outcome.settings->streamIntervalMs, 30000);
    EXPECT_DOUBLE_EQ(outcome.settings->durationSeconds, 3600.0);

    EXPECT_EQ(parse({"--version"}).settings->command, Command::Version);
    EXPECT_EQ(parse({"models"}).settings->command, Command::Models);
    EXPECT_EQ(parse({"scenario", "check", "s.json"}).settings->scenarioFile, "s.json");
}

TEST(CommandLine, HelpGoesToStdoutWithExitZero) {
    for (const auto& arguments : std::vector<std::vector<const char*>>{{"--help"}, {"capture", "--help"}}) {
        const auto outcome = parse(arguments);
        // Settings are empty after help as well as after an error, so only the exit code tells the
        // two apart.
        EXPECT_FALSE(outcome.settings);
        EXPECT_EQ(outcome.exitCode, kExitOk);
        EXPECT_NE(outcome.text.find("Usage"), std::string::npos);
        EXPECT_NE(outcome.text.find("Exit codes"), std::string::npos);
    }
}

TEST(CommandLine, MalformedArgumentsGiveOneLineNamingThem) {
    // One refused command line and a piece of text that its message must contain.
    struct Case {
        std::vector<const char*> arguments;
        const char* named;
    };
    // The interval rows show a range check made after conversion: 40s is 40 x 1000 = 40000 ms,
    // above 32767. The last rows show that a repeated setting is caught even with another between
    // the two, and that on and off count as one setting.
    const Case cases[] = {
        {{}, "give a command"},
        {{"capture"}, "model"},
        {{"capture", "ZT9B", "--bogus"}, "--bogus"},
        {{"capture", "ZT9B", "--samples", "10x"}, "'10x'"},
        {{"capture", "ZT9B", "--samples", "0"}, "--samples"},
        {{"capture", "ZT9B", "--samples", "1.5"}, "--samples"},
        {{"capture", "ZT9B", "--timebase", "-1"}, "--timebase"},
        {{"capture", "ZT9B", "--channel", "E"}, "'E' is no input"},
        {{"capture", "ZT9B", "--channel", "ext"}, "'ext' is no input"},
        {{"capture", "ZT9B", "--channel", "A:range=2x"}, "A:range=2x"},
        {{"capture", "ZT9B", "--channel", "A:range=-2V"}, "above 0 V"},
        {{"capture", "ZT9B", "--channel", "A:coupling=gnd"}, "ac or dc"},
        {{"capture", "ZT9B", "--channel", "A:range=2V:gain=3"}, "'gain=3'"},
        {{"capture", "ZT9B", "--siggen", "A"}, "wave type"},
        {{"capture", "ZT9B", "--siggen", "A:wobble"}, "'wobble'"},
        {{"capture", "ZT9B", "--siggen", "A:sine:1kV"}, "frequency"},
        {{"capture", "ZT9B", "--siggen", "A:sine:1k:1V:2V"}, "'2V'"},
        {{"capture", "ZT9B", "--siggen", "A:off:1k"}, "off"},
        {{"capture", "ZT9B", "--siggen", "A:sine"}, "FREQUENCY:AMPLITUDE, e.g. A:sine:1kHz:1V"},
        {{"capture", "ZT9B", "--siggen", "A:sine:1kHz"}, "FREQUENCY:AMPLITUDE"},
        {{"capture", "ZT9B", "--siggen", "D:stored2:2kHz:5V:offset=2V"}, "offset= does not apply to stored2"},
        {{"capture", "ZT9B", "--trigger", "A:rising"}, "SOURCE"},
        {{"capture", "ZT9B", "--trigger", "A:up:0V"}, "rising or falling"},
        {{"capture", "ZT9B", "--trigger", "A:rising:0V:delay=50.5"}, "delay"},
        {{"capture", "ZT9B", "--trigger", "A:rising:0V:auto=1.5ms"}, "auto"},
        {{"capture", "ZT9B", "--trigger", "A:rising:0V:auto=-1ms"}, "auto"},
        {{"capture", "ZT9B", "-o", "capture.txt"}, "--format"},
        {{"capture", "ZT9B", "--summary", "xml"}, "'xml' is neither text nor json"},
        {{"capture", "ZT9B", "--summary", "json", "-o", "-"}, "--summary json"},
        {{"capture", "ZT9B", "-o", "somedir/"},
         "'somedir/' is a folder; name a file in it, such as somedir/capture.csv"},
        {{"capture", "ZT9B", "--sample", "10"}, "unknown option --sample; did you mean --samples?"},
        {{"capture", "ZT9B", "--samples"}, "--samples needs a value (see emulon capture --help)"},
        {{"capture", "ZT9B", "--format", "csv"}, "--output"},
        {{"capture", "ZT9B", "-o", "x.csv", "--format", "xls"}, "'xls'"},
        {{"capture", "ZT9B", "--timeout", "soon"}, "--timeout"},
        {{"stream", "ZT9B", "--interval", "1.5ms"}, "'1.5ms' is not a whole number of milliseconds from 1 to 32767"},
        {{"stream", "ZT9B", "--interval", "40s"}, "--interval: '40s' is 40000 milliseconds, outside 1 to 32767"},
        {{"stream", "ZT9B", "--interval", "1h"}, "--interval: '1h' is 3600000 milliseconds, outside 1 to 32767"},
        {{"capture", "ZT9B", "--samples", "3G"}, "--samples: '3G' is 3000000000, outside 1 to 2147483647"},
        {{"stream", "ZT9B", "--duration", "0s"}, "--duration"},
        {{"scenario"}, "subcommand"},
        {{"scenario", "check"}, "file"},
        {{"capture", "ZT9B", "--siggen", "A:sine:1k:1V:offset=0.5:offset=-0.5"},
         "--siggen A:sine:1k:1V:offset=0.5:offset=-0.5: offset is given twice"},
        {{"capture", "ZT9B", "--channel", "A:range=2V:coupling=dc:range=5V"},
         "--channel A:range=2V:coupling=dc:range=5V: range is given twice"},
        {{"capture", "ZT9B", "--channel", "A:off:on"}, "--channel A:off:on: on or off is given twice"},
        {{"capture", "ZT9B", "--trigger", "A:rising:0V:delay=10:auto=5ms:delay=20"},
         "--trigger A:rising:0V:delay=10:auto=5ms:delay=20: delay is given twice"},
    };
    for (const Case& c : cases) {
        const auto outcome = parse(c.arguments);
        std::string joined;
        for (const char* argument : c.arguments) joined += std::string(argument) + " ";
        EXPECT_FALSE(outcome.settings) << joined;
        EXPECT_EQ(outcome.exitCode, kExitBadArguments) << joined;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(outcome.text.rfind("emulon: ", 0), 0u) << outcome.text;
        EXPECT_NE(outcome.text.find(c.named), std::string::npos) << joined << "-> " << outcome.text;
        // Not even a trailing newline is allowed in the text.
        EXPECT_EQ(outcome.text.find('\n'), std::string::npos) << outcome.text;
    }
}

// A value of any size is quoted in part: the line stays short, whatever it echoes.
TEST(CommandLine, EchoedValuesAreCutShort) {
    // These strings need names of their own: the cases below keep only c_str() pointers, which
    // must stay valid until the loop has parsed them.
    const std::string digits(100000, '7'), name(5000, 'x');
    const std::string channel = "A:range=" + digits, signal = "A:" + name, unit = "A:sine:1k:" + digits;
    const std::string output = name + ".txt";
    std::vector<std::vector<const char*>> cases = {
        {"capture", "ZT9B", "--samples", digits.c_str()},
        {"capture", "ZT9B", "--channel", channel.c_str()},
        {"capture", "ZT9B", "--siggen", signal.c_str()},
        {"capture", "ZT9B", "--siggen", unit.c_str()},
        {"capture", "ZT9B", "--timeout", name.c_str()},
        {"capture", "ZT9B", "-o", output.c_str()},
        {"capture", "ZT9B", "-o", "x.csv", "--format", name.c_str()},
        {"stream", "ZT9B", "--duration", name.c_str()},
    };
    std::vector<const char*> stray = {"capture", "ZT9B"};
    // Here the length comes from the number of arguments, each of them short.
    for (int i = 0; i < 10000; ++i) stray.push_back("stray");
    cases.push_back(stray);
    for (const auto& arguments : cases) {
        const auto outcome = parse(arguments);
        EXPECT_EQ(outcome.exitCode, kExitBadArguments) << outcome.text.substr(0, 200);
        EXPECT_LT(outcome.text.size(), 400u) << outcome.text.substr(0, 200);
        EXPECT_NE(outcome.text.find("..."), std::string::npos) << outcome.text;
    }
}

TEST(CommandLine, AnExcerptEndsBetweenCharacters) {
    // The single-byte x puts character boundaries at odd byte counts, so an even kExcerptLength
    // falls inside a two-byte character. With a limit of 40, say, the cut would come after 1 + 19
    // x 2 = 39 bytes, and the dots make 42. An odd limit would need a text without the x.
    std::string accented = "x";
    for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
    const std::string cut = excerpt(accented);
    EXPECT_EQ(cut.size(), kExcerptLength - 1 + 3);
    // The last five bytes are one whole two-byte character and the three dots.
    EXPECT_EQ(cut.substr(cut.size() - 5), "\xC3\xA9...");
    EXPECT_EQ(excerpt("short"), "short");
}

}  // namespace
}  // namespace emulon::cli
