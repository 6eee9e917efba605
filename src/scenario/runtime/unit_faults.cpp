/*
 * Makes an open unit misbehave as its fault plan says. admit runs before a call does its work and
 * may refuse it; settle runs on the call's result and may unplug the unit or take samples out of a
 * streaming read. The two share state: admit counts calls and saves the caller's buffers, and
 * settle counts captures and needs those saved buffers to undo part of a read. Once unplug has set
 * its flag, admit lets only the closing call through.
 */
#include "scenario/runtime/unit_faults.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "instrument/emulon_object.h"
#include "platform/tick.h"
#include "scenario/fault_reasons.h"
#include "signal/random/split_mix.h"
#include "trace/refusal.h"

namespace emulon::scenario {

namespace {

// A fault's reason: the words every one begins with, then what it did.
std::string injected(std::string_view what) { return std::string(kInjectedFault) + std::string(what); }

// A draw in [0, 1) from a 64-bit value.
double unitInterval(uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// Six significant digits without trailing zeros: 250.0 gives "250", 0.5 gives "0.5" and 1234567
// gives "1.23457e+06".
std::string msText(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms);
    return text;
}

}  // namespace

// Tick, handle and object address are mixed so that unseeded units opened in the same tick still
// draw differently. The open tick comes from the unit's own clock, the one admit later compares it
// with.
UnitFaults::UnitFaults(FaultPlan plan, int16_t handle, const char* modelName, std::optional<uint64_t> seed,
                       const EmulonObject& unit)
    : plan_(std::move(plan)),
      handle_(handle),
      modelName_(modelName),
      seed_(seed),
      unseededState_(splitMix(platform::systemTickCount() ^ (static_cast<uint64_t>(handle) << 32) ^
                              reinterpret_cast<uintptr_t>(this))),
      openTick_(unit.clock().now()) {}

// Returns false for a refused call. The order matters: an unplugged unit is refused before other
// faults are looked at, and buffers are saved only for a call that goes ahead.
bool UnitFaults::admit(ExportedFunction function, EmulonObject& unit, const ReadBuffers* read) {
    // Counted before any check, so the first call is number 1 and refused calls use up numbers
    // too.
    const uint64_t call = ++calls_[static_cast<std::size_t>(function)];
    if (!unplugged_) {
        // Unsigned subtraction survives the tick's wrap: opened at 0xFFFFFFF0 and now at 0x10
        // gives 32 ms. No timer runs, so a unit whose time is up is unplugged by the next call
        // that arrives.
        const uint32_t sinceOpen = unit.clock().now() - openTick_;
        for (const UnplugFault& fault : plan_.unplugs) {
            if (fault.afterMs && sinceOpen >= *fault.afterMs) {
                unplug(unit, msText(*fault.afterMs) + " ms after its open");
                break;
            }
        }
    }
    // An unplugged unit may still be closed: that frees its handle.
    if (unplugged_) {
        if (function == ExportedFunction::EmulonCloseUnit) return true;
        return refuseWith([&] {
            return injected("unit " + std::to_string(handle_) + " (" + modelName_ + ")" + std::string(kWasUnplugged) +
                            unplugReason_);
        }) != 0;
    }
    if (refusedByFail(function, call)) return false;
    if (function == ExportedFunction::EmulonReady && refusedByReady(unit)) return false;
    // Must happen before the read overwrites the buffers; settle applies the same condition before
    // it drops samples.
    if (read != nullptr && unit.stream().active && !plan_.drops.empty()) keepBuffers(unit, *read);
    return true;
}

// Copies what the caller's buffers hold before the read. The count is clamped, so a negative one
// copies nothing and a huge one stops at the model's buffer size. Clearing first keeps an earlier
// read's data from being restored into a buffer that was null this time.
void UnitFaults::keepBuffers(const EmulonObject& unit, const ReadBuffers& read) {
    const auto size = static_cast<std::size_t>(std::clamp(read.sampleCount, 0, unit.descriptor().bufferSamples));
    for (int32_t channel = 0; channel < kMaxChannels; ++channel) {
        std::vector<int16_t>& kept = keptChannels_[channel];
        kept.clear();
        if (read.channels[channel] != nullptr) kept.assign(read.channels[channel], read.channels[channel] + size);
    }
    keptTimes_.clear();
    if (read.times != nullptr) keptTimes_.assign(read.times, read.times + size);
    if (read.overflow != nullptr) keptOverflow_ = *read.overflow;
}

// Puts back positions from (included) to to (excluded), but none beyond what was saved. With 10
// samples read and 7 kept, positions 7, 8 and 9 get their old contents again.
void UnitFaults::restoreBuffers(const ReadBuffers& read, int64_t from, int64_t to) const {
    const auto restore = [from, to](const auto& kept, auto* buffer) {
        if (buffer == nullptr) return;
        const auto end = std::min<int64_t>(to, static_cast<int64_t>(kept.size()));
        for (int64_t i = from; i < end; ++i) buffer[i] = kept[static_cast<std::size_t>(i)];
    };
    for (int32_t channel = 0; channel < kMaxChannels; ++channel) restore(keptChannels_[channel], read.channels[channel]);
    restore(keptTimes_, read.times);
}

// The first fault that strikes decides. A fault without a probability lists its call numbers,
// which must be in ascending order for the binary search.
bool UnitFaults::refusedByFail(ExportedFunction function, uint64_t call) {
    for (const FailFault& fault : plan_.fails) {
        if (fault.function != function) continue;
        if (fault.probability) {
            // A seeded unit draws from its seed and the call alone, so the
            // same calls fail in every run whatever else it is asked.
            const uint64_t bits =
                seed_ ? splitMix(splitMix(splitMix(*seed_ + kSplitMixStep * static_cast<uint64_t>(handle_)) +
                                          static_cast<uint64_t>(function)) +
                                 call)
                      : splitMix(unseededState_ += kSplitMixStep);
            // The draw is below 1, so a probability of 1 fails every call and 0 fails none.
            if (unitInterval(bits) < *fault.probability) {
                refuseWith([&] {
                    return injected("call " + std::to_string(call) + " of " + std::string(nameOf(function)) +
                                    " fails (probability " + msText(*fault.probability) + ")");
                });
                return true;
            }
        } else if (std::binary_search(fault.calls.begin(), fault.calls.end(), call)) {
            refuseWith([&] {
                return injected("call " + std::to_string(call) + " of " + std::string(nameOf(function)) + " fails");
            });
            return true;
        }
    }
    return false;
}

bool UnitFaults::refusedByReady(const EmulonObject& unit) const {
    const BlockCapture& capture = unit.blockCapture();
    if (capture.stopped()) return false;  // EmulonStop ends even a capture that never completes
    for (const ReadyFault& fault : plan_.readies) {
        if (!fault.lateMs) {
            refuseWith([] { return injected(kNeverCompletes); });
            return true;
        }
        // Part milliseconds round up: ready at tick 1000 and 2.5 ms late gives 1003, so a call at
        // 1002 is refused and one at 1003 passes.
        const auto lateTick = capture.readyTick + static_cast<uint32_t>(std::ceil(*fault.lateMs));
        // The signed difference keeps the order right across the tick's wrap: now 0xFFFFFFFE
        // against a late tick of 5 gives -7, still too early.
        if (static_cast<int32_t>(unit.clock().now() - lateTick) < 0) {
            refuseWith([&] { return injected(std::string(kCompletesLate) + msText(*fault.lateMs) + " ms late"); });
            return true;
        }
    }
    return false;
}

int64_t UnitFaults::settle(ExportedFunction function, int64_t result, EmulonObject& unit, const ReadBuffers* read) {
    // A call that returned 0 is not counted as a capture.
    if (result == 0 || unplugged_) return result;
    if (function == ExportedFunction::EmulonRunBlock || function == ExportedFunction::EmulonRunStreaming) {
        ++captures_;
        for (const UnplugFault& fault : plan_.unplugs) {
            if (fault.afterCaptures && captures_ == *fault.afterCaptures) {
                // The call that started it still succeeds; its capture never completes.
                unplug(unit, "after capture " + std::to_string(captures_));
                break;
            }
        }
    }
    if (read != nullptr && unit.stream().active && !plan_.drops.empty()) return dropFromRead(result, unit, *read);
    return result;
}

// Closes the gaps in place and returns how many samples remain. Each period loses its last forUs
// microseconds: with everyUs 10000, forUs 3000 and a sample each millisecond from 0, samples 0 to
// 6 stay, 7 to 9 go, and the result is 7.
int64_t UnitFaults::dropFromRead(int64_t count, const EmulonObject& unit, const ReadBuffers& read) const {
    const Stream& stream = unit.stream();
    const auto isLost = [&](int64_t i) {
        // Stream times are whole milliseconds from the start, never before it.
        const int64_t us = (stream.lastReadFirstMs + i * stream.intervalMs) * 1000;
        for (const DropFault& fault : plan_.drops) {
            int64_t phase = us % fault.everyUs;
            if (phase < 0) phase += fault.everyUs;
            if (phase >= fault.everyUs - fault.forUs) return true;
        }
        return false;
    };
    const DeviceDescriptor& model = unit.descriptor();
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (isLost(i)) continue;
        // kept never exceeds i, so moving a sample down cannot overwrite one still to be examined.
        if (read.times != nullptr) read.times[kept] = read.times[i];
        for (int32_t channel = 0; channel < model.channelCount; ++channel) {
            int16_t* buffer = read.channels[channel];
            if (buffer != nullptr && unit.channel(channel).enabled != 0) buffer[kept] = buffer[i];
        }
        ++kept;
    }
    // What the read wrote beyond the samples it keeps is the caller's again.
    restoreBuffers(read, kept, count);
    // With nothing kept, the restore above began at position 0. Putting the overflow value back as
    // well undoes the rest of the read before it is refused.
    if (kept == 0) {
        if (read.overflow != nullptr) *read.overflow = keptOverflow_;
        return refuseWith([] { return injected(kAllDropped); });
    }
    return kept;
}

// Both callers test the flag first, so the reason of the first unplugging stands.
void UnitFaults::unplug(EmulonObject& unit, std::string reason) {
    unplugged_ = true;
    unplugReason_ = std::move(reason);
    // The worker ends its search, as a pulled cable ends a capture. The
    // unit's settings stay as they were: the call that finds it gone fails,
    // and a failing call changes nothing.
    for (int32_t source = 0; source < unit.sourceCount(); ++source) unit.signalSource(source)->disarm();
}

}  // namespace emulon::scenario
