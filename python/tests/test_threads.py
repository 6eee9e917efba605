"""Units used from several threads at once: the calls are serialised, so none reaches another's unit."""
import threading
import time

import emulon
from emulon._library import LOCK

PATIENCE = 60.0


def test_concurrent_captures_each_read_their_own_unit():
    offsets = [-0.6, -0.2, 0.2, 0.6]
    failures = []
    start = threading.Barrier(len(offsets))

    def capture(offset):
        try:
            with emulon.open("ZT9B") as unit:
                unit.channel("A", range="1V")
                unit.siggen("A", "sine", frequency=0.0, amplitude=0.1, offset=offset)
                start.wait()
                for _ in range(25):
                    mean = unit.block(200, 2).volts["A"].mean()
                    if abs(mean - offset) > 0.02:
                        failures.append((offset, mean))
        except Exception as error:  # reported below, with the thread's offset
            failures.append((offset, error))

    threads = [threading.Thread(target=capture, args=(offset,)) for offset in offsets]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_a_call_waits_while_another_thread_is_in_the_library(zt9b):
    zt9b.channel("A", range="1V")
    done = threading.Event()

    def query():
        zt9b.timebase(3, 100)
        done.set()

    with LOCK:
        thread = threading.Thread(target=query)
        thread.start()
        # However slow the machine, the query cannot end while the lock is held.
        assert not done.wait(0.2)
    thread.join(PATIENCE)
    assert done.is_set()


def test_close_all_waits_for_a_capture_in_another_thread_without_deadlock(zt9b):
    zt9b.channel("A", range="2V")
    zt9b.siggen("A", "sine", frequency=1e4, amplitude=0.1)
    zt9b.trigger("A", level=1.0)
    outcome = []

    def capture():
        try:
            zt9b.block(1000, 6, timeout=1.0)
        # A timeout when the capture armed first, a closed unit when close_all
        # came first: either way exactly one outcome and no deadlock.
        except emulon.EmulonError as error:
            outcome.append(error)

    waiting = threading.Thread(target=capture, daemon=True)
    waiting.start()
    time.sleep(0.1)
    closing = threading.Thread(target=emulon.close_all, daemon=True)
    closing.start()
    closing.join(PATIENCE)
    waiting.join(PATIENCE)
    assert not closing.is_alive() and not waiting.is_alive()
    assert zt9b.closed and len(outcome) == 1
