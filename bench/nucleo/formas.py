#!/usr/bin/env python3
"""formas.py [--veces N] [--formas A,B,...] [--dir D] [--sin-duckdb] [--carga-max L] BUILD...

The open of each file shape (generador.hpp) on each build against DuckDB's
SUMMARIZE on 8 threads, in one run: for every round and every shape, DuckDB,
then each build in turn (their order rotating from round to round), so the
tools see the same load. Per build and shape:
- the whole default open through zr-orden, its reply written to a file (the
  process's run: start, drop, fingerprint, pass 2, reply), the `ms` of its
  pass 2 and zr-orden's peak resident memory;
- pass 2 alone in the core (perfilar_archivo: the open's own pass 2 over
  read(2)) with its speed and peak resident memory.
Then the medians, the open's ratio to DuckDB and the load average of each
measure. BUILD is a build folder (host/zr-orden, bench/nucleo/...). The files
are written once into D (default /tmp) by the first build's generar_csv.
With --carga-max, each measure waits (up to three minutes) for the one-minute
load average to fall below L, since the machine is shared.
"""

import json
import os
import re
import statistics
import subprocess
import sys
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
PEERS = os.environ.get("ZURVO_PEERS", "/work/shared/peers")

# name, rows, generator shape
FORMAS = {
    "referencia": (5000000, "referencia"),
    "estrecha": (40000000, "estrecha"),
    "ancha": (100000, "ancha"),
    "comillas": (10000, "comillas"),
}


CARGA_MAX = None


def carga():
    if CARGA_MAX is not None:
        hasta = time.monotonic() + 180
        while os.getloadavg()[0] >= CARGA_MAX and time.monotonic() < hasta:
            time.sleep(5)
    return os.getloadavg()[0]


