"""Units used from worker processes: a forked child reads the library's reasons of its own calls."""
import multiprocessing
import os
import signal
import threading
import time
from collections import Counter

import pytest

import emulon
from emulon import _drivers, _library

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


def _wait_bounded(child, seconds):
    """The child's exit status; None if it had not ended within seconds (it is killed then)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(child, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(child, signal.SIGKILL)
    os.waitpid(child, 0)
    return None


@pytest.mark.skipif(not hasattr(os, "fork"), reason="the system cannot fork")
@pytest.mark.parametrize("held", ["library calls", "loaded libraries", "open units", "unit operations"])
def test_a_child_forked_while_another_thread_holds_a_lock_of_the_package_calls_on(zt9b, held):
    lock = {
        "library calls": _library.LOCK,
        "loaded libraries": _drivers._drivers_lock,
        "open units": emulon.load()._units_lock,
        "unit operations": zt9b._lock,
    }[held]
    taken, release = threading.Event(), threading.Event()

    def hold():
        with lock:
            taken.set()
            release.wait(60)

    holder = threading.Thread(target=hold)
    holder.start()
    try:
        assert taken.wait(60)
        child = os.fork()
        if child == 0:
            code = 1
            try:
                emulon.models()
                zt9b.channel("A", range="2V")
                emulon.open("ZT9B").close()
                code = 0
            finally:
                os._exit(code)
        assert _wait_bounded(child, 30) == 0
    finally:
        release.set()
        holder.join()
