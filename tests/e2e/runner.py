"""Runs the end-to-end test modules (all test_*.py here, or those named) in one process and prints the
summary line last. See run.sh."""

import signal
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402


def main(names):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    loader = unittest.TestLoader()
    if names:
        suite = loader.loadTestsFromNames(names)
    else:
        suite = loader.discover(str(HERE), pattern="test_*.py", top_level_dir=str(HERE))
    return harness.run_suite(suite)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
