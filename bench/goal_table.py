"""The benchmarks' goals in one table.

Each benchmark prints a line per goal, tab-separated after the word "goal":
the goal, its figure, the ratio to the figure's reference in the same run,
the limit ("<= 1.2" or ">= 1.7") and "met" or "MISSED". Run with the
benchmarks' captured output as arguments, this prints those lines as one
table, in the order they came.
"""
import sys
from typing import List, Sequence


def goal(name: str, figure: str, ratio: float, limit: float, at_least: bool = False) -> None:
    """Prints one goal line (and flushes, so that it keeps its place beside a program's own output)."""
    met = ratio >= limit if at_least else ratio <= limit
    bound = (">= " if at_least else "<= ") + format(limit, "g")
    print(f"goal\t{name}\t{figure}\t{ratio:.3f}\t{bound}\t{'met' if met else 'MISSED'}", flush=True)


def goal_lines(paths: Sequence[str]) -> List[List[str]]:
    rows = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as text:
            for line in text:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "goal" and len(fields) == 6:
                    rows.append(fields[1:])
    return rows


def main() -> int:
    rows = goal_lines(sys.argv[1:])
    heads = ["goal", "figure", "ratio", "limit", ""]
    widths = [max([len(heads[i])] + [len(row[i]) for row in rows]) for i in range(5)]
    print("\nEvery goal, each figure beside its reference in the same run")
    print("  ".join(head.ljust(width) for head, width in zip(heads, widths)).rstrip())
    for row in rows:
        cells = [row[0].ljust(widths[0]), row[1].rjust(widths[1]), row[2].rjust(widths[2]), row[3].ljust(widths[3]), row[4]]
        print("  ".join(cells))
    missed = sum(1 for row in rows if row[4] != "met")
    print(f"{len(rows)} goals, {len(rows) - missed} met, {missed} missed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
