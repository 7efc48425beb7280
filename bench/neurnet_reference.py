# The peer of neurnet_bench: the batch objective and gradient of the same
# 64-73-10 logistic network (bias units included: 65-74-10) under the
# cross-entropy error, over 2000 rows, in numpy. Prints the best time of
# one evaluation in milliseconds. Run with one thread
# (OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1).
import sys
import time

import numpy as np

rows, features, hidden, classes = 2000, 64, 73, 10
rng = np.random.default_rng(1)
x = np.hstack([rng.uniform(-2, 2, (rows, features)), np.full((rows, 1), 0.5)])
labels = np.arange(rows) % classes
t = np.zeros((rows, classes))
t[np.arange(rows), labels] = 1.0
w1 = rng.uniform(-0.5, 0.5, (features + 1, hidden))
w2 = rng.uniform(-0.5, 0.5, (hidden + 1, classes))


def objective(w1, w2):
    h = 1.0 / (1.0 + np.exp(-(x @ w1)))
    hb = np.hstack([h, np.full((rows, 1), 0.5)])
    y = 1.0 / (1.0 + np.exp(-(hb @ w2)))
    error = -np.sum(np.log(np.where(t == 1.0, y, 1.0 - y)))
    d2 = t - y
    g2 = -(hb.T @ d2)
    d1 = (d2 @ w2[:hidden].T) * h * (1.0 - h)
    g1 = -(x.T @ d1)
    return error, g1, g2


best = float("inf")
repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 50
for _ in range(repeats):
    start = time.perf_counter()
    objective(w1, w2)
    best = min(best, time.perf_counter() - start)
print("%.4f" % (1e3 * best))
