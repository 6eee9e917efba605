/*
 * Gathers the cost per sample of the benchmarks as they finish and prints a comparison table and
 * goal lines at the end. The library calls ReportRuns with finished runs, which keeps one figure
 * per name in figures_, and later Finalize, which does the printing. Figures are related by name
 * alone: the counterpart of a row is found by building its name and searching the list. A search
 * that finds nothing returns 0, meaning no figure, so code that divides by a result tests it
 * first.
 */
#include "bench/read_figures.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace emulon::bench {

std::string readName(const char* path, const char* wave, int channels) {
    // readName("read", "sine", 2) gives read/sine/2ch. scalarFor and Finalize cut names apart at
    // these slashes.
    return std::string(path) + "/" + wave + "/" + std::to_string(channels) + "ch";
}

void ReadSummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregates such as the mean over repetitions come through here as well and are passed
        // over, so they can't mix with measured runs.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
        const auto samples = run.counters.find(kSamplesCounter);
        if (samples == run.counters.end() || samples->second.value <= 0) continue;
        // The accumulated time covers all iterations of the run, in seconds. For 0.4194304 s over
        // 100 iterations of 4,194,304 samples, one iteration takes 0.004194304 s and one sample 1
        // ns.
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        const double nsPerSample = seconds * 1e9 / samples->second.value;
        // Of repetitions the fastest: the one least disturbed by other load.
        const std::string name = run.run_name.str();
        // A new name goes to the end, so the table lists benchmarks in the order they first
        // reported.
        const auto known = std::find_if(figures_.begin(), figures_.end(),
                                        [&name](const Figure& figure) { return figure.name == name; });
        if (known == figures_.end()) {
            figures_.push_back({name, nsPerSample});
        } else {
            known->nsPerSample = std::min(known->nsPerSample, nsPerSample);
        }
    }
}

namespace {

void printGoal(const std::string& goal, double figure, double ratio, double limit, bool atLeast) {
    // A ratio exactly on the limit counts as met in both directions.
    const bool met = atLeast ? ratio >= limit : ratio <= limit;
    std::printf("goal\t%s\t%.3f ns/sample\t%.3f\t%s %g\t%s\n", goal.c_str(), figure, ratio, atLeast ? ">=" : "<=", limit,
                met ? "met" : "MISSED");
}

// Each wave's kernel (the fastest of its instruction sets, which the library
// takes) beside the previous kernel at its best, and the fast sines beside 1 MHz.
template <typename FigureOf>
void printGoals(FigureOf figureOf) {
    for (const char* wave : {"sine", "square", "triangle", "ramp-up", "ramp-down", "stored1", "stored2", "stored3",
                             "stored4"}) {
        double kernel = 0.0;
        for (const char* set : {"pass_sse2", "pass_avx2", "pass_avx512"}) {
            const double figure = figureOf(readName(set, wave, 1));
            // Zero means no figure, so it neither wins as the smallest nor blocks the first real
            // one; a set the processor lacks simply drops out.
            if (figure > 0.0 && (kernel == 0.0 || figure < kernel)) kernel = figure;
        }
        const double previous = figureOf(readName("pass_previous", wave, 1));
        if (kernel <= 0.0 || previous <= 0.0) continue;
        // Time over time, so larger is better. For a sine, 0.9 ns before and 0.5 ns now give 1.8
        // and meet 1.7; 0.8 ns before gives 1.6, which would miss here but pass the 1.4 of the
        // other waves.
        printGoal(std::string(wave) + ", 4M samples: previous kernel / kernel", kernel, previous / kernel,
                  std::string(wave) == "sine" ? 1.7 : 1.4, true);
    }
    const double reference = figureOf(readName("pass_reference_avx2", "sine", 1));
    for (const char* set : {"pass_avx2", "pass_avx512"}) {
        const double kernel = figureOf(readName(set, "sine", 1));
        if (kernel <= 0.0 || reference <= 0.0) continue;
        // set + 5 steps over the five characters of pass_ and leaves avx2 or avx512. Here the
        // kernel's time is on top, so smaller is better and the limit is an upper one.
        printGoal(std::string("sine, 4M samples: kernel (") + (set + 5) + ") / hand-written AVX2 sine", kernel,
                  kernel / reference, 1.3, false);
    }
    const double oneMegahertz = figureOf(readName("sine_at", "1MHz", 1));
    for (const char* fast : {"10GHz", "100GHz"}) {
        const double figure = figureOf(readName("sine_at", fast, 1));
        if (figure <= 0.0 || oneMegahertz <= 0.0) continue;
        printGoal(std::string("sine at ") + fast + ", 4M samples at 1 GS/s / at 1 MHz", figure, figure / oneMegahertz,
                  1.2, false);
    }
}

}  // namespace

void ReadSummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    double fill = 0.0;
    for (const Figure& figure : figures_) {
        if (figure.name == kFillName) fill = figure.nsPerSample;
    }
    const auto scalarFor = [this](const std::string& name) {
        // read/sine/2ch -> scalar/sine/1ch
        const auto first = name.find('/');
        const auto second = name.rfind('/');
        if (first == std::string::npos || second == first) return 0.0;
        // Rows without a scalar counterpart get 0 and a blank column: sine_at/1MHz/1ch leads to
        // scalar/1MHz/1ch, which isn't registered.
        const std::string scalar = "scalar" + name.substr(first, second - first) + "/1ch";
        for (const Figure& figure : figures_) {
            if (figure.name == scalar) return figure.nsPerSample;
        }
        return 0.0;
    };
    const auto figureOf = [this](const std::string& name) {
        for (const Figure& figure : figures_) {
            if (figure.name == name) return figure.nsPerSample;
        }
        return 0.0;
    };
    std::printf("\nReads (fastest repetition)\n%-26s %12s %14s %14s %16s\n", "read", "ns/sample", "x int16 fill",
                "scalar / this", "previous / this");
    for (const Figure& figure : figures_) {
        if (figure.name.rfind("agreement", 0) == 0) continue;
        const double scalar = scalarFor(figure.name);
        std::printf("%-26s %12.3f %14.1f", figure.name.c_str(), figure.nsPerSample,
                    fill > 0.0 ? figure.nsPerSample / fill : 0.0);
        // Scalar rows would find themselves and show 1.00, so they are left blank like rows
        // without a counterpart.
        if (scalar > 0.0 && figure.name.rfind("scalar", 0) != 0) {
            std::printf(" %14.2f", scalar / figure.nsPerSample);
        } else {
            // Pads the empty column to its full width, so that the next ratio stays under its
            // heading.
            std::printf(" %14s", "");
        }
        // pass_avx2/sine/1ch beside pass_previous/sine/1ch
        const auto slash = figure.name.find('/');
        // The prefix tests come first, so the name is cut at its slash just for pass_ rows, which
        // have one. The previous kernel's own rows are excluded.
        const double previous =
            figure.name.rfind("pass_", 0) == 0 && figure.name.rfind("pass_previous", 0) != 0
                ? figureOf("pass_previous" + figure.name.substr(slash))
                : 0.0;
        if (previous > 0.0) std::printf(" %16.2f", previous / figure.nsPerSample);
        std::printf("\n");
    }
    printGoals(figureOf);
    // printGoals has judged the current kernel at these frequencies; this repeats its ratios
    // beside those of the previous kernel, without a verdict.
    for (const char* path : {"sine_at", "sine_at_previous"}) {
        const double oneMegahertz = figureOf(readName(path, "1MHz", 1));
        for (const char* fast : {"10GHz", "100GHz"}) {
            const double figure = figureOf(readName(path, fast, 1));
            if (figure > 0.0 && oneMegahertz > 0.0) {
                std::printf("%s %s over 1 MHz, 4M samples at 1 GS/s: %.2f (goal <= 1.2)\n", path, fast,
                            figure / oneMegahertz);
            }
        }
    }
}

}  // namespace emulon::bench