def correr(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed:\n{r.stdout}\n{r.stderr}")
    return r.stdout + r.stderr


def duckdb(archivo):
    r = subprocess.run(["node", os.path.join(PEERS, "duckdb-summarize.mjs"), archivo, "8"], capture_output=True,
                       text=True)
    m = re.search(r"ms=(\d+)", r.stdout)
    # DuckDB refuses some files its sniffer misreads (long quoted fields with line breaks): no figure then.
    return int(m.group(1)) / 1000 if r.returncode == 0 and m else None


def abrir(build, archivo):
    """zr-orden running one open with its reply written to a file: the whole
    run (start, drop, fingerprint, pass 2, reply), pass 2's `ms`, the reply's
    size and the process's peak resident memory."""
    entrada = os.path.join(os.path.dirname(archivo), "formas_abrir.jsonl")
    salida = os.path.join(os.path.dirname(archivo), "formas_respuesta.jsonl")
    with open(entrada, "w") as f:
        f.write(json.dumps({"soltar": [archivo]}) + "\n")
        f.write(json.dumps({"orden": "zr_abrir", "args": {"ruta": archivo}}) + "\n")
    with open(entrada) as e, open(salida, "wb") as o:
        r = subprocess.run(["/usr/bin/time", "-f", "tiempo %e pico %M", os.path.join(build, "host", "zr-orden")],
                           stdin=e, stdout=o, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        sys.exit(f"zr-orden failed: {r.stderr}")
    t = float(re.search(r"tiempo ([\d.]+)", r.stderr).group(1))
    pico = int(re.search(r"pico (\d+)", r.stderr).group(1)) // 1024
    tam = os.path.getsize(salida)
    with open(salida, "rb") as f:
        f.seek(max(0, tam - (4 << 20)))
        cola = f.read()
    ms = re.findall(rb'"ms":(\d+)', cola)
    os.remove(salida)
    return t, tam, int(ms[-1]) / 1000 if ms else -1, pico


def pasada2(build, archivo):
    s = correr(["/usr/bin/time", "-f", "pico %M", os.path.join(build, "bench", "nucleo", "perfilar_archivo"),
                archivo])
    lectura = float(re.search(r"lectura ([\d.]+) s", s).group(1))
    pico = int(re.search(r"pico (\d+)", s).group(1)) // 1024
    return lectura, pico


def mediana(xs):
    return statistics.median(xs) if xs else float("nan")


def main():
    args = sys.argv[1:]
    veces, formas, carpeta, con_duckdb = 3, list(FORMAS), "/tmp", True
    builds = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--veces":
            veces = int(args[i + 1]); i += 2
        elif a == "--formas":
            formas = args[i + 1].split(","); i += 2
        elif a == "--dir":
            carpeta = args[i + 1]; i += 2
        elif a == "--sin-duckdb":
            con_duckdb = False; i += 1
        elif a == "--carga-max":
            global CARGA_MAX
            CARGA_MAX = float(args[i + 1]); i += 2
        else:
            builds.append(a); i += 1
    if not builds:
        sys.exit(__doc__)
    if con_duckdb:
        correr([os.path.join(PEERS, "install-duckdb.sh")])

    archivos = {}
    for f in formas:
        filas, forma = FORMAS[f]
        ruta = os.path.join(carpeta, f"nucleo_{f}.csv")
        if not os.path.exists(ruta):
            correr([os.path.join(builds[0], "bench", "nucleo", "generar_csv"), str(filas), ruta, "42", "--forma", forma])
        archivos[f] = ruta

    datos = {}  # (shape, tool) -> list of measures
    def anotar(clave, valor):
        datos.setdefault(clave, []).append(valor)

    for ronda in range(veces):
        for f in formas:
            ruta = archivos[f]
            with open(ruta, "rb") as fh:  # warm the page cache: CPU figures, not disk figures
                while fh.read(1 << 24):
                    pass
            if con_duckdb:
                c = carga()
                d = duckdb(ruta)
                if d is not None:
                    anotar((f, "duckdb"), (d, c))
            orden = builds[ronda % len(builds):] + builds[:ronda % len(builds)]
            for b in orden:
                c = carga()
                t, respuesta, ms, pico = abrir(b, ruta)
                anotar((f, b, "abrir"), (t, ms, respuesta, pico, c))
                c = carga()
                lectura, pico2 = pasada2(b, ruta)
                anotar((f, b, "pasada2"), (lectura, pico2, c))
            print(f"round {ronda + 1}/{veces} {f} done, load {carga():.1f}", file=sys.stderr, flush=True)

    print("medians (and the fastest run) of each measure")
    print(f"{'shape':<11} {'build':<28} {'open s':>13} {'duckdb s':>13} {'ratio':>6} {'pass2 s':>13} {'GB/s':>6} "
          f"{'core pass2':>13} {'GB/s':>6} {'reply MB':>8} {'file MB':>7} {'peak MB':>7} {'core peak':>9} {'load':>9}")
    for f in formas:
        tam = os.path.getsize(archivos[f])
        d = mediana([x[0] for x in datos.get((f, "duckdb"), [])])
        dmin = min([x[0] for x in datos.get((f, "duckdb"), [])], default=float("nan"))
        for b in builds:
            ab = datos[(f, b, "abrir")]
            p2 = datos[(f, b, "pasada2")]
            t = mediana([x[0] for x in ab])
            ms = mediana([x[1] for x in ab])
            lectura = mediana([x[0] for x in p2])
            tmin = min(x[0] for x in ab)
            msmin = min(x[1] for x in ab)
            lmin = min(x[0] for x in p2)
            cargas = [x[-1] for x in ab + p2] + [x[1] for x in datos.get((f, "duckdb"), [])]
            print(f"{f:<11} {b[-28:]:<28} {t:6.3f} ({tmin:5.3f}) {d:6.3f} ({dmin:5.3f}) "
                  f"{t / d if d == d else float('nan'):6.2f} {ms:6.3f} ({msmin:5.3f}) {tam / ms / 1e9 if ms else 0:6.2f} "
                  f"{lectura:6.3f} ({lmin:5.3f}) {tam / lectura / 1e9 if lectura else 0:6.2f} "
                  f"{mediana([x[2] for x in ab]) / 1e6:8.0f} {tam / 1e6:7.0f} {max(x[3] for x in ab):7d} "
                  f"{max(x[1] for x in p2):9d} {min(cargas):4.1f}-{max(cargas):<4.1f}")


main()
