"""What a long-running program that makes models relies on: models made,
solved and dropped on several threads give each thread its own answers and
leave the process's signal dispositions as they were; models with names
never used before give their memory back when they go."""

import pytest


THREADS = """
import os, sys, threading
import qiropy as qy

def dispositions():
    # The kernel's view: which of the standard signals are caught and which
    # ignored (the C library catches signals above them once threads run).
    with open("/proc/self/status") as f:
        return [int(line.split()[1], 16) & 0x7FFFFFFF
                for line in f if line.startswith(("SigCgt", "SigIgn"))]

before = dispositions()
wrong = []

def work(t):
    for i in range(MODELS):
        tag = f"{t}_{i}"
        cap = 100 * t + i + 1
        m = qy.QIRO(f"m{tag}")
        m.setOption(qy.StrOption.SOLVER_PATH, sys.argv[1])
        m.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
        m.eval(f"var x{tag} >= 0; subto cap{tag}: x{tag} <= {cap}; maximize o{tag}: 3 * x{tag};")
        m.solve()
        o = m.getObjective(f"o{tag}")
        del m
        if o.value != 3 * cap:
            wrong.append((t, i, o.value))

threads = [threading.Thread(target=work, args=(t,)) for t in range(THREADS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print("wrong", wrong)
print("dispositions kept", dispositions() == before)
"""


@pytest.mark.parametrize("threads", [2, 8])
def test_models_on_threads_get_their_own_answers_and_leave_the_signals(run_py, solver_dir, threads):
    code = f"THREADS = {threads}\nMODELS = 10\n" + THREADS
    done = run_py(code.replace("sys.argv[1]", repr(str(solver_dir))))
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["wrong []", "dispositions kept True"]


FRESH_NAMES = """
import os, uuid
import qiropy as qy

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

for i in range(1, 100001):
    tag = uuid.UUID(int=i * 0x9E3779B97F4A7C15 % (1 << 128)).hex
    m = qy.QIRO("request")
    m.eval(f"var x_{tag} >= 0 <= 5; var y_{tag} >= 2; subto c_{tag}: x_{tag} + y_{tag} >= 1; "
           f"minimize o_{tag}: x_{tag} + 2 * y_{tag};")
    o = m.getObjective(f"o_{tag}")
    del m
    # The handle outlives its model, names and all.
    assert o.name == f"o_{tag}" and f"x_{tag}" in o.expr and f"y_{tag}" in o.expr, o.expr
    if i == 1000:
        first = rss()
print(rss() - first)
"""


def test_models_with_fresh_names_give_their_memory_back(run_py):
    done = run_py(FRESH_NAMES, timeout=900)
    assert done.returncode == 0, done.stderr
    growth = int(done.stdout)
    assert growth < 1 << 20, f"resident set grew by {growth} bytes over 99,000 models"
