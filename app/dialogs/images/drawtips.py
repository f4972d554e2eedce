# Draws the tip windows' pictures (run in this folder: python3 drawtips.py).
import math
from pngdraw import png
Y = (255, 212, 45, 255); W = (255, 255, 255, 255); D = (60, 50, 20, 255); T = (0, 0, 0, 0); G = (230, 230, 230, 255)
def bee(x, y):
    cx, cy = 18.5, 21
    if ((x - 11) / 7) ** 2 + ((y - 9) / 6) ** 2 < 1 or ((x - 26) / 7) ** 2 + ((y - 9) / 6) ** 2 < 1: return (220, 240, 255, 230)
    if ((x - cx) / 11) ** 2 + ((y - cy) / 15) ** 2 < 1: return D if (y // 5) % 2 else Y
    return T
def card(icon):
    def f(x, y):
        if x < 2 or y < 2 or x > 152 or y > 99: return Y
        return icon(x, y)
    return f
def login(x, y):  # a screen with a fingerprint
    if 38 <= x <= 118 and 18 <= y <= 70:
        r = math.hypot(x - 78, y - 44)
        return D if r < 20 and int(r) % 4 == 0 else G
    if 68 <= x <= 88 and 70 < y <= 80: return D
    return W
def opening(x, y):  # three program tiles
    for i in range(3):
        if 20 + i * 42 <= x <= 52 + i * 42 and 34 <= y <= 66: return Y if i % 2 == 0 else D
    return W
def nobg(x, y):
    if y < 250:
        r = math.hypot(x - 166, y - 135)
        if r < 80: return Y if int(r) % 10 < 5 else W
        return (255, 248, 220, 255)
    return W
def velorin(x, y):  # the product mark: a fingerprint on a white disc
    r = math.hypot(x - 23.5, y - 23.5)
    if r >= 23.5: return T
    if r >= 22: return D
    if r < 17 and y > 9 and int(r) % 4 == 1: return D
    return W
png('bee.fw.png', 37, 39, bee)
png('Velorin.png', 48, 48, velorin)
png('login.fw.png', 156, 102, card(login))
png('opening.fw.png', 155, 102, card(opening))
png('noBg.fw.png', 332, 499, nobg)
