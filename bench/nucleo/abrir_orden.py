#!/usr/bin/env python3
"""abrir_orden.py ZR_ORDEN ARCHIVO [VECES] [--muestra N] [--salida F]

Opens a file with zr_abrir through the headless driver, VECES times in one
process, and prints for each open the time from sending the call to the whole
reply line, the reply's size and the `ms` the open reported (pass 2), then
zr-orden's peak resident memory over all its opens. With
--salida, writes the last reply line with its `"ms":N` set to 0, for comparing
replies byte for byte between builds.
"""

import fcntl
import json
import os
import re
import resource
import subprocess
import sys
import time


class Lineas:
    """Lines of a pipe read in large chunks: a buffered readline copies a
    20 MB line in 8 KiB steps and takes longer than the open it times."""

    def __init__(self, fd):
        self.fd = fd
        self.resto = b""

    def leer(self):
        partes = []
        trozo = self.resto
        while True:
            i = trozo.find(b"\n")
            if i >= 0:
                partes.append(trozo[: i + 1])
                self.resto = trozo[i + 1 :]
                return b"".join(partes)
            partes.append(trozo)
            trozo = os.read(self.fd, 1 << 20)
            if not trozo:
                self.resto = b""
                return b"".join(partes)


def main():
    args = sys.argv[1:]
    salida = None
    muestra = None
    if "--salida" in args:
        i = args.index("--salida")
        salida = args[i + 1]
        del args[i : i + 2]
    if "--muestra" in args:
        i = args.index("--muestra")
        muestra = int(args[i + 1])
        del args[i : i + 2]
    zr_orden, archivo = args[0], args[1]
    veces = int(args[2]) if len(args) > 2 else 3
    p = subprocess.Popen([zr_orden], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def enviar(o):
        p.stdin.write((json.dumps(o, ensure_ascii=False) + "\n").encode())
        p.stdin.flush()

    # A 1 MiB pipe: a 20 MB reply then crosses in twenty steps, not three hundred.
    fcntl.fcntl(p.stdout.fileno(), fcntl.F_SETPIPE_SZ, 1 << 20)
    lineas = Lineas(p.stdout.fileno())
    enviar({"soltar": [archivo]})
    lineas.leer()
    llamada = {"ruta": archivo}
    if muestra is not None:
        llamada["muestraMax"] = muestra
    ultima = b""
    for _ in range(veces):
        t0 = time.monotonic()
        enviar({"orden": "zr_abrir", "args": llamada})
        while True:
            linea = lineas.leer()
            if not linea:
                sys.exit("zr-orden ended")
            if linea.startswith((b'{"ok"', b'{"error"')):
                break
        t = time.monotonic() - t0
        ms = re.search(rb'"ms":(\d+)', linea)
        print(f"open {t:.3f} s  reply {len(linea)} bytes  pass 2 {int(ms.group(1)) if ms else -1} ms", flush=True)
        ultima = linea
    p.stdin.close()
    p.wait()
    # zr-orden is this script's only child: its peak is the children's peak.
    pico = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"peak RSS {pico / 1024:.0f} MB", flush=True)
    if salida:
        with open(salida, "wb") as f:
            f.write(re.sub(rb'"ms":\d+', b'"ms":0', ultima, count=1))


main()
