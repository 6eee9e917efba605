"""Locks that a forked child gets afresh.

A thread of the parent that held one at the fork is not in the child, so the lock would stay taken there
for ever, and the child's first call would wait for it. The package forks under none of its locks.
"""
from __future__ import annotations

import os
import threading
import weakref
from typing import Any, Callable

_locks: "weakref.WeakSet[ForkSafeLock]" = weakref.WeakSet()


class ForkSafeLock:
    """A lock (re-entrant if asked) for `with`, free again in a forked child."""

    def __init__(self, reentrant: bool = False) -> None:
        self._make: Callable[[], Any] = threading.RLock if reentrant else threading.Lock
        self._lock = self._make()
        _locks.add(self)

    def __enter__(self) -> "ForkSafeLock":
        self._lock.acquire()
        return self

    def __exit__(self, *exception: object) -> None:
        self._lock.release()

    def _renew(self) -> None:
        self._lock = self._make()


def _renew_all() -> None:
    for lock in list(_locks):
        lock._renew()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_renew_all)
