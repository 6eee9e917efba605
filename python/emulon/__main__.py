"""`python -m emulon explore [OPTIONS] -- COMMAND [ARGS...]`: the command-line tool's explore, run from Python."""
import sys

from emulon.explore import run


def main(arguments) -> int:  # type: ignore[no-untyped-def]
    if not arguments or arguments[0] != "explore":
        print("usage: python -m emulon explore [OPTIONS] -- COMMAND [ARGS...]", file=sys.stderr)
        return 2
    try:
        return run(arguments)
    except FileNotFoundError as error:
        print(f"python -m emulon: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
