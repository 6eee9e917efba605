// Some call sequences run with a scenario's faults in force (calls failing
// at random, a unit unplugged, a capture never ready, a stream dropping
// samples): the checks of every call hold for them as for the others.
#pragma once

#include <cstdint>

namespace emulon::fuzz {

// Sets EMULON_SCENARIO, for the opens of one sequence, to one of the fault
// scenarios, or clears it; most choices clear it.
void useFaultScenario(uint8_t choice);
// Whether the sequence runs with faults: a call they refuse changes nothing
// at all, not even what the call's own refusal would have changed.
bool faultsInForce();

}  // namespace emulon::fuzz
