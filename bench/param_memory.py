"""Memory of a parameter declared over an index set, measured in the qiro
program itself (its allocator's state is the one users meet):

    python bench/param_memory.py BUILD_DIR

Each case runs in a fresh `qiro` fed through a pipe: the index set is
declared, then the parameter, and the program's /proc status before and
after gives, per entry, the peak resident memory (VmHWM), the peak address
space (VmPeak, what `ulimit -v` bounds) and the resident memory left
(VmRSS). The tables double as they grow, so the peaks are largest just past
a power of two; the sizes are chosen around them.

Beside them, the figures the program checks a declaration with (the bytes
an entry is taken to need), read from its own refusal of a declaration far
too large: under `ulimit -v` it names the address-space figure, without a
limit the resident one. Exits 1 when a measured peak is larger than the
figure it is checked with.
"""

import re
import subprocess
import sys
from pathlib import Path

# Declarations are checked from 64 MB on: numbers on a grid from about 1.5
# million entries, entries of their own from about 200,000.
GRID = [2097151, 2097153, 4194305, 16777217]
OWN = [1048575, 1048577, 4194305]

# (name, sizes, index set of about n members, the declaration, the refused
# declarations: (index set, members) under `ulimit -v 1000000`, then without
# a limit)
CASES = [
    ("numbers over a range", GRID, "set I := 1 .. {n};", "param p{{i in I}} := i;",
     [("set I := 1 .. 2000000000;", 2000000000)] * 2),
    ("numbers over a product of ranges", GRID, "set I := 1 .. {r}; set J := 1 .. 1000;",
     "param p{{i in I, j in J}} := i + j;",
     [("set I := 1 .. 2000000; set J := 1 .. 1000;", 2000000000)] * 2),
    ("numbers over other members", OWN, "set I := {{1 .. {m} by 2}};", "param p{{i in I}} := i;",
     [("set I := {1 .. 1999999999 by 2};", 1000000000)] * 2),
    # Checked as numbers first: sizes whose numbers would fit, and their
    # texts not (the machine's memory taken to be below 50 GB).
    ("texts over a range", OWN, "set I := 1 .. {n};", "param p{{i in I}} := \"s\";",
     [("set I := 1 .. 10000000;", 10000000), ("set I := 1 .. 250000000;", 250000000)]),
]
FIELDS = ("VmHWM", "VmPeak", "VmRSS")


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in FIELDS:
                values[key] = int(rest.split()[0]) * 1024
    return values


def measure(qiro, set_text, declaration, n):
    """Bytes per entry of each field, from before to after the declaration."""
    p = subprocess.Popen([qiro], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)

    def run(text, marker):
        p.stdin.write(f'{text}\nprint "{marker}";\n')
        p.stdin.flush()
        for line in p.stdout:
            if marker in line:
                return
        raise RuntimeError(f"qiro ended before {marker}")

    run(set_text, "set made")
    before = status(p.pid)
    run(declaration, "parameter made")
    after = status(p.pid)
    p.stdin.close()
    p.wait()
    return {k: (after[k] - before[k]) / n for k in FIELDS}


def checked_with(qiro, refused, declaration, limit_kb):
    """The bytes an entry is checked with, from the program's refusal."""
    set_text, members = refused
    shell = f"ulimit -v {limit_kb}; " if limit_kb else ""
    run = subprocess.run(["bash", "-c", f'{shell}exec "{qiro}"'],
                         input=f"{set_text}\n{declaration}\n", capture_output=True, text=True)
    found = re.search(r"entries of p would take about (\d+) MB", run.stdout + run.stderr)
    if not found:
        raise RuntimeError(f"no refusal: {run.stdout}{run.stderr}")
    return int(found.group(1)) * 2**20 / members


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    qiro = str(build / "bin" / "qiro")
    over = False
    for name, sizes, set_template, declaration, (limited, unlimited) in CASES:
        address = checked_with(qiro, limited, declaration.format(), 1000000)
        resident = checked_with(qiro, unlimited, declaration.format(), None)
        worst = {k: 0.0 for k in FIELDS}
        done = set()
        for n in sizes:
            r = n // 1000 + 1
            members = r * 1000 if "{r}" in set_template else n
            if members in done:
                continue
            done.add(members)
            set_text = set_template.format(n=n, r=r, m=2 * n - 1)
            got = measure(qiro, set_text, declaration.format(), members)
            print(f"param_memory {name}: entries={members} resident_peak={got['VmHWM']:.1f} "
                  f"address_peak={got['VmPeak']:.1f} resident_after={got['VmRSS']:.1f} "
                  "bytes per entry")
            worst = {k: max(worst[k], got[k]) for k in FIELDS}
        print(f"param_memory {name}: worst resident_peak={worst['VmHWM']:.1f} "
              f"address_peak={worst['VmPeak']:.1f}; checked with resident={resident:.1f} "
              f"address={address:.1f}")
        if worst["VmHWM"] > resident or worst["VmPeak"] > address:
            print(f"param_memory: {name} take more than the check assumes", file=sys.stderr)
            over = True
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
