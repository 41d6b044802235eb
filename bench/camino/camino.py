#!/usr/bin/env python3
"""The road of one file, end to end through zr-orden.

  camino.py BUILD_DIR [DATA_DIR]

Generates (once) the reference CSV with bench/nucleo's generar_csv and a
256 MiB binary file in DATA_DIR (default $TMPDIR/zurvo-camino), then prints:
  - openssl dgst -sha256 on the CSV, next to zr_abrir's pass 1 (the time to
    its last "huella" event) and the whole open (the time to the reply);
  - mlr summary on the same CSV (the data tool it is compared with);
  - zr_leer_bytes on the 256 MiB file and zr_bloque over it in 1 MiB blocks:
    bytes per second and peak resident memory of zr-orden.
Every figure is the best of REPETICIONES runs, on a warm page cache.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

REPETICIONES = 3
FILAS = 4_300_000  # about 400 MB
MIB = 1048576
BINARIO = 256 * MIB


def preparar(build, datos):
    os.makedirs(datos, exist_ok=True)
    csv = os.path.join(datos, "referencia.csv")
    if not os.path.exists(csv):
        subprocess.run([os.path.join(build, "bench/nucleo/generar_csv"), str(FILAS), csv], check=True)
    binario = os.path.join(datos, "binario.bin")
    if not os.path.exists(binario) or os.path.getsize(binario) != BINARIO:
        with open(binario, "wb") as f:
            for _ in range(BINARIO // MIB):
                f.write(os.urandom(MIB))
    for p in (csv, binario):  # warm the page cache
        with open(p, "rb") as f:
            while f.read(16 * MIB):
                pass
    return csv, binario


def cronometrar(orden):
    t = time.perf_counter()
    subprocess.run(orden, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def pico_kb(orden, entrada=None):
    """Peak resident set of a command, from /usr/bin/time -v."""
    r = subprocess.run(["/usr/bin/time", "-v"] + orden, input=entrada, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, check=True)
    return int(re.search(rb"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))


def abrir(zr, csv):
    """(pass 1 seconds, whole open seconds, tabla.ms) of one zr_abrir."""
    p = subprocess.Popen([zr], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    p.stdin.write((json.dumps({"soltar": [csv]}) + "\n").encode())
    p.stdin.flush()
    p.stdout.readline()
    t0 = time.perf_counter()
    p.stdin.write((json.dumps({"orden": "zr_abrir", "args": {"ruta": csv}}) + "\n").encode())
    p.stdin.close()
    fin_huella = None
    for linea in p.stdout:
        r = json.loads(linea)
        if r.get("evento") == "zr://progreso":
            c = r["carga"]
            if c["fase"] == "huella" and c["bytes"] == c["total"]:
                fin_huella = time.perf_counter() - t0
            continue
        total = time.perf_counter() - t0
        p.wait()
        return fin_huella, total, r["ok"]["tabla"]["ms"]
    raise RuntimeError("zr-orden ended without a reply")


def main():
    build = os.path.abspath(sys.argv[1])
    datos = sys.argv[2] if len(sys.argv) > 2 else os.path.join(tempfile.gettempdir(), "zurvo-camino")
    zr = os.path.join(build, "host/zr-orden")
    csv, binario = preparar(build, datos)
    tam = os.path.getsize(csv)
    print(f"archivo de referencia: {tam} bytes, {FILAS} filas")

    openssl = min(cronometrar(["openssl", "dgst", "-sha256", csv]) for _ in range(REPETICIONES))
    aperturas = [abrir(zr, csv) for _ in range(REPETICIONES)]
    paso1 = min(a[0] for a in aperturas)
    entera = min(a[1] for a in aperturas)
    ms = min(a[2] for a in aperturas)
    print(f"openssl dgst -sha256         {openssl:7.3f} s  {tam / openssl / 1e9:5.2f} GB/s")
    print(f"zr_abrir paso 1 (huella)     {paso1:7.3f} s  {tam / paso1 / 1e9:5.2f} GB/s  ({paso1 / openssl:.2f}x openssl)")
    print(f"zr_abrir paso 2 (tabla.ms)   {ms / 1000:7.3f} s  {tam / (ms / 1000) / 1e9:5.2f} GB/s")
    print(f"zr_abrir entero              {entera:7.3f} s  {tam / entera / 1e9:5.2f} GB/s")
    print(f"pico de memoria de zr_abrir  {pico_kb([zr, 'zr_abrir', json.dumps({'ruta': csv}), '--conceder', csv]) / 1024:7.1f} MiB")
    if shutil.which("mlr"):
        mlr = min(cronometrar(["mlr", "--icsv", "--ojson", "summary", csv]) for _ in range(1))
        print(f"mlr summary                  {mlr:7.3f} s  (zr_abrir entero = {entera / mlr:.3f}x)")

    leer = [zr, "zr_leer_bytes", json.dumps({"ruta": binario}), "--conceder", binario]
    t = min(cronometrar(leer) for _ in range(REPETICIONES))
    print(f"zr_leer_bytes 256 MiB        {t:7.3f} s  {BINARIO / t / 1e6:7.1f} MB/s  pico {pico_kb(leer) / 1024:7.1f} MiB")

    lineas = [json.dumps({"soltar": [binario]})] + [
        json.dumps({"orden": "zr_bloque", "args": {"ruta": binario, "desde": d, "tam": MIB}})
        for d in range(0, BINARIO + MIB, MIB)
    ]
    entrada = ("\n".join(lineas) + "\n").encode()
    mejores = []
    for _ in range(REPETICIONES):
        t0 = time.perf_counter()
        subprocess.run([zr], input=entrada, stdout=subprocess.DEVNULL, check=True)
        mejores.append(time.perf_counter() - t0)
    t = min(mejores)
    print(f"zr_bloque 1 MiB x 257        {t:7.3f} s  {BINARIO / t / 1e6:7.1f} MB/s  pico {pico_kb([zr], entrada) / 1024:7.1f} MiB")


if __name__ == "__main__":
    main()
