"""Time from the end of input to the end of zr-orden while a 4 GB open runs.

    python3 bench/cierre/tiempo_cierre.py ZR_ORDEN [VECES]

The file is sparse (no disk used); the input ends once the open's first
progress line is out."""

import json
import os
import subprocess
import sys
import tempfile
import time


def una_vez(programa, ruta):
    p = subprocess.Popen([programa], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for o in ({"soltar": [ruta]}, {"orden": "zr_abrir", "args": {"ruta": ruta}, "espera": False}):
        p.stdin.write((json.dumps(o) + "\n").encode())
    p.stdin.flush()
    p.stdout.readline()
    while "evento" not in json.loads(p.stdout.readline()):
        pass
    inicio = time.monotonic()
    p.stdin.close()
    codigo = p.wait()
    return time.monotonic() - inicio, codigo, p.stderr.read()


def main():
    programa = sys.argv[1]
    veces = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as d:
        ruta = os.path.join(d, "grande.csv")
        with open(ruta, "wb") as f:
            f.truncate(4 << 30)
        for _ in range(veces):
            t, codigo, error = una_vez(programa, ruta)
            print(f"{t * 1000:.1f} ms  estado {codigo}  stderr {len(error)} bytes")


if __name__ == "__main__":
    main()
