"""Time from a signal to the end of zr-orden while a 4 GB open runs.

    python3 bench/cierre/tiempo_cierre.py ZR_ORDEN [VECES] [SENAL]

The file is sparse (no disk used); the signal (SENAL: TERM, INT or HUP, TERM
when not given) is sent once the open's first progress line is out, with the
input still open. (The end of input would answer the open first.)"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time


def una_vez(programa, ruta, senal):
    p = subprocess.Popen([programa], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for o in ({"soltar": [ruta]}, {"orden": "zr_abrir", "args": {"ruta": ruta}, "espera": False}):
        p.stdin.write((json.dumps(o) + "\n").encode())
    p.stdin.flush()
    p.stdout.readline()
    while "evento" not in json.loads(p.stdout.readline()):
        pass
    inicio = time.monotonic()
    p.send_signal(senal)
    codigo = p.wait()
    tardo = time.monotonic() - inicio
    p.stdin.close()
    return tardo, codigo, p.stderr.read()


def main():
    programa = sys.argv[1]
    veces = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    senal = signal.Signals["SIG" + (sys.argv[3] if len(sys.argv) > 3 else "TERM")]
    with tempfile.TemporaryDirectory() as d:
        ruta = os.path.join(d, "grande.csv")
        with open(ruta, "wb") as f:
            f.truncate(4 << 30)
        for _ in range(veces):
            t, codigo, error = una_vez(programa, ruta, senal)
            print(f"{t * 1000:.1f} ms  estado {codigo}  stderr {len(error)} bytes")


if __name__ == "__main__":
    main()
