"""The public interface at scale through the Python module, step for step as
bench/api_build does it natively: with n from the command line it evaluates

    set I := 1 .. n;  var x[I] >= 0;  var y[I] >= 0;  var z[I] >= 0;
    subto c{i in I}: x[i] + y[i] + z[i] >= i mod 7 + 1;
    minimize o: sum {i in I} (x[i] + 2*y[i] + 3*z[i]);

(6n nonzeros), takes getVariables() (3n handles) and reads value and lb of
each, takes getConstraints() (n handles) and reads body of each, fixes and
unfixes x through its symbol handle, and makes 1000 models. After each step
it prints seconds, microseconds per nonzero or handle, the peak RSS and the
ratio to the figure of bench/api_build for the same n, which it runs first:

    python bench/py_api_build.py BUILD_DIR [n]

BUILD_DIR is a build tree holding python/qiropy and bench/api_build.
"""

import re
import resource
import subprocess
import sys
import time
from pathlib import Path


def native_seconds(build: Path, n: int) -> dict:
    """Seconds per step of the native program for the same n."""
    out = subprocess.run([str(build / "bench" / "api_build"), str(n)], check=True,
                         capture_output=True, text=True).stdout
    seconds = {m[1]: float(m[2]) for m in re.finditer(r"^api_build n=\d+ (\S+)\s+([\d.]+)s", out, re.M)}
    construct = re.search(r"^api_build construct x1000 ([\d.]+)s", out, re.M)
    seconds["construct"] = float(construct[1])
    return seconds


def peak_rss_kb() -> int:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    native = native_seconds(build, n)
    sys.path.insert(0, str(build / "python"))
    import qiropy as qy

    def report(step, seconds, count, unit):
        ratio = seconds / native[step] if native[step] > 0 else float("inf")
        print(f"py_api_build n={n} {step:<14} {seconds:.3f}s {seconds / count * 1e6:.3f}us/{unit} "
              f"peak_rss={peak_rss_kb()}KB ratio_to_native={ratio:.2f}")

    model = qy.QIRO("bench")
    model.eval(f"set I := 1 .. {n}; var x[I] >= 0; var y[I] >= 0; var z[I] >= 0;")
    start = time.perf_counter()
    model.eval("subto c{i in I}: x[i] + y[i] + z[i] >= i mod 7 + 1;"
               "minimize o: sum {i in I} (x[i] + 2*y[i] + 3*z[i]);")
    report("eval", time.perf_counter() - start, 6 * n, "nonzero")

    total = 0.0
    start = time.perf_counter()
    variables = model.getVariables()
    for v in variables:
        total += v.value + v.lb
    if len(variables) != 3 * n:
        print(f"py_api_build: {len(variables)} variables, expected {3 * n}", file=sys.stderr)
        return 1
    del variables
    report("variables", time.perf_counter() - start, 3 * n, "handle")

    start = time.perf_counter()
    constraints = model.getConstraints()
    for c in constraints:
        total += c.body
    if len(constraints) != n:
        print(f"py_api_build: {len(constraints)} constraints, expected {n}", file=sys.stderr)
        return 1
    del constraints
    report("constraints", time.perf_counter() - start, n, "handle")

    start = time.perf_counter()
    model.getVariable("x").fix(1.0).unfix()
    report("fix_unfix", time.perf_counter() - start, 2 * n, "instance")

    before = peak_rss_kb()
    start = time.perf_counter()
    for _ in range(1000):
        qy.QIRO()
    seconds = time.perf_counter() - start
    print(f"py_api_build construct x1000 {seconds:.3f}s {seconds:.3f}ms/model "
          f"peak_rss={peak_rss_kb()}KB (+{peak_rss_kb() - before}KB) "
          f"ratio_to_native={seconds / native['construct']:.2f}")
    print(f"py_api_build checksum {total:g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
