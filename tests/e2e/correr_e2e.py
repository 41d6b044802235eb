"""Runs a program built with a test front end under Xvfb and reads its page's results.

The page prints "E2E ok NAME" / "E2E fallo NAME: DETAIL" lines and a closing
"E2E fin N passed, M failed", then exits the program through the bridge.
"""

import re
import subprocess
import sys


def ejecutar(programa, env=None, timeout=90):
    """Runs the program; (0 when its page reported its end and no failure, the
    page's lines from "E2E " on)."""
    try:
        r = subprocess.run(
            ["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", programa],
            capture_output=True, text=True, timeout=timeout, env=env,
        )
        # WebKit writes the page's console to the program's standard error.
        salida = r.stdout + r.stderr
    except subprocess.TimeoutExpired as e:
        for flujo in (e.stdout, e.stderr):
            print(flujo.decode(errors="replace") if isinstance(flujo, bytes) else (flujo or ""))
        print("the page did not finish in time", file=sys.stderr)
        return 1, []
    lineas = [l[l.index("E2E "):] for l in salida.splitlines() if "E2E " in l]
    for l in lineas:
        print(l)
    fin = [l for l in lineas if re.search(r"E2E fin \d+ passed, \d+ failed", l)]
    fallos = [l for l in lineas if l.startswith("E2E fallo")]
    if not fin:
        print(salida[-4000:], file=sys.stderr)
        print("the page never reported its end", file=sys.stderr)
        return 1, lineas
    return (1 if fallos or r.returncode != 0 else 0), lineas


def correr(programa, env=None):
    """Runs the program; 0 when its page reported its end and no failure."""
    return ejecutar(programa, env)[0]


if __name__ == "__main__":
    sys.exit(correr(sys.argv[1]))
