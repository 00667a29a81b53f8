#!/usr/bin/env python3
"""Renders the landscape of the README screenshot as a binary PPM on stdout:
sky, sun, two mountain ridges, a lake with the ridges mirrored, a meadow, and
grain. Only the standard library; the picture is our own."""
import math
import random
import sys

W, H = 480, 320
random.seed(7)


def ridge(octaves, base, amp):
    phases = [(random.uniform(0, 6.3), 2 ** i) for i in range(octaves)]
    return [base - amp * sum(math.sin(x / W * 6.3 * f + p) / f for p, f in phases) for x in range(W)]


far = ridge(5, 150, 28)
near = ridge(6, 185, 22)
horizon = 205
trees = [(random.randrange(W), random.randrange(horizon + 40, H), random.uniform(6, 14)) for _ in range(40)]


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def land(x, y):
    if y < far[x]:
        t = y / horizon
        c = mix((70, 120, 200), (250, 200, 150), t ** 1.6)
        d = math.hypot(x - 360, y - 120)
        if d < 22:
            return (255, 246, 220)
        return mix(c, (255, 230, 170), max(0, 1 - d / 140) ** 2)
    if y < near[x]:
        shade = 0.6 + 0.4 * math.sin(x / 23.0 + y / 9.0) * 0.3
        return mix((110, 120, 150), (150, 150, 170), (y - far[x]) / 60 * shade)
    return mix((50, 80, 60), (80, 100, 60), ((y - near[x]) / 40) * (0.8 + 0.2 * math.sin(x / 7.0)))


out = bytearray()
for y in range(H):
    for x in range(W):
        if y < horizon:
            c = land(x, y)
        elif y < horizon + 45:
            # The lake mirrors what stands above it, darker and rippled.
            my = 2 * horizon - y + int(2 * math.sin(x / 5.0 + y))
            c = mix(land(x, max(0, min(horizon - 1, my))), (30, 60, 90), 0.35)
        else:
            t = (y - horizon - 45) / (H - horizon - 45)
            c = mix((90, 140, 60), (40, 80, 30), t)
            c = mix(c, (200, 190, 80), 0.15 * (1 + math.sin(x / 11.0 + y / 3.0)))
            for tx, ty, r in trees:
                if abs(x - tx) < r * (1 - (ty - y) / (3 * r)) and ty - 3 * r < y < ty:
                    c = mix((20, 50, 25), (40, 80, 35), (x - tx + r) / (2 * r))
        g = random.gauss(0, 5)
        out += bytes(max(0, min(255, int(v + g))) for v in c)
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (W, H) + bytes(out))
