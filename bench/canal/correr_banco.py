"""Runs the channel benchmark program and prints its figures.

Run it inside Xvfb so the start-up figure does not include starting the display:
  xvfb-run -a -s "-screen 0 1600x1200x24" python3 bench/canal/correr_banco.py build/bench/canal/zurvo-banco-canal [--por-esquema] [--arranques N]

--por-esquema sets the web-process extension aside for the run, so the bridge
falls back to the ipc scheme (the channel as it was before the extension).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


def correr(programa, timeout=600):
    inicio = time.time() * 1000
    r = subprocess.run([programa], capture_output=True, text=True, timeout=timeout)
    cifras = {}
    for linea in (r.stdout + r.stderr).splitlines():
        if "BANCO " not in linea:
            continue
        partes = linea[linea.index("BANCO ") :].split()
        if partes[1] == "error":
            sys.exit("the page failed: " + linea)
        if len(partes) == 4:
            cifras[partes[1]] = (float(partes[2]), partes[3])
    primero = cifras.pop("primer_script", None)
    if primero:
        cifras["arranque_hasta_primer_script"] = (primero[0] - inicio, "ms")
    return cifras


def arranque(programa):
    """Start-up only: the time to the page's first script, then the program is stopped."""
    inicio = time.time() * 1000
    p = subprocess.Popen([programa], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        for linea in p.stderr:
            if "BANCO primer_script" in linea:
                return float(linea.split("BANCO primer_script")[1].split()[0]) - inicio
        sys.exit("the page never ran its first script")
    finally:
        p.kill()
        p.wait()


def main():
    a = argparse.ArgumentParser()
    a.add_argument("programa")
    a.add_argument("--por-esquema", action="store_true")
    a.add_argument("--arranques", type=int, default=5)
    o = a.parse_args()
    ext = os.path.join(os.path.dirname(os.path.abspath(o.programa)), "..", "..", "lib", "armadel", "libarmadel-canal.so")
    apartado = ext + ".apartado"
    if o.por_esquema:
        os.rename(ext, apartado)
    try:
        cifras = correr(o.programa)
        arranques = [cifras["arranque_hasta_primer_script"][0]]
        for _ in range(o.arranques - 1):
            arranques.append(arranque(o.programa))
    finally:
        if o.por_esquema:
            os.rename(apartado, ext)
    cifras["arranque_hasta_primer_script"] = (statistics.median(arranques), "ms (median of %d starts)" % len(arranques))
    for k, (v, u) in cifras.items():
        print(f"{k:45s} {v:10.1f} {u}")


if __name__ == "__main__":
    main()
