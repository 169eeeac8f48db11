"""Memory of models made and dropped one after another through the Python
module, as a service that builds a model per request does it: n cycles of
create, set options, eval a small model, solve it with the build's default
solver, read the objective and drop the model. Prints the resident set
after the first 1000 cycles and after every further 1000, and its growth
since the first 1000:

    python bench/py_model_cycles.py BUILD_DIR [n]

BUILD_DIR is a build tree holding python/qiropy and bin/pelmoraampl; the
solves write their files in a temporary directory.
"""

import os
import sys
import tempfile
import time
from pathlib import Path

MODEL = ("set I := {1..3}; param c[I] := <1> 2, <2> 3, <3> 4; var x[I] >= 0; "
         "minimize cost: sum {i in I} c[i] * x[i]; subto r: x[1] + x[2] >= 1;")


def rss_bytes() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    sys.path.insert(0, str(build / "python"))
    import qiropy as qy

    solvers = str(build / "bin") + "/"
    start, first = time.perf_counter(), None
    with tempfile.TemporaryDirectory(prefix="cycles.") as work:
        os.chdir(work)
        for i in range(1, n + 1):
            model = qy.QIRO("request")
            model.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
            model.setOption(qy.StrOption.SOLVER_PATH, solvers)
            model.eval(MODEL)
            model.solve()
            if abs(model.getObjective("cost").value - 2) > 1e-9:
                print(f"py_model_cycles: cycle {i} found no optimum of 2", file=sys.stderr)
                return 1
            del model
            if i == 1000:
                first = rss_bytes()
            if i % 1000 == 0:
                rss = rss_bytes()
                print(f"py_model_cycles {i} cycles rss={rss // 1024}KB "
                      f"growth_since_1000={(rss - first) // 1024}KB "
                      f"{time.perf_counter() - start:.1f}s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
