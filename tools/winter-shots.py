#!/usr/bin/env python3
"""Winter screenshots through the real program, by play alone: a replay grows a tree, taps the
season button, makes two snowballs from the snow a tapped cluster lets fall, stacks them into a
snowman and swipes the view to the cave, whose monster the change to winter brought out.
Pictures by day (frame 5000, the second day) and at night (frame 3000, eyes shining), at each size.

    tools/winter-shots.py build/woodland OUTDIR
"""
import os
import subprocess
import sys
import tempfile


def replay(width, height):
    half = 10 * width / height  # half the view's width in world units at the starting view

    def at(x, y):
        return f"{x / (2 * half) + 0.5:.6f} {(y + 10) / 20:.6f}"

    out = []

    def ev(frame, kind, x, y):
        out.append(f"{frame} {kind} {at(x, y)}")

    button = at(1.5, 8.2)  # the season button stands with the view
    ev(10, "down", 3, -8)
    frame, y = 11, -7.5
    while y <= 3:
        ev(frame, "move", 3, y)
        frame, y = frame + 1, y + 0.5
    ev(frame + 1, "up", 3, 3)
    out += [f"100 down {button}", f"102 up {button}"]
    ev(330, "down", 3.15, 2.3); ev(332, "up", 3.15, 2.3)      # the cluster lets its snow fall
    ev(500, "down", 3.6, -6.9); ev(502, "up", 3.6, -6.9)      # the pile, beside the trunk
    ev(530, "down", 3.015, -6.6); ev(531, "move", 2, -9); ev(532, "move", 0, -9); ev(620, "up", 0, -9)
    ev(640, "down", 3.15, 2.3); ev(642, "up", 3.15, 2.3)      # the cluster is back: more snow
    ev(800, "down", 3.6, -6.9); ev(802, "up", 3.6, -6.9)
    # The second ball lifted high, held until the first has rolled to rest, then let go above it.
    ev(830, "down", 3.015, -6.6); ev(831, "move", 3, -3); ev(1150, "move", -0.774, -3); ev(1230, "up", -0.774, -3)
    out.append("1300 down 0.97 0.5")
    for i in range(1, 31):
        out.append(f"{1300 + i} move {0.97 - i * 0.03:.3f} 0.5")
    out.append("1331 up 0.07 0.5")
    return "\n".join(out) + "\n"


def main():
    binary, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        store = os.path.join(tmp, "s.json")
        with open(store, "w") as f:
            f.write('{"TUTORIAL": 3, "REVIEW": 1}')
        for width, height in ((1280, 720), (844, 390)):
            path = os.path.join(tmp, f"r{width}.txt")
            with open(path, "w") as f:
                f.write(replay(width, height))
            for name, frames in (("day", 5000), ("night", 3000)):
                shot = os.path.join(outdir, f"winter-{name}-{width}x{height}.png")
                subprocess.run([binary, "--headless", "--frames", str(frames), "--size", f"{width}x{height}",
                                "--store", store, "--replay", path, "--screenshot", shot], check=True)
                print(shot)


if __name__ == "__main__":
    main()
