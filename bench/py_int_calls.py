"""Calls of the Python module that take a float and are given ints, as the
guide's examples write them: with n from the command line it makes n
variables, then sets each one's lower bound to 1, its value to 2 and fixes
it at 3, all from ints, and prints the seconds taken. Meant to be counted
with callgrind, whose instruction counts do not depend on the machine's
load:

    valgrind --tool=callgrind --callgrind-out-file=OUT \\
        .venv/bin/python bench/py_int_calls.py BUILD_DIR [n]

BUILD_DIR is a build tree holding python/qiropy.
"""

import sys
import time
from pathlib import Path


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    sys.path.insert(0, str(build / "python"))
    import qiropy as qy

    model = qy.QIRO("bench")
    model.eval(f"var x[1 .. {n}];")
    variables = model.getVariables()
    start = time.perf_counter()
    for v in variables:
        v.lb = 1
    for v in variables:
        v.setValue(2)
    for v in variables:
        v.fix(3)
    seconds = time.perf_counter() - start
    print(f"py_int_calls n={n} {seconds:.3f}s {seconds / (3 * n) * 1e6:.3f}us/call")
    return 0


if __name__ == "__main__":
    sys.exit(main())
