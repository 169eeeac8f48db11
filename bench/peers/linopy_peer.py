"""linopy's side of the peer benchmark: builds one model the way linopy's users
write it (labelled arrays, whole-array expressions), writes it and exits.
linopy writes LP and MPS only.

    linopy_peer.py lqcp|fac|sparse|random|transport N lp|mps|none FILE
"""

import sys

import numpy as np
import pandas as pd
import xarray as xr

import linopy

import peer_models


def lqcp(n):
    dx, dt, c, yt, wy, wu = peer_models.lqcp_constants(n)
    m = linopy.Model()
    N = pd.RangeIndex(n + 1)
    y = m.add_variables(0, 1, coords=[N.rename("i"), N.rename("j")], name="y")
    U = pd.RangeIndex(1, n + 1, name="i")
    u = m.add_variables(-1, 1, coords=[U], name="u")

    # Row (i, j) of pde, i in 0..n-1 and j in 1..n-1, through shifted copies
    # of y: shift(i=-1) is y[i+1, .], shift(j=1) is y[., j-1].
    pde = (
        (1 / dt + 2 * c) * y.shift(i=-1)
        + (-1 / dt + 2 * c) * y
        - c * y.shift(j=1)
        - c * y.shift(j=-1)
        - c * y.shift(i=-1, j=1)
        - c * y.shift(i=-1, j=-1)
    )
    m.add_constraints(pde.sel(i=slice(0, n - 1), j=slice(1, n - 1)) == 0, name="pde")
    m.add_constraints(y.sel(i=0) == 0, name="ic")
    rows = slice(1, n)
    m.add_constraints(
        y.sel(i=rows, j=2) - 4 * y.sel(i=rows, j=1) + 3 * y.sel(i=rows, j=0) == 0, name="bc1"
    )
    m.add_constraints(
        y.sel(i=rows, j=n - 2)
        - 4 * y.sel(i=rows, j=n - 1)
        + (3 + 2 * dx) * y.sel(i=rows, j=n)
        - 2 * dx * u
        == 0,
        name="bc2",
    )
    # linopy takes no constant in an objective: (y - yt)^2 is written
    # y^2 - 2 yt y, without the constant sum of w yt^2 (objective_offset).
    yn = y.sel(i=n)
    w = xr.DataArray(wy, coords=[N.rename("j")])
    target = xr.DataArray(yt, coords=[N.rename("j")])
    m.add_objective(
        (w * yn * yn).sum() + (-2 * w * target * yn).sum() + (xr.DataArray(wu, coords=[U]) * u * u).sum()
    )
    return m


def fac(n):
    M = peer_models.FAC_BIG_M
    G = pd.RangeIndex(n + 1)
    F = pd.RangeIndex(1, n + 1, name="f")
    K = pd.Index([1, 2], name="k")
    gi, gj = G.rename("i"), G.rename("j")
    m = linopy.Model()
    y = m.add_variables(0, 1, coords=[F, K], name="y")
    s = m.add_variables(lower=0, coords=[gi, gj, F], name="s")
    z = m.add_variables(binary=True, coords=[gi, gj, F], name="z")
    r = m.add_variables(coords=[gi, gj, F, K], name="r")
    d = m.add_variables(name="d")
    m.add_objective(1 * d)
    m.add_constraints(z.sum("f") == 1, name="a")
    m.add_constraints(s - d + M * z == M, name="m")
    xi = xr.DataArray(np.arange(n + 1) / n, coords=[gi])
    xj = xr.DataArray(np.arange(n + 1) / n, coords=[gj])
    m.add_constraints(r.sel(k=1) + y.sel(k=1) == xi, name="r1")
    m.add_constraints(r.sel(k=2) + y.sel(k=2) == xj, name="r2")
    r1, r2 = r.sel(k=1), r.sel(k=2)
    m.add_constraints(r1 * r1 + r2 * r2 - s * s <= 0, name="q")
    return m


def sparse(n):
    m = linopy.Model()
    I = pd.RangeIndex(n, name="i")
    x = m.add_variables(0, 10, coords=[I], name="x")
    m.add_constraints(x + 2 * x.roll(i=-1) - 3 * x.roll(i=-2) <= 10, name="c")
    m.add_objective((xr.DataArray(np.arange(n) % 7 - 3, coords=[I]) * x).sum())
    return m


def random(n):
    ub, cols, coefs, rhs, cost = peer_models.random_data(n)
    m = linopy.Model()
    I = pd.RangeIndex(n, name="i")
    x = m.add_variables(0, xr.DataArray(ub, coords=[I]), coords=[I], name="x")
    # Row i: sum over k of coefs[i, k] x[cols[i, k]], given as linopy's
    # (coefficient, variable label) pairs of each row.
    terms = xr.Dataset(
        {
            "coeffs": (("i", "_term"), coefs),
            "vars": (("i", "_term"), x.labels.values[cols]),
        },
        coords={"i": I},
    )
    body = linopy.LinearExpression(terms, m)
    m.add_constraints(body <= xr.DataArray(rhs, coords=[I]), name="c")
    m.add_objective((xr.DataArray(cost, coords=[I]) * x).sum())
    return m


def transport(n):
    I = pd.RangeIndex(1, n + 1, name="i")
    J = pd.RangeIndex(1, n + 1, name="j")
    i = xr.DataArray(np.arange(1, n + 1), coords=[I])
    j = xr.DataArray(np.arange(1, n + 1), coords=[J])
    m = linopy.Model()
    x = m.add_variables(lower=0, coords=[I, J], name="x")
    cost = 1 + i / 7 + j / 11
    m.add_objective((cost * x).sum())
    m.add_constraints(x.sum("j") <= 1000 + i, name="supplies")
    m.add_constraints(x.sum("i") >= 500 + j, name="demands")
    return m


def main():
    model, n, fmt, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    models = {"lqcp": lqcp, "fac": fac, "sparse": sparse, "random": random, "transport": transport}
    m = models[model](n)
    if fmt != "none":
        m.to_file(path, io_api=fmt, progress=False)


if __name__ == "__main__":
    main()
