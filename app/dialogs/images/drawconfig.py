# Draws the settings window's pictures (run in this folder: python3 drawconfig.py).
import math
from pngdraw import png
Y = (255, 212, 45, 255); D = (60, 50, 20, 255)
def background(x, y):  # white page, a pale warm column for the navigation, a thin band at the top
    if y < 4: return Y
    if x < 133: return (255, 250, 232, 255)
    t = y / 568.0
    v = int(255 - 8 * t)
    return (v, v, max(0, v - 4), 255)
def logo(x, y):  # a fingerprint of arcs on yellow, the program's name line below
    if 118 <= y <= 124 and 30 <= x <= 95: return D
    r = math.hypot(x - 62.5, y - 58)
    if r < 44 and y < 100:
        ring = int(r) % 8
        gap = (math.atan2(y - 58, x - 62.5) + 4 * int(r // 8)) % 2.2 < 0.25
        if ring < 3 and not gap: return D
    return Y
png('otherCfgBg.fw.png', 750, 568, background)
png('logo2.png', 125, 146, logo)
