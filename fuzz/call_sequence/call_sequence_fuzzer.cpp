// libFuzzer harness: an input is a sequence of calls over the exported
// functions, on up to every unit at once, with hostile arguments; the tick
// counter is a fake one that the sequence itself moves on, so no wait sleeps.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Emulon.h"
#include "api/unit_table.h"
#include "call_checks.h"
#include "catalogue/device_catalogue.h"
#include "fault_scenarios.h"
#include "guarded_buffer.h"
#include "hostile_values.h"
#include "instrument/emulon_object.h"
#include "support/fake_tick.h"

namespace emulon::fuzz {
namespace {

// The operations an input chooses from: the exported functions in the order
// of the export list, then moving the tick counter on.
enum class Operation : uint8_t {
// Each entry of the list becomes an enumerator named after its function, so a new export gets a
// number by itself but does nothing in step until it has a case there. Inserting or reordering
// entries changes which call a byte of an existing input selects.
#define EMULON_EXPORT(ordinal, name, member, decorated, decoratedOrdinal) name,
#include "emulon_exports.inc"
#undef EMULON_EXPORT
    AdvanceTick
};
// Derived from the last enumerator, so AdvanceTick has to stay at the end or the operations after
// it would never be chosen.
constexpr uint8_t kOperationCount = static_cast<uint8_t>(Operation::AdvanceTick) + 1;

// The longest text a call may write: model names and the version are short.
constexpr int32_t kTextCapacity = 256;

// Each bit of a flags byte decides about one output pointer. For the timebase calls, flags 5 asks
// for the interval and the sample limit but not for the time units.
bool pointerWanted(uint8_t flags, int bit) { return (flags & (1u << bit)) != 0; }

// A call that fails writes none of its outputs.
void expectNoOutput(const std::string& call, std::initializer_list<const UntouchedCheck*> outputs) {
    for (const UntouchedCheck* output : outputs) {
        if (!output->untouchedFrom(0)) fault(call, "failed but wrote an output");
    }
}

// Plays one input. run draws an operation at a time, and step hands it to a method or a case that
// draws the arguments, makes the call through withinBound and compares the units with a
// UnitsBefore taken just ahead of it. handles_ is the model of what should be open; it changes
// only after a call's result has been checked, and later calls are judged by it.
class Sequence {
public:
    // The starting tick comes from the input ahead of the first operation, so sequences can also
    // begin close to the counter's wraparound.
    explicit Sequence(InputReader& input) : input_(input), tick_(input.u32()) {}

    void run() {
        while (!input_.exhausted()) step(static_cast<Operation>(input_.byte() % kOperationCount));
        // The unit table outlives this object. A unit left open would be out of step with the
        // empty handles_ of the next input and fault its first check.
        closeAll();
    }

private:
    void step(Operation operation);
    void openUnit();
    void closeUnit();
    void listDevice();
    void unitInfo();
    void read(bool withTimes);
    void advanceTick();
    void closeAll();

    // Calls a function that takes a unit, then checks that no other unit
    // changed and that a 0 left its own unit as `adjust` says it may be.
    template <typename Call, typename Adjust>
    int64_t onUnit(const std::string& description, int16_t handle, Call&& call, Adjust&& adjust) {
        // The copy must be taken before the call, as everything below compares against it. The
        // unit of handle itself is left out of the general comparison and judged separately: only
        // a result of 0 says that it should be unchanged, apart from what adjust allows.
        const UnitsBefore before(description, handles_);
        const int64_t result = withinBound(description, call);
        before.expectOthersUnchanged(description, handles_, handle);
        if (!handles_.isOpen(handle)) {
            if (result != 0) fault(description, "returned " + std::to_string(result) + " for a closed handle");
            return result;
        }
        if (result == 0) {
            const UnitObservation& unchanged = *before.unit(handle);
            UnitObservation expected = unchanged;
            adjust(expected);
            // Without a fault scenario only the adjusted state passes. With one in force the call
            // may have failed before its side effect, so a wholly unchanged unit passes too;
            // anything between the two still faults.
            if (!faultsInForce() || !UnitsBefore::unitIs(handle, unchanged)) {
                UnitsBefore::expectUnit(description, handle, expected);
            }
        }
        return result;
    }
    template <typename Call>
    int64_t onUnit(const std::string& description, int16_t handle, Call&& call) {
        // With an empty adjust, a 0 has to leave the unit exactly as it was.
        return onUnit(description, handle, call, [](UnitObservation&) {});
    }

