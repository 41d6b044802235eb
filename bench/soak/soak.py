#!/usr/bin/env python3
"""Soak run: 10,000 mixed commands through one zr-orden process, with its memory
(VmRSS) and open file descriptors sampled after a warm-up and at the end.
Fails when the descriptors grow at all or the memory grows beyond the margin.

    bench/soak/soak.py [--zr-orden build/host/zr-orden] [--ordenes 10000]

The mix takes every command of this list that the program has (a command the
table does not know is left out and reported): opens, blocks, fingerprints,
whole reads, grants by drop, project reads and writes, tiny script runs, the
sign-in return over a real loopback connection, themes and the host record.
"""

import argparse
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "orden"))
from orden import Orden  # noqa: E402

CALENTAMIENTO = 500
MARGEN_RSS_KB = 2048


def muestra(pid):
    rss = 0
    with open(f"/proc/{pid}/status") as f:
        for linea in f:
            if linea.startswith("VmRSS:"):
                rss = int(linea.split()[1])
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


def vuelta_de_acceso(o):
    puerto = o.ok("zr_acceso_escuchar")["puerto"]
    o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
    with socket.create_connection(("127.0.0.1", puerto), timeout=10) as s:
        s.sendall(b"GET /acceso?estado=abc&codigo=123 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        while s.recv(4096):
            pass
    while True:
        r = o.siguiente()
        if "evento" in r:
            continue
        assert r.get("ok") == "estado=abc&codigo=123", r
        return


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zr-orden", default=os.environ.get("ZR_ORDEN", "build/host/zr-orden"))
    ap.add_argument("--ordenes", type=int, default=10000)
    a = ap.parse_args()
    os.environ["ZR_ORDEN"] = os.path.abspath(a.zr_orden)
    import orden

    orden.ZR_ORDEN = os.environ["ZR_ORDEN"]

    with tempfile.TemporaryDirectory() as d, Orden() as o:
        csv = os.path.join(d, "datos.csv")
        with open(csv, "w") as f:
            f.write("a,b,c\n" + "".join(f"{i},{i * 0.5},x{i % 7}\n" for i in range(300)))
        proyecto = os.path.join(d, "proyecto")
        os.mkdir(proyecto)
        o.soltar([csv, proyecto])

        candidatas = [
            ("zr_info", lambda i: o.ok("zr_info")),
            ("zr_tema", lambda i: o.ok("zr_tema", {"tema": ["claro", "oscuro", "auto"][i % 3]})),
            # A new path first: when it empties the full set, the two in use are granted again after it.
            ("soltar", lambda i: o.soltar([os.path.join(d, f"otro-{i % 600}.csv"), csv, proyecto])),
            ("zr_abrir", lambda i: o.ok("zr_abrir", {"ruta": csv, "muestraMax": 50})),
            ("zr_bloque", lambda i: o.ok("zr_bloque", {"ruta": csv, "desde": i % 1000, "tam": 4096})),
            ("zr_huella", lambda i: o.ok("zr_huella", {"ruta": csv})),
            ("zr_leer_bytes", lambda i: o.ok("zr_leer_bytes", {"ruta": csv})),
            ("zr_proyecto_escribir", lambda i: o.ok("zr_proyecto_escribir", {
                "carpeta": proyecto, "archivos": [{"nombre": "plan.zurvo", "contenido": f"v{i}"}]})),
            ("zr_proyecto_leer", lambda i: o.ok("zr_proyecto_leer", {"carpeta": proyecto, "nombres": ["plan.zurvo"]})),
            ("zr_correr", lambda i: o.ok("zr_correr", {"interprete": "python", "script": "print(1)", "datosCsv": "a\n1\n"})),
            ("zr_acceso_escuchar", lambda i: vuelta_de_acceso(o)),
        ]
        mezcla, ausentes = [], []
        for nombre, f in candidatas:
            if nombre != "soltar" and o.llamar(nombre, {})[1].get("error") == f"Command {nombre} not found":
                ausentes.append(nombre)
            else:
                mezcla.append((nombre, f))
        print("mezcla:", ", ".join(n for n, _ in mezcla))
        print("sin esas órdenes en este programa:", ", ".join(ausentes) or "ninguna")

        pid = o.proceso.pid
        cuentas = {n: 0 for n, _ in mezcla}
        antes = None
        t0 = time.monotonic()
        for i in range(a.ordenes):
            if i == CALENTAMIENTO:
                antes = muestra(pid)
            nombre, f = mezcla[i % len(mezcla)]
            f(i)
            cuentas[nombre] += 1
        segundos = time.monotonic() - t0
        despues = muestra(pid)

    print(f"{a.ordenes} órdenes en {segundos:.1f} s: " + ", ".join(f"{n} {c}" for n, c in cuentas.items()))
    print(f"tras {CALENTAMIENTO}: VmRSS {antes[0]} kB, descriptores {antes[1]}")
    print(f"al final:  VmRSS {despues[0]} kB, descriptores {despues[1]}")
    crece_rss = despues[0] - antes[0]
    ok = despues[1] <= antes[1] and crece_rss <= MARGEN_RSS_KB
    print(f"crecimiento: VmRSS {crece_rss:+d} kB (margen {MARGEN_RSS_KB}), descriptores {despues[1] - antes[1]:+d}")
    print("sin crecimiento" if ok else "CRECE")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
