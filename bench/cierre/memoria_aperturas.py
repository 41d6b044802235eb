"""Resident size of zr-orden over repeated opens of one file in one run.

    python3 bench/cierre/memoria_aperturas.py ZR_ORDEN ARCHIVO [VECES]

Prints the resident size (MB) after each reply, and how far the last is from
the one after the first open."""

import json
import subprocess
import sys


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for linea in f:
            if linea.startswith("VmRSS:"):
                return int(linea.split()[1]) / 1024
    return 0.0


def main():
    programa, archivo = sys.argv[1], sys.argv[2]
    veces = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    p = subprocess.Popen([programa], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def enviar(o):
        p.stdin.write((json.dumps(o) + "\n").encode())
        p.stdin.flush()

    def respuesta():
        while True:
            r = json.loads(p.stdout.readline())
            if "evento" not in r:
                return r

    enviar({"soltar": [archivo]})
    p.stdout.readline()
    print(f"al empezar: {rss_mb(p.pid):.1f} MB")
    cifras = []
    for i in range(veces):
        enviar({"orden": "zr_abrir", "args": {"ruta": archivo}})
        r = respuesta()
        if "ok" not in r:
            sys.exit(f"zr_abrir falló: {r}")
        cifras.append(rss_mb(p.pid))
        print(f"apertura {i + 1}: {cifras[-1]:.1f} MB")
    p.stdin.close()
    p.wait()
    print(f"tras {veces}: {cifras[-1] - cifras[0]:+.1f} MB respecto de la primera")


if __name__ == "__main__":
    main()
