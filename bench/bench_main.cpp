// Runs every benchmark, then the read summary with its ratios.
#include <benchmark/benchmark.h>

#include "bench/read_figures.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    emulon::bench::registerReadBenchmarks();
    emulon::bench::ReadSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
