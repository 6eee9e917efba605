// Names of the read benchmarks and the summary that sets them beside their references.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace emulon::bench {

// Counter holding the samples one iteration delivers, every channel counted.
inline constexpr const char* kSamplesCounter = "samples";
inline constexpr const char* kFillName = "fill_int16";

// "<path>/<wave>/<channels>ch": path is read, stream, pass_<instruction set> or scalar.
std::string readName(const char* path, const char* wave, int channels);

void registerReadBenchmarks();

// Reports as the console does, then prints one line per read: its ns per
// sample, that figure over the int16 fill's, and the scalar path's figure
// for the same wave over it.
class ReadSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Figure {
        std::string name;
        double nsPerSample;
    };
    std::vector<Figure> figures_;
};

}  // namespace emulon::bench
