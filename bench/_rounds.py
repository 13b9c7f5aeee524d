"""What the benchmarks share: two sides measured round by round, and a round's figures in a line."""


def alternate(rounds, program, comparator):
    """Runs program() and comparator() once each per round, the program first in even rounds and the comparator
    first in odd ones, so that a drift of the shared machine does not fall on one side. Their results, in two
    lists."""
    programs, comparators = [], []
    for round in range(rounds):
        if round % 2 == 0:
            programs.append(program())
            comparators.append(comparator())
        else:
            comparators.append(comparator())
            programs.append(program())
    return programs, comparators


def listed(figures, digits=2):
    """The figures of every round, for the benchmark's line: "1.25, 1.31, 1.28"."""
    return ", ".join(f"{x:.{digits}f}" for x in figures)
