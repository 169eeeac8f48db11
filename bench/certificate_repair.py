"""The cost of repairing a Farkas combination in rational arithmetic beside
the engine run it follows, on an infeasible LP of 10^5 rows: a chain of
boxed columns, each row also over a free column, and two rows of decimal
data over it that no point meets (HiGHS's combination of them misses by
rounding, and is repaired).

    .venv/bin/python bench/certificate_repair.py BUILD_DIR

qiro (BUILD_DIR/bin) writes the model as ".nl"; pelmoraampl solves it under
callgrind, and the instructions spent in HiGHS's runs (Highs_run, inclusive)
and in the repairs (repairedFarkas and repairedRay, inclusive) are printed
with their ratio. Instructions, not time: the figure holds on a busy machine.
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

MODEL = """
set I := {1 .. 100000};
set J := {1 .. 99999};
var x[I] >= 0 <= 10;
var f0;
var f1 >= -10;
subto chain {i in J}: x[i] - 0.3*x[i + 1] + 0.1*f0 <= 5.7;
subto r2: 3.9*f0 + f1 <= -8;
subto r3: 3.1*f0 - 0.6*f1 >= 10;
minimize o: sum {i in I} x[i] + f0 + f1;
write nl;
"""


def inclusive(report, name):
    """The inclusive instructions of the functions whose names contain name."""
    total = 0
    for line in report.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(.*?\)\s+\S*:(.*)$", line) or \
            re.match(r"\s*([\d,]+)\s+\S*:(.*)$", line)
        if m and name in m.group(2):
            total = max(total, int(m.group(1).replace(",", "")))
    return total


def main():
    build = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as d:
        (Path(d) / "big.qmd").write_text(MODEL)
        # -m writes the file, then solves the model (infeasible: a non-zero
        # status).
        subprocess.run([str(build / "bin" / "qiro"), "-m", "big.qmd", "-o", "nl"], cwd=d,
                       capture_output=True)
        if not (Path(d) / "big.nl").exists():
            sys.exit("qiro wrote no big.nl")
        out = Path(d) / "cg.out"
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                               str(build / "bin" / "pelmoraampl"), "big.nl", "-AMPL"],
                              cwd=d, capture_output=True, text=True)
        print(done.stdout.strip().splitlines()[-1] if done.stdout.strip() else done.stderr[-500:])
        report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100",
                                 str(out)], capture_output=True, text=True).stdout
    engine = inclusive(report, "Highs_run")
    repair = inclusive(report, "repairedFarkas") + inclusive(report, "repairedRay")
    print(f"HiGHS runs: {engine:,} instructions; repairs: {repair:,}; "
          f"ratio {repair / engine if engine else float('nan'):.4f}")


if __name__ == "__main__":
    main()
