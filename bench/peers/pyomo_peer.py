"""Pyomo's side of the peer benchmark: builds one model the way Pyomo's users
write it (indexed components and rules), writes it and exits.

    pyomo_peer.py lqcp|fac|sparse|random|transport N nl|lp|mps|none FILE
"""

import sys

import pyomo.environ as pe

import peer_models


def lqcp(n):
    dx, dt, c, yt, wy, wu = peer_models.lqcp_constants(n)
    yt, wy, wu = yt.tolist(), wy.tolist(), wu.tolist()
    m = pe.ConcreteModel()
    N = range(n + 1)
    m.y = pe.Var(N, N, bounds=(0, 1))
    m.u = pe.Var(range(1, n + 1), bounds=(-1, 1))
    y, u = m.y, m.u
    m.cost = pe.Objective(
        expr=sum(wy[j] * (y[n, j] - yt[j]) ** 2 for j in N)
        + sum(wu[i - 1] * u[i] ** 2 for i in range(1, n + 1))
    )

    def pde(m, i, j):
        return (
            (1 / dt + 2 * c) * y[i + 1, j]
            + (-1 / dt + 2 * c) * y[i, j]
            - c * y[i, j - 1]
            - c * y[i, j + 1]
            - c * y[i + 1, j - 1]
            - c * y[i + 1, j + 1]
            == 0
        )

    m.pde = pe.Constraint(range(n), range(1, n), rule=pde)
    m.ic = pe.Constraint(N, rule=lambda m, j: y[0, j] == 0)
    m.bc1 = pe.Constraint(
        range(1, n + 1), rule=lambda m, i: y[i, 2] - 4 * y[i, 1] + 3 * y[i, 0] == 0
    )
    m.bc2 = pe.Constraint(
        range(1, n + 1),
        rule=lambda m, i: y[i, n - 2] - 4 * y[i, n - 1] + (3 + 2 * dx) * y[i, n] - 2 * dx * u[i]
        == 0,
    )
    return m


def fac(n):
    M = peer_models.FAC_BIG_M
    G, F, K = range(n + 1), range(1, n + 1), (1, 2)
    m = pe.ConcreteModel()
    m.y = pe.Var(F, K, bounds=(0, 1))
    m.s = pe.Var(G, G, F, bounds=(0, None))
    m.z = pe.Var(G, G, F, within=pe.Binary)
    m.r = pe.Var(G, G, F, K)
    m.d = pe.Var()
    m.cost = pe.Objective(expr=m.d)
    m.a = pe.Constraint(G, G, rule=lambda m, i, j: sum(m.z[i, j, f] for f in F) == 1)
    m.m = pe.Constraint(
        G, G, F, rule=lambda m, i, j, f: m.s[i, j, f] - m.d + M * m.z[i, j, f] == M
    )
    m.r1 = pe.Constraint(
        G, G, F, rule=lambda m, i, j, f: m.r[i, j, f, 1] + m.y[f, 1] == i / n
    )
    m.r2 = pe.Constraint(
        G, G, F, rule=lambda m, i, j, f: m.r[i, j, f, 2] + m.y[f, 2] == j / n
    )
    m.q = pe.Constraint(
        G,
        G,
        F,
        rule=lambda m, i, j, f: m.r[i, j, f, 1] ** 2 + m.r[i, j, f, 2] ** 2 - m.s[i, j, f] ** 2
        <= 0,
    )
    return m


def sparse(n):
    m = pe.ConcreteModel()
    m.x = pe.Var(range(n), bounds=(0, 10))
    x = m.x
    m.c = pe.Constraint(
        range(n), rule=lambda m, i: x[i] + 2 * x[(i + 1) % n] - 3 * x[(i + 2) % n] <= 10
    )
    m.cost = pe.Objective(expr=sum(((i % 7) - 3) * x[i] for i in range(n)))
    return m


def random(n):
    ub, cols, coefs, rhs, cost = (a.tolist() for a in peer_models.random_data(n))
    m = pe.ConcreteModel()
    m.x = pe.Var(range(n), bounds=lambda m, i: (0, ub[i]))
    x = m.x

    def row(m, i):
        (a, b, c), (ka, kb, kc) = cols[i], coefs[i]
        return ka * x[a] + kb * x[b] + kc * x[c] <= rhs[i]

    m.c = pe.Constraint(range(n), rule=row)
    m.cost = pe.Objective(expr=sum(cost[i] * x[i] for i in range(n)))
    return m


def transport(n):
    I = range(1, n + 1)
    m = pe.ConcreteModel()
    m.supply = pe.Param(I, initialize=lambda m, i: 1000 + i)
    m.demand = pe.Param(I, initialize=lambda m, j: 500 + j)
    m.cost = pe.Param(I, I, initialize=lambda m, i, j: 1 + i / 7 + j / 11)
    m.x = pe.Var(I, I, bounds=(0, None))
    x = m.x
    m.total = pe.Objective(expr=sum(m.cost[i, j] * x[i, j] for i in I for j in I))
    m.supplies = pe.Constraint(I, rule=lambda m, i: sum(x[i, j] for j in I) <= m.supply[i])
    m.demands = pe.Constraint(I, rule=lambda m, j: sum(x[i, j] for i in I) >= m.demand[j])
    return m


def main():
    model, n, fmt, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    models = {"lqcp": lqcp, "fac": fac, "sparse": sparse, "random": random, "transport": transport}
    m = models[model](n)
    if fmt != "none":
        m.write(path, format=fmt)


if __name__ == "__main__":
    main()
