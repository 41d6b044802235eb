"""Whole-command timings through zr-orden: project writes and reads of 24 files of 1 MiB,
and what zr_correr adds to an empty Python script beyond the interpreter's own start.

    python3 bench/proyecto/bench_proyecto.py build/host/zr-orden [repeticiones]
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "orden"))
os.environ.setdefault("ZR_ORDEN", os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "zr-orden")
from orden import Orden  # noqa: E402

REPETICIONES = int(sys.argv[2]) if len(sys.argv) > 2 else 10
MIB = 1048576


def cronometrar(o, orden, args):
    t = time.perf_counter()
    r = o.ok(orden, args)
    return time.perf_counter() - t, r


def mediana_ms(xs):
    return f"{statistics.median(xs) * 1000:.1f} ms (min {min(xs) * 1000:.1f})"


def main():
    raiz = tempfile.mkdtemp(prefix="bench-proyecto-")
    carpeta = os.path.join(raiz, "proyecto")
    tmp = os.path.join(raiz, "tmp")
    binario = os.path.join(raiz, "bin")
    for d in (carpeta, tmp, binario):
        os.mkdir(d)
    # The interpreter itself, first on PATH, so that both timings start the same program.
    python = os.path.realpath(shutil.which("python3"))
    if not os.access(python, os.X_OK) or open(python, "rb").read(2) == b"#!":
        python = sys.executable
    os.symlink(python, os.path.join(binario, "python3"))
    entorno = {"TMPDIR": tmp, "PATH": binario + ":" + os.environ["PATH"]}
    archivos = [[f"archivo {n:02}.txt", chr(ord("a") + n) * MIB] for n in range(24)]
    nombres = [a[0] for a in archivos]
    try:
        with Orden(entorno) as o:
            o.dialogo(carpeta)
            o.ok("zr_carpeta_elegir")
            escribir, leer, correr, segundos = [], [], [], []
            for _ in range(REPETICIONES):
                t, _ = cronometrar(o, "zr_proyecto_escribir", {"carpeta": carpeta, "archivos": archivos})
                escribir.append(t)
                t, r = cronometrar(o, "zr_proyecto_leer", {"carpeta": carpeta, "nombres": nombres})
                assert all(e["bytes"] == MIB for e in r["archivos"])
                leer.append(t)
                t, r = cronometrar(o, "zr_correr", {"interprete": "python", "script": "pass", "datosCsv": ""})
                assert r["codigo"] == 0
                correr.append(t)
                segundos.append(r["segundos"])
        base = []
        for _ in range(REPETICIONES):
            t = time.perf_counter()
            subprocess.run([python, "-c", "pass"], check=True)
            base.append(time.perf_counter() - t)
    finally:
        shutil.rmtree(raiz, ignore_errors=True)
    print(f"interpreter: {python}; {REPETICIONES} repetitions, median")
    print(f"zr_proyecto_escribir 24 x 1 MiB: {mediana_ms(escribir)}")
    print(f"zr_proyecto_leer     24 x 1 MiB: {mediana_ms(leer)}")
    print(f"python3 -c pass                : {mediana_ms(base)}")
    print(f"zr_correr 'pass' (round trip)  : {mediana_ms(correr)}")
    print(f"zr_correr 'pass' (segundos)    : {mediana_ms(segundos)}")
    print(f"host overhead (round trip - python3 -c pass): "
          f"{(statistics.median(correr) - statistics.median(base)) * 1000:.1f} ms")


if __name__ == "__main__":
    main()
