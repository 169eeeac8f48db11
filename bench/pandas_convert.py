"""Tables made from pandas data frames: qiropy.DataFrame(frame) and
QIRO.setData(frame), timed separately on a frame of n rows x 4 columns (a
str and an int index level, two float columns).

    .venv/bin/python bench/pandas_convert.py PACKAGE_PARENT ROWS

PACKAGE_PARENT is the directory that holds the qiropy package (for example
build/release/python). One size per process, so that the peak resident set
of each step is its own: the figure is the growth of the peak over what the
process held before the step, divided by the frame's cells.
"""

import gc
import resource
import sys
import time


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def step(name, rows, cells, run):
    gc.collect()
    before = peak_bytes()
    start = time.perf_counter()
    kept = run()
    seconds = time.perf_counter() - start
    peak = peak_bytes()
    print(f"pandas_convert {name} rows={rows}: {seconds:.3f} s, "
          f"{seconds / rows * 1e6:.2f} us/row, peak RSS {peak / 2**20:.1f} MiB, "
          f"{(peak - before) / cells:.1f} bytes/cell")
    return kept


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pandas_convert.py PACKAGE_PARENT ROWS")
    sys.path.insert(0, sys.argv[1])
    rows = int(sys.argv[2])

    import numpy as np
    import pandas as pd
    import qiropy as qy

    rng = np.random.default_rng(1)
    keys = np.array([f"k{i}" for i in range(rows)], dtype=object)
    index = pd.MultiIndex.from_arrays([keys, np.arange(rows, dtype=np.int64) % 1000],
                                      names=["name", "group"])
    frame = pd.DataFrame({"a": rng.random(rows), "b": rng.random(rows)}, index=index)
    cells = rows * 4

    table = step("DataFrame(df)", rows, cells, lambda: qy.DataFrame(frame))
    assert table.shape == (4, rows)
    del table
    model = qy.QIRO()
    step("setData(df)", rows, cells, lambda: model.setData(frame))


if __name__ == "__main__":
    main()
