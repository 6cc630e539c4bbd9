#!/usr/bin/env python3
"""Reference figures for the display-percentage fit, written from the
description of the fit alone: prints one C++ table row per (gamma,
brightness) pair. The rows are embedded in display_percentages_test.cpp."""
import math

R = 255.1
H = R * 0.5


def gamma_from_percent(p):
    if abs(p - 50) < 1e-10:
        return 1.0
    if p < 1e-10:
        return -1.0
    if p > 100 - 1e-10:
        return 0.0
    return math.log(0.5) / math.log((100 - p) / 100)


def curve(a, c, k):
    t = (k + 0.05) / R
    if a == 1:
        u = t
    elif a == 0:
        u = 255.05 / R
    elif a == -1:
        u = 0.05 / R
    else:
        u = t ** a
    if c == 1:
        v = u * R - 0.05
        return 0 if v <= 0 else 255 if v >= 255 else v
    if c == 0:
        return 0 if u < 0.5 else 255
    if c == -1:
        return 127.5
    w = (2 * abs(u - 0.5)) ** c * H
    return max(127.5 - w, -0.4999999999) if u < 0.5 else min(127.5 + w, 255.4999999999)


def level(x):
    return min(255, max(0, math.trunc(x)))


def fit(g, b):
    f = math.trunc(100 - (127.5 - b) * 0.39215686274509803)
    if f < 0 or f > 100:
        f = 100
    if g == 1.0:
        return f, 50
    a = gamma_from_percent(f)
    lo = 0 if g < 1.0 else 50
    target = [level((i - 127 + b) * g + 127) for i in range(256)]
    best = sum((i - target[i]) ** 2 for i in range(256))
    result = (50, 50)
    for j in range(lo, lo + 51):
        c = gamma_from_percent(j)
        err = sum((level(curve(a, c, k)) - target[k]) ** 2 for k in range(256))
        if err < best:
            best, result = err, (f, j)
    return result


if __name__ == "__main__":
    for g, b in [(0.5, 0), (0.8, 0), (1.25, 0), (2.0, 0), (3.0, 0), (0.7, 20), (1.6, -30),
                 (0.9, 127), (1.1, -127), (2.5, 60), (0.3, -60), (1.0, 64), (1.05, 0),
                 (1.002, -300), (0.98, 250)]:
        f, c = fit(g, b)
        print(f"        {{{g}, {b}, {f}, {c}}},")
