# Draws the application list dialog's pictures (run in this folder: python3 drawappsdlg.py).
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from pngdraw import png
T = (0, 0, 0, 0); W = (255, 255, 255, 255); Y = (255, 211, 45, 255)
def disc(colour, bar_vertical):
    def f(x, y):
        if (x - 7.5) ** 2 + (y - 7.5) ** 2 > 56: return T
        if 3 <= x <= 12 and 7 <= y <= 8: return W
        if bar_vertical and 3 <= y <= 12 and 7 <= x <= 8: return W
        return colour
    return f
png('minus.fw.png', 16, 16, disc((230, 80, 60, 255), False))
png('remove.fw.png', 16, 16, lambda x, y: disc((150, 150, 150, 255), False)(x, y) if not (abs(x - y) <= 1 or abs(x + y - 15) <= 1) or (x - 7.5) ** 2 + (y - 7.5) ** 2 > 20 else W)
def add_box(x, y):
    if x < 3 or y < 3 or x > 44 or y > 44: return T
    if x < 6 or y < 6 or x > 41 or y > 41: return Y
    if (22 <= x <= 25 and 12 <= y <= 35) or (22 <= y <= 25 and 12 <= x <= 35): return Y
    return W
png('add_box.png', 48, 48, add_box)
png('bg.fw.png', 8, 60, lambda x, y: (255, 246 + y * 9 // 60, 214 + y * 41 // 60, 255))
