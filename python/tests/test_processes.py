"""Units used from worker processes: a forked child reads the library's reasons of its own calls."""
import multiprocessing
from collections import Counter

import pytest

import emulon

#: Every other call refused, by a draw from the seed.
FLAKY_CHANNEL = {
    "version": 2,
    "seed": 7,
    "models": {"ZT9B": {"faults": [{"fail": {"function": "EmulonSetChannel", "probability": 0.5}}]}},
}

#: The parent's unit, which forked workers inherit.
_unit = None


def _set_channel(calls):
    reasons = []
    for _ in range(calls):
        try:
            _unit.channel("A", range="2V")
        except emulon.EmulonError as error:
            reasons.append(error.reason)
    return reasons


@pytest.mark.skipif("fork" not in multiprocessing.get_all_start_methods(), reason="the system cannot fork")
def test_forked_workers_of_a_parent_that_used_the_library_name_the_fault_of_each_refusal():
    global _unit
    with emulon.open("ZT9B", scenario=FLAKY_CHANNEL) as unit:
        _unit = unit
        _set_channel(20)  # the parent's own use, before the fork
        with multiprocessing.get_context("fork").Pool(4) as pool:
            results = pool.map(_set_channel, [100] * 8, chunksize=1)
    reasons = Counter(reason for result in results for reason in result)
    assert sum(reasons.values()) > 200
    assert all(reason.startswith("injected fault: ") for reason in reasons), reasons.most_common(3)
