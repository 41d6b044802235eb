#!/usr/bin/env python3
"""abrir_orden.py ZR_ORDEN ARCHIVO [VECES] [--muestra N] [--salida F]

Opens a file with zr_abrir through the headless driver, VECES times in one
process, and prints for each open the time from sending the call to the whole
reply line, the reply's size and the `ms` the open reported (pass 2). With
--salida, writes the last reply line with its `"ms":N` set to 0, for comparing
replies byte for byte between builds.
"""

import json
import re
import subprocess
import sys
import time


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

    enviar({"soltar": [archivo]})
    p.stdout.readline()
    llamada = {"ruta": archivo}
    if muestra is not None:
        llamada["muestraMax"] = muestra
    ultima = b""
    for _ in range(veces):
        t0 = time.monotonic()
        enviar({"orden": "zr_abrir", "args": llamada})
        while True:
            linea = p.stdout.readline()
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
    if salida:
        with open(salida, "wb") as f:
            f.write(re.sub(rb'"ms":\d+', b'"ms":0', ultima, count=1))


main()
