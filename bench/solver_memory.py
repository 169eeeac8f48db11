"""Peak resident memory of the two solver programs on the same model: the
sparse LP of bench/peers at 333,333 rows (10^6 nonzeros), written by qiro
as ".nl" for pelmoraampl and as MPS for pelmora.

    .venv/bin/python bench/solver_memory.py BUILD_DIR [ROWS]

Each figure is the peak resident set size of one program's process (the
kernel's count for that process alone) and its wall time; the objectives
are printed so that the runs can be seen to agree. pelmoraampl should need
no more than 1.2 times what pelmora needs.
"""

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SPARSE = Path(__file__).resolve().parent / "peers" / "sparse.qmd"


def peak(args, cwd):
    """(peak resident MB, wall seconds, output) of one run."""
    start = time.perf_counter()
    with subprocess.Popen(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True) as proc:
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{args[0]} failed: {out}")
    return usage.ru_maxrss / 1024, wall, out


def objective(out):
    found = re.search(r"objective ([-\d.e+]+)", out)
    return found.group(1) if found else "?"


def main():
    build = Path(sys.argv[1]).resolve()
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 333333
    with tempfile.TemporaryDirectory() as d:
        d = Path(d)
        (d / "sparse.qmd").write_text(f"param n := {rows};\n" + SPARSE.read_text())
        (d / "write.txt").write_text("model sparse.qmd;\nwrite mps;\nwrite nl;\n")
        subprocess.run([str(build / "bin" / "qiro"), "-f", "write.txt"], cwd=d,
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)
        figures = {}
        for label, args in (("pelmoraampl", [str(build / "bin" / "pelmoraampl"), "sparse.nl"]),
                            ("pelmora", [str(build / "bin" / "pelmora"), "sparse.mps", "-e"])):
            mb, wall, out = peak(args, d)
            figures[label] = mb
            print(f"solver_memory sparse {rows} rows {label}: {mb:.0f} MB peak, {wall:.2f} s wall, "
                  f"objective {objective(out)}")
        print(f"solver_memory sparse {rows} rows: pelmoraampl / pelmora = "
              f"{figures['pelmoraampl'] / figures['pelmora']:.2f}")


if __name__ == "__main__":
    main()