    InputReader& input_;
    testing::FakeTick tick_;
    OpenHandles handles_;
};

// The first switch takes the operations that draw all their arguments themselves, so it must run
// before a handle is drawn for the rest. Drawing it earlier would take input that those methods
// read as their own first argument.
void Sequence::step(Operation operation) {
    switch (operation) {
        case Operation::EmulonOpenUnit:
            return openUnit();
        case Operation::EmulonCloseUnit:
            return closeUnit();
        case Operation::EmulonGetEmulatedDevices:
            return listDevice();
        case Operation::EmulonGetUnitInfo:
            return unitInfo();
        case Operation::EmulonGetTimesAndValues:
            return read(true);
        case Operation::EmulonGetValues:
            return read(false);
        case Operation::AdvanceTick:
            return advanceTick();
        default:
            break;
    }
    // The order of the draws here and in the cases is the format of an input; changing it gives
    // existing inputs another meaning.
    const int16_t h = input_.handle();
    switch (operation) {
        case Operation::EmulonGetMaxOversample: {
            const bool wanted = pointerWanted(input_.byte(), 0);
            const GuardedBuffer<int32_t> value(wanted, 1);
            const std::string call = describeCall("EmulonGetMaxOversample", {double(h), double(wanted)});
            const int64_t result = onUnit(call, h, [&] { return EmulonGetMaxOversample(h, value.get()); });
            if (result == 0) expectNoOutput(call, {&value});
            return;
        }
        case Operation::EmulonGetMinMaxADC: {
            const uint8_t flags = input_.byte();
            const GuardedBuffer<int32_t> low(pointerWanted(flags, 0), 1), high(pointerWanted(flags, 1), 1);
            // Both pointer choices appear as one number: 3 when both are wanted, 0 when neither
            // is.
            const std::string call = describeCall("EmulonGetMinMaxADC", {double(h), double(flags & 3)});
            const int64_t result = onUnit(call, h, [&] { return EmulonGetMinMaxADC(h, low.get(), high.get()); });
            if (result == 0) expectNoOutput(call, {&low, &high});
            return;
        }
        case Operation::EmulonGetTimebase:
        case Operation::EmulonGetTimebaseStateless: {
            const bool stateless = operation == Operation::EmulonGetTimebaseStateless;
            // The plain call takes none of these three, so it draws nothing for them, yet its
            // description still shows them as zeros. Arguments are drawn in declarations because
            // those run from left to right, while the order inside a function's argument list is
            // unspecified.
            const int16_t mask = stateless ? input_.code() : 0, etsMode = stateless ? input_.code() : 0,
                          etsCycles = stateless ? input_.code() : 0;
            const int16_t timebase = input_.code(), oversample = input_.code();
            const int32_t count = input_.count();
            const uint8_t flags = input_.byte();
            const GuardedBuffer<float> interval(pointerWanted(flags, 0), 1);
            const GuardedBuffer<int16_t> units(pointerWanted(flags, 1), 1);
            const GuardedBuffer<int32_t> maxSamples(pointerWanted(flags, 2), 1);
            const std::string call =
                describeCall(stateless ? "EmulonGetTimebaseStateless" : "EmulonGetTimebase",
                             {double(h), double(mask), double(etsMode), double(etsCycles), double(timebase),
                              double(count), double(oversample), double(flags & 7)});
            const int64_t result = onUnit(call, h, [&] {
                return stateless ? EmulonGetTimebaseStateless(h, mask, etsMode, etsCycles, timebase, count,
                                                              interval.get(), units.get(), oversample, maxSamples.get())
                                 : EmulonGetTimebase(h, timebase, count, interval.get(), units.get(), oversample,
                                                     maxSamples.get());
            });
            if (result == 0) return expectNoOutput(call, {&interval, &units, &maxSamples});
            // The negated test also catches NaN and infinity, which a plain comparison with zero
            // would not both reject. It applies only if the interval was asked for.
            if (interval.get() != nullptr && !(std::isfinite(*interval.get()) && *interval.get() > 0.0f)) {
                fault(call, "reported an interval of " + std::to_string(*interval.get()) + " ns");
            }
            // Relies on the time unit codes running in order from femtoseconds to seconds.
            if (units.get() != nullptr && (*units.get() < EMULON_TIME_FS || *units.get() > EMULON_TIME_S)) {
                fault(call, "reported time units " + std::to_string(*units.get()));
            }
            return;
        }
        case Operation::EmulonReady:
            // Here 0 can be an ordinary answer, that nothing is ready yet, and asking must not
            // alter the unit.
            onUnit(describeCall("EmulonReady", {double(h)}), h, [&] { return EmulonReady(h); });
            return;
        case Operation::EmulonStop:
            onUnit(describeCall("EmulonStop", {double(h)}), h, [&] { return EmulonStop(h); });
            return;
        case Operation::EmulonRunBlock: {
            const int32_t count = input_.count();
            const int16_t timebase = input_.code(), oversample = input_.code();
            const GuardedBuffer<int32_t> captureTime(pointerWanted(input_.byte(), 0), 1);
            const std::string call =
                describeCall("EmulonRunBlock", {double(h), double(count), double(timebase), double(oversample)});
            // A refused block may still stop a running stream, so streaming is the one field
            // expected to end up false; channels, trigger and the rest must match the copy.
            const int64_t result = onUnit(
                call, h, [&] { return EmulonRunBlock(h, count, timebase, oversample, captureTime.get()); },
                [](UnitObservation& expected) { expected.streaming = false; });  // ends streaming even so
            if (result == 0) expectNoOutput(call, {&captureTime});
            return;
        }
        case Operation::EmulonRunStreaming: {
            const int16_t interval = input_.code(), windowed = input_.code();
            const auto reserved = static_cast<int32_t>(input_.u32());
            onUnit(
                describeCall("EmulonRunStreaming", {double(h), double(interval), double(reserved), double(windowed)}),
                h, [&] { return EmulonRunStreaming(h, interval, reserved, windowed); });
            return;
        }
        case Operation::EmulonSetChannel: {
            const int16_t channel = input_.code(), enabled = input_.code(), dc = input_.code(), range = input_.code();
            // No adjust is passed, so a refused call must not be half applied: a valid channel
            // with an invalid range has to leave that channel's old settings in place.
            onUnit(describeCall("EmulonSetChannel",
                                {double(h), double(channel), double(enabled), double(dc), double(range)}),
                   h, [&] { return EmulonSetChannel(h, channel, enabled, dc, range); });
            return;
        }
        case Operation::EmulonSetEts: {
            const int16_t mode = input_.code(), reserved = input_.code(), cycles = input_.code();
            // Looked up before the call because the cycle limit depends on the model. A closed
            // handle gives null, which makes switchesOff false, and onUnit then never reaches the
            // adjust function.
            EmulonObject* unit = unitTable().find(h);
            // Mode 0 answers 0 while switching off; cycles out of range switch off too.
            const bool switchesOff = unit != nullptr && (mode == EMULON_ETS_OFF ||
                                                         ((mode == EMULON_ETS_FAST || mode == EMULON_ETS_SLOW) &&
                                                          (cycles < 1 || cycles > unit->descriptor().maxEtsCycles)));
            onUnit(
                describeCall("EmulonSetEts", {double(h), double(mode), double(reserved), double(cycles)}), h,
                [&] { return EmulonSetEts(h, mode, reserved, cycles); },
                [&](UnitObservation& expected) {
                    // If ETS was off already, switching it off changes nothing and the copy stands
                    // as it is.
                    if (!switchesOff || expected.etsMode == EMULON_ETS_OFF) return;
                    expected.etsMode = EMULON_ETS_OFF;
                    // The new query answers are taken from the unit after the call, so this
                    // comparison does not test them; the other fields are still held against the
                    // earlier copy.
                    expected.queries = UnitObservation(h, *unitTable().find(h)).queries;  // they follow ETS
                });
            return;
        }
        case Operation::EmulonSetSiggen: {
            const int16_t on = input_.code(), channel = input_.code();
            const float frequency = input_.real(), amplitude = input_.real(), offset = input_.real();
            const int16_t wave = input_.code();
            onUnit(
                describeCall("EmulonSetSiggen",
                             {double(h), double(on), double(channel), frequency, amplitude, offset, double(wave)}),
                h, [&] { return EmulonSetSiggen(h, on, channel, frequency, amplitude, offset, wave); },
                [&](UnitObservation& expected) {
                    // The source switches before its waveform is checked.
                    if (channel >= 0 && channel < static_cast<int32_t>(expected.sources.size())) {
                        // A refused call with channel 1 and on 5 is expected to leave source 1
                        // switched on and its other settings as they were. The range check above
                        // keeps a hostile channel from indexing outside sources.
                        expected.sources[channel].on = on != 0;
                    }
                });
            return;
        }
        case Operation::EmulonSetTrigger: {
            const int16_t source = input_.code(), direction = input_.code(), delay = input_.code(),
                          autoMs = input_.code();
            // Half of the byte values lead to a value from code(), the other half to one from the
            // whole 16-bit range, negative thresholds included.
            const auto threshold = static_cast<int16_t>(input_.byte() < 128 ? input_.code() : input_.u16());
            onUnit(describeCall("EmulonSetTrigger", {double(h), double(source), double(threshold), double(direction),
                                                     double(delay), double(autoMs)}),
                   h, [&] { return EmulonSetTrigger(h, source, threshold, direction, delay, autoMs); });
            return;
        }
        default:
            return;
    }
}

void Sequence::openUnit() {
    const int16_t index = input_.code();
    const std::string call = describeCall("EmulonOpenUnit", {double(index)});
    const UnitsBefore before(call, handles_);
    const int16_t handle = withinBound(call, [&] { return EmulonOpenUnit(index); });
    const bool known = index >= 0 && index < DeviceCatalogue::instance().size();
    // An unknown index or a full table must give 0, otherwise the lowest free handle: with 1 and 2
    // open, 3. This holds under a fault scenario as well.
    const int16_t expected = known ? handles_.lowestFree() : 0;
    if (handle != expected) fault(call, "returned " + std::to_string(handle) + ", not " + std::to_string(expected));
    before.expectOthersUnchanged(call, handles_, 0);
    // Marked only for a real handle, so slot 0 stays false.
    if (handle != 0) handles_.mark(handle, true);
}

void Sequence::closeUnit() {
    const int16_t h = input_.handle();
    const std::string call = describeCall("EmulonCloseUnit", {double(h)});
    const UnitsBefore before(call, handles_);
    const int16_t result = withinBound(call, [&] { return EmulonCloseUnit(h); });
    // Has to come before the mark below, since it asks handles_ whether the unit was open before
    // the call.
    if (result != (handles_.isOpen(h) ? 1 : 0)) fault(call, "returned " + std::to_string(result));
    if (result != 0) handles_.mark(h, false);
    // Only h is exempt. A handle that names no unit, such as -1, exempts nothing, so every open
    // unit is compared.
    before.expectOthersUnchanged(call, handles_, h);
}

void Sequence::listDevice() {
    const int16_t index = input_.code();
    const int32_t length = input_.count();
    const bool wanted = pointerWanted(input_.byte(), 0);
    const std::string call = describeCall("EmulonGetEmulatedDevices", {double(length), double(index)});
    // The call is told the full length even when the buffer is smaller: for a length of 100000
    // there are only 256 characters, so filling the text up to length would run past the end.
    const GuardedBuffer<char> text(wanted, std::min(length, kTextCapacity));
    const UnitsBefore before(call, handles_);
    const int16_t result = withinBound(call, [&] { return EmulonGetEmulatedDevices(text.get(), length, index); });
    const bool known = index >= 0 && index < DeviceCatalogue::instance().size();
    // A known index must give 1 whatever the length and even without a text pointer.
    if (result != (known ? 1 : 0)) fault(call, "returned " + std::to_string(result));
    if (!known && !text.untouchedFrom(0)) fault(call, "wrote a text for no model");
    if (known && text.length() > 0 && std::memchr(text.get(), '\0', text.length()) == nullptr) {
        fault(call, "left the text unterminated");
    }
    before.expectOthersUnchanged(call, handles_, 0);
}

void Sequence::unitInfo() {
    const int16_t h = input_.handle(), length = input_.code(), info = input_.code();
    const bool wanted = pointerWanted(input_.byte(), 0);
    const std::string call = describeCall("EmulonGetUnitInfo", {double(h), double(length), double(info)});
    const GuardedBuffer<char> text(wanted, length);
    // This does not go through onUnit, which faults on any nonzero result for a closed handle,
    // whereas some information, such as the driver version, is asked for without an open unit.
    const UnitsBefore before(call, handles_);
    const int16_t result = withinBound(call, [&] { return EmulonGetUnitInfo(h, text.get(), length, info); });
    // A negative length counts as 0, so for a length of -5 the only legal result is 0.
    if (result < 0 || result > std::max<int16_t>(length, 0)) fault(call, "returned " + std::to_string(result));
    if (result > 0 && std::memchr(text.get(), '\0', text.length()) == nullptr)
        fault(call, "left the text unterminated");
    // strlen can be used here because the check above has already ended the run if no terminator
    // lies within the buffer. A three-letter name takes four characters, so everything from index
    // 4 on must be untouched.
    if (result > 0 && !text.untouchedFrom(static_cast<int32_t>(std::strlen(text.get())) + 1)) {
        fault(call, "wrote past the terminator");
    }
    if (info == EMULON_INFO_MODEL_NAME && !handles_.isOpen(h) && !text.untouchedFrom(0)) {
        fault(call, "wrote a model name for a closed handle");
    }
    before.expectOthersUnchanged(call, handles_, 0);
}

void Sequence::read(bool withTimes) {
    const int16_t h = input_.handle(), timeUnits = withTimes ? input_.code() : 0;
    const int32_t count = input_.count();
    const uint8_t flags = input_.byte();
    EmulonObject* unit = unitTable().find(h);
    // The most a read may write: never more than the request, nor than one
    // channel's whole memory.
    const int32_t memory = unit != nullptr ? unit->descriptor().bufferSamples : 64;
    // A count of -3 allows 0 values, and 5000 on a unit with 2000 samples of memory allows 2000.
    // The buffers get exactly this size while the call is given the raw count, so the call has to
    // do the clipping. For a closed handle the 64 only provides room in which a stray write would
    // show.
    const int32_t legal = std::min(std::max(count, 0), memory);
    GuardedBuffer<int16_t> channels[kMaxChannels] = {{pointerWanted(flags, 0), legal},
                                                     {pointerWanted(flags, 1), legal},
                                                     {pointerWanted(flags, 2), legal},
                                                     {pointerWanted(flags, 3), legal}};
    const GuardedBuffer<int32_t> times(withTimes && pointerWanted(flags, 4), legal);
    const GuardedBuffer<int16_t> overflow(pointerWanted(flags, 5), 1);
    const std::string call = describeCall(withTimes ? "EmulonGetTimesAndValues" : "EmulonGetValues",
                                          {double(h), double(flags & 63), double(timeUnits), double(count)});
    // Only advanceTick moves the fake counter, so this is also the time the read itself sees.
    const uint32_t now = tick_.now();
    const int64_t result = onUnit(
        call, h,
        [&] {
            return withTimes
                       ? EmulonGetTimesAndValues(h, times.get(), channels[0].get(), channels[1].get(),
                                                 channels[2].get(), channels[3].get(), overflow.get(), timeUnits, count)
                       : EmulonGetValues(h, channels[0].get(), channels[1].get(), channels[2].get(), channels[3].get(),
                                         overflow.get(), count);
        },
        [&](UnitObservation& expected) {
            // A streaming read that finds no new interval still marks the samples up to now as read.
            bool anyEnabled = false;
            for (const auto& channel : expected.channels) anyEnabled = anyEnabled || channel[0] != 0;
            // When the unit is not streaming or has no channel enabled, a read that returns 0 must
            // leave the last read time alone.
            if (expected.streaming && anyEnabled) expected.lastReadTick = now;
        });
    if (result < 0 || result > legal) fault(call, "returned " + std::to_string(result));
    const auto n = static_cast<int32_t>(result);
    if (!times.untouchedFrom(n)) fault(call, "wrote times past the count it returned");
    // Checked only without a unit: on an open one, a read that returns 0 may still report the
    // overflow flags.
    if (unit == nullptr) expectNoOutput(call, {&overflow});
    for (int32_t c = 0; c < kMaxChannels; ++c) {
        // The channel count is tested before the channel is looked up, so a model is never asked
        // for one it lacks. Missing or disabled channels must have untouched buffers; enabled ones
        // may be written only in their first n values.
        const bool delivers = unit != nullptr && c < unit->descriptor().channelCount && unit->channel(c).enabled != 0;
        if (!channels[c].untouchedFrom(delivers ? n : 0)) {
            fault(call, "wrote channel " + std::to_string(c) + " past what it returned");
        }
    }
}

void Sequence::advanceTick() {
    const uint8_t selector = input_.byte();
    // Selectors 0 to 159 are themselves the number of ticks, 160 to 239 draw a 16-bit jump, and
    // 240 to 255 a 32-bit one that can take the counter through its wraparound. Most moves are
    // therefore small, with an occasional long gap.
    tick_.advance(selector < 160 ? selector : selector < 240 ? input_.u16() : input_.u32());
}

void Sequence::closeAll() {
    for (int16_t h = 1; h <= EMULON_MAX_UNITS; ++h) {
        if (!handles_.isOpen(h)) continue;
        const std::string call = describeCall("EmulonCloseUnit", {double(h)});
        // These closes are timed and traced like any other call, and each must return 1 because
        // handles_ says the unit is open.
        if (withinBound(call, [&] { return EmulonCloseUnit(h); }) != 1) fault(call, "refused an open unit");
        handles_.mark(h, false);
    }
}

}  // namespace
}  // namespace emulon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    emulon::fuzz::InputReader input(data, size);
    // The scenario is chosen first so that it covers the whole sequence, including the closing
    // calls, and each input sets its own.
    emulon::fuzz::useFaultScenario(input.byte());
    emulon::fuzz::Sequence(input).run();
    return 0;
}
