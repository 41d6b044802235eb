"""A program built from a front-end directory that holds only an index.html opens
its window, and the window shows the application's icon: the window system's icon
property holds a 32 × 32 image with the pixels of the application's icon.

    prueba_icono.py PROGRAMA ICONO_RGBA
"""

import os
import subprocess
import sys
import time


def en_pantalla(programa, rgba):
    with open(rgba, "rb") as f:
        px = f.read()
    # _NET_WM_ICON holds width, height, then one ARGB cardinal per pixel.
    esperado = [32, 32] + [(px[i + 3] << 24) | (px[i] << 16) | (px[i + 1] << 8) | px[i + 2]
                           for i in range(0, len(px), 4)]
    p = subprocess.Popen([programa], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        fin = time.monotonic() + 30
        visto = None
        while time.monotonic() < fin and p.poll() is None:
            r = subprocess.run(["xprop", "-name", "Zurvo", "-notype", "32c", "_NET_WM_ICON"],
                               capture_output=True, text=True)
            if r.returncode == 0 and "=" in r.stdout:
                texto = r.stdout.split("=", 1)[1]
                try:
                    visto = [int(x) for x in texto.replace(",", " ").split()]
                    break
                except ValueError:
                    pass  # "not found": the window has no icon (yet)
            time.sleep(0.1)
        if p.poll() is not None:
            print(f"the program ended with status {p.returncode}", file=sys.stderr)
            return 1
        if visto is None:
            print("the window never showed an icon", file=sys.stderr)
            return 1
        # Several sizes may follow one another; the 32 × 32 one is the application's.
        i = 0
        while i + 2 <= len(visto):
            ancho, alto = visto[i], visto[i + 1]
            if visto[i:i + 2 + ancho * alto] == esperado:
                return 0
            i += 2 + ancho * alto
        print(f"no image of the icon property is the application's icon: {visto[:12]}…", file=sys.stderr)
        return 1
    finally:
        p.terminate()
        p.wait(timeout=10)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--en-pantalla":
        return en_pantalla(sys.argv[2], sys.argv[3])
    programa, rgba = sys.argv[1], sys.argv[2]
    r = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", sys.executable, os.path.abspath(__file__),
                        "--en-pantalla", programa, rgba], timeout=90)
    return r.returncode


if __name__ == "__main__":
    sys.exit(main())
