"""Data of the peer benchmark's models shared by the Pyomo and linopy scripts.

The models are those of PeerModels.h (our side): the constants, the names of
the parts and the random draws must stay the same on both sides. Draw k of
the random model is number k of the splitmix64 stream of seed 1, computed for
all k at once with numpy.
"""

import numpy as np

DRAWS_PER_ROW = 16
FAC_BIG_M = 2 * 1.414
LQCP_T = 1.58
LQCP_A = 0.001


def nonzeros(model, n):
    """Constraint-matrix nonzeros (the Jacobian of the model's .nl file)."""
    if model == "lqcp":
        return 6 * n * (n - 1) + (n + 1) + 7 * n
    if model == "fac":
        return 11 * (n + 1) ** 2 * n
    if model == "transport":
        return 2 * n * n
    return 3 * n


def draws(k):
    """splitmix64 numbers k (an array of uint64) of the stream of seed 1."""
    with np.errstate(over="ignore"):
        z = np.uint64(1) + (k + np.uint64(1)) * np.uint64(0x9E3779B97F4A7C15)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return z ^ (z >> np.uint64(31))


def uniform(k, lo, hi):
    """Uniform in [lo, hi) from draws k, as uniformAt of PeerModels.h."""
    return lo + (hi - lo) * (draws(k) >> np.uint64(11)).astype(np.float64) * 2.0**-53


def random_data(n):
    """The random model: upper bounds (n), columns (n x 3), coefficients
    (n x 3), right-hand sides (n) and objective coefficients (n)."""
    base = np.arange(n, dtype=np.uint64) * np.uint64(DRAWS_PER_ROW)
    ub = uniform(base, 1.0, 100.0)
    c0 = (draws(base + np.uint64(1)) % np.uint64(n)).astype(np.int64)
    a = (draws(base + np.uint64(2)) % np.uint64(n - 1)).astype(np.int64)
    b = (draws(base + np.uint64(3)) % np.uint64(n - 2)).astype(np.int64)
    b = b + (b >= a)
    cols = np.stack([c0, (c0 + 1 + a) % n, (c0 + 1 + b) % n], axis=1)
    coefs = np.stack([uniform(base + np.uint64(4 + j), -10.0, 10.0) for j in range(3)], axis=1)
    rhs = uniform(base + np.uint64(7), 1.0, 100.0)
    cost = uniform(base + np.uint64(8), -1.0, 1.0)
    return ub, cols, coefs, rhs, cost


def lqcp_constants(n):
    """dx, dt, the pde coefficient 1/(2 h^2), the targets yt(j) and the
    objective weights of y[n, j] and u[i]."""
    dx = 1.0 / n
    dt = LQCP_T / n
    c = 0.5 / (dx * dx)
    j = np.arange(n + 1)
    yt = 0.5 * (1 - (j * dx) * (j * dx))
    wy = np.where((j == 0) | (j == n), 0.25, 0.5) * dx
    i = np.arange(1, n + 1)
    wu = np.where(i < n, 0.5, 0.25) * LQCP_A * dt
    return dx, dt, c, yt, wy, wu
