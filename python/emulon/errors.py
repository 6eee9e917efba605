"""The exceptions of the package: every failure the library reports, and the few the wrapper adds."""
from __future__ import annotations

from typing import Any, Mapping, Optional


class EmulonError(Exception):
    """A call that the library refused (it returned 0), or a request the wrapper could not carry out.

    ``function`` and ``arguments`` name the library call where there was one; ``reason`` says why and
    ``allowed`` what the model accepts instead, where the wrapper could tell.
    """

    def __init__(
        self,
        message: str,
        *,
        function: Optional[str] = None,
        arguments: Optional[Mapping[str, Any]] = None,
        reason: Optional[str] = None,
        allowed: Optional[str] = None,
    ) -> None:
        self.message = message
        self.function = function
        self.arguments = dict(arguments) if arguments is not None else {}
        self.reason = reason
        self.allowed = allowed
        text = message
        if reason:
            text += f": {reason}"
        if allowed:
            text += f" (allowed: {allowed})"
        super().__init__(text)

    @classmethod
    def refused(cls, function: str, arguments: Mapping[str, Any]) -> "EmulonError":
        shown = ", ".join(f"{name}={_show(value)}" for name, value in arguments.items())
        return cls(f"{function}({shown}) returned 0", function=function, arguments=arguments)

    def explained(self, reason: Optional[str], allowed: Optional[str] = None) -> "EmulonError":
        """The same failure with the reason the wrapper found for it."""
        if reason is None:
            return self
        return type(self)(
            self.message, function=self.function, arguments=self.arguments, reason=reason, allowed=allowed
        )


#: How the library's reason for a refusal that a scenario's fault caused begins.
INJECTED_FAULT = "injected fault: "


class UnitUnplugged(EmulonError):
    """A unit that a scenario's fault unplugged: each call of it fails until it is closed and opened again."""


def fault_error(error: EmulonError, reason: Optional[str]) -> Optional[EmulonError]:
    """The error of a refusal that a scenario's fault caused, naming the fault; None for any other refusal."""
    if reason is None or not reason.startswith(INJECTED_FAULT):
        return None
    kind = UnitUnplugged if " was unplugged " in reason else EmulonError
    return kind(error.message, function=error.function, arguments=error.arguments, reason=reason)


class LibraryNotFoundError(EmulonError, OSError):
    """No Emulon library could be loaded; the message lists every place tried and why each failed."""


class TriggerTimeout(EmulonError, TimeoutError):
    """A block capture did not become ready in time (no trigger, and no auto-trigger time)."""


def _show(value: Any) -> str:
    # Pointer arguments are shown as null or not, as their address means nothing to the reader.
    if value is None:
        return "NULL"
    if isinstance(value, (int, float, str)):
        return repr(value)
    return "<buffer>"
