// What the call trace costs while it is off: an exported call beside the
// unit operation it forwards to, in the same run, for a call that succeeds
// and one that is refused (whose reason is then not formed).
#include <benchmark/benchmark.h>

#include <chrono>

#include "Emulon.h"
#include "api/unit_table.h"
#include "instrument/emulon_object.h"
#include "trace/call_trace.h"

namespace {

template <typename Call>
double nanosecondsPerCall(int64_t calls, Call&& call) {
    const auto begin = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < calls; ++i) call();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() /
           static_cast<double>(calls);
}

void BM_ExportedCallWithTheTraceOff(benchmark::State& state) {
    emulon::trace::restartForTesting(nullptr);
    const int16_t handle = EmulonOpenUnit(0);
    // 0 names no unit: the refused call.
    const int16_t target = state.range(0) == 0 ? handle : 0;
    state.SetLabel(state.range(0) == 0 ? "accepted" : "refused");
    int32_t minAdc = 0;
    int32_t maxAdc = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EmulonGetMinMaxADC(target, &minAdc, &maxAdc));
    }
    constexpr int64_t kCalls = 2000000;
    const double exported =
        nanosecondsPerCall(kCalls, [&] { benchmark::DoNotOptimize(EmulonGetMinMaxADC(target, &minAdc, &maxAdc)); });
    // The lookup and the operation, without the route around them.
    const double direct = nanosecondsPerCall(kCalls, [&] {
        const emulon::EmulonObject* unit = emulon::unitTable().findOrRefuse(target);
        benchmark::DoNotOptimize(unit != nullptr ? unit->getMinMaxAdc(&minAdc, &maxAdc) : 0);
    });
    state.counters["exported_ns"] = exported;
    state.counters["operation_ns"] = direct;
    state.counters["x_operation"] = exported / direct;
    EmulonCloseUnit(handle);
}
BENCHMARK(BM_ExportedCallWithTheTraceOff)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
