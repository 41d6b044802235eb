"""The page during a long open, in the real window and through zr-orden: the figures of
tests/e2e/progreso (its program, its page, and its runs of the window under xvfb-run),
printed per open, for one or more builds of the web-process extension in turn.

  python3 bench/canal/apertura_ventana.py build/tests/e2e/progreso/zurvo-e2e-progreso \\
      build/host/zr-orden ARCHIVO.csv [--rondas N] [--extension SO]...

With --extension (given once per build), each round runs each build in turn: the
file is copied over the program's build/lib/armadel/libarmadel-canal.so for its
turn, and the build's own extension is put back at the end.
"""

import argparse
import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "progreso"))
from prueba_progreso import VECES, abrir_en_orden, abrir_en_ventana  # noqa: E402


def carga():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    a = argparse.ArgumentParser()
    a.add_argument("programa")
    a.add_argument("zr_orden")
    a.add_argument("archivo")
    a.add_argument("--rondas", type=int, default=2)
    a.add_argument("--extension", action="append", default=[])
    o = a.parse_args()
    instalada = os.path.join(os.path.dirname(os.path.abspath(o.programa)), "..", "..", "..", "lib", "armadel",
                             "libarmadel-canal.so")
    guardada = instalada + ".propia"
    extensiones = o.extension or [None]
    if o.extension:
        shutil.copy2(instalada, guardada)
    try:
        for ronda in range(1, o.rondas + 1):
            for ext in extensiones:
                if ext:
                    shutil.copy2(ext, instalada)
                antes = carga()
                orden = abrir_en_orden(o.zr_orden, o.archivo, VECES)
                ventana, reposo, estado = abrir_en_ventana(o.programa, o.archivo)
                orden += abrir_en_orden(o.zr_orden, o.archivo, VECES)
                if estado != 0 or not ventana:
                    sys.exit("the page failed")
                print(f"round {ronda}, extension {ext or 'of the build'}, load {antes} -> {carga()}")
                print(f"  idle: timer's longest gap {reposo:.0f} ms")
                for c in ventana:
                    print(f"  window: open {c['ms']:.0f} ms, longest wait for an event {c['esperaMax']:.0f} ms, "
                          f"timer held {c['retencionMax']:.0f} ms to the last event, then {c['retencionFinal']:.0f} ms")
                print("  zr-orden: opens " + ", ".join(f"{c['ms']:.0f}" for c in orden) + " ms, longest waits "
                      + ", ".join(f"{c['esperaMax']:.0f}" for c in orden) + " ms")
                mejor = min(c["ms"] for c in ventana)
                print(f"  window / zr-orden: {mejor / min(c['ms'] for c in orden):.2f} (best against best), "
                      f"{statistics.median(c['ms'] for c in ventana) / statistics.median(c['ms'] for c in orden):.2f}"
                      " (median against median)", flush=True)
    finally:
        if o.extension:
            shutil.move(guardada, instalada)


if __name__ == "__main__":
    main()
