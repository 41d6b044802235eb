"""The window stays alive during a long open. One delimited file of a few hundred MB
is opened three times through zr-orden, three times in the real window under Xvfb,
and three times through zr-orden again; then, within this one run:

- the page waits for its next progress event, from the call to the last event, at
  most 1.5 times as long as zr-orden's caller waits for its next event line, plus
  100 ms: the events reach the page as the host emits them;
- the page's 10 ms timer is held at most 150 ms from the call to the last event,
  plus what the same timer already slips by on this machine with nothing going on.

Each figure of the window is the best of its three opens (against the median of
zr-orden's six waits, which its throttle keeps steady), and a round that misses
one is measured again, up to three rounds: one open or one round slowed by the
rest of a loaded machine does not decide, while a page held behind the open's
work shows in every open of every round. The open's time in the window against
zr-orden's is printed beside them; it is a figure of the channel's benchmarks
(bench/canal/README.md), not checked here: the window's page parses the sample
on one thread, which a loaded machine slows far more than zr-orden's read.

  prueba_progreso.py PROGRAMA ZR_ORDEN [--filas N] [--archivo CSV]
"""

import argparse
import fcntl
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from correr_e2e import ejecutar  # noqa: E402

FILAS = 4_000_000
VECES = 3
ESPERA_FACTOR, ESPERA_HOLGURA_MS = 1.5, 100
RETENCION_MS, TIC_MS = 150, 10
RONDAS = 3

CABECERA = "fila,edad,ingreso,activo,region,nivel,codigo,fecha,cliente,precio,cantidad,puntuacion\n"


def escribir_csv(ruta, filas):
    """Twelve columns of numbers, categories, dates and quoted text, as a data file has."""
    azar = random.Random(20260814)
    regiones = ["norte", "sur", "este", "oeste"]
    niveles = ["bajo", "medio", "alto", "muy alto", "NA"]
    personas = ['"García, Ana"', '"Sánchez, Sara"', '"López, Pablo"', '"Ruiz, Inés"', '"Díaz, Óscar"']
    bloque = 10_000
    resto = []
    for _ in range(bloque):
        ingreso = "NA" if azar.random() < 0.02 else f"{azar.uniform(9000, 150000):.2f}"
        resto.append(
            f"{azar.randint(18, 90)},{ingreso},{azar.randint(0, 1)},{azar.choice(regiones)},"
            f"{azar.choice(niveles)},ID-{azar.getrandbits(40):010x},2019-{azar.randint(1, 12):02d}-"
            f"{azar.randint(1, 28):02d},{azar.choice(personas)},{azar.randint(100, 99999) / 100:.2f},"
            f"{azar.randint(0, 19)},{azar.uniform(-999, 999):.4f}\n"
        )
    with open(ruta, "w", encoding="utf-8") as f:
        f.write(CABECERA)
        for b in range(0, filas, bloque):
            f.write("".join(f"{b + i},{r}" for i, r in enumerate(resto[: min(bloque, filas - b)])))


def mayor_hueco(instantes):
    return max(b - a for a, b in zip(instantes, instantes[1:]))


class Lector:
    """zr-orden's output lines, each with the time its end arrived. Read in large
    chunks: a buffered readline copies a 20 MB reply line in small steps, which
    would be timed with the open."""

    def __init__(self, fd):
        self.fd = fd
        self.resto = b""

    def linea(self):
        partes = []
        while True:
            i = self.resto.find(b"\n")
            if i >= 0:
                partes.append(self.resto[: i + 1])
                self.resto = self.resto[i + 1 :]
                return b"".join(partes), time.monotonic()
            partes.append(self.resto)
            self.resto = os.read(self.fd, 1 << 20)
            if not self.resto:
                raise AssertionError("zr-orden ended")


def abrir_en_orden(zr_orden, ruta, veces):
    """Each open through zr-orden: its time, and the longest wait for the next event
    line from the call to the last one, in ms."""
    p = subprocess.Popen([zr_orden], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    # A 1 MiB pipe: a 20 MB reply crosses in twenty steps, not three hundred.
    fcntl.fcntl(p.stdout.fileno(), fcntl.F_SETPIPE_SZ, 1 << 20)
    lector = Lector(p.stdout.fileno())

    def enviar(o):
        p.stdin.write((json.dumps(o) + "\n").encode())
        p.stdin.flush()

    cifras = []
    try:
        enviar({"soltar": [ruta]})
        lector.linea()
        for _ in range(veces):
            t0 = time.monotonic()
            enviar({"orden": "zr_abrir", "args": {"ruta": ruta}})
            eventos = []
            while True:
                linea, t = lector.linea()
                if linea.startswith((b'{"ok"', b'{"error"')):
                    break
                eventos.append(t)
            if not linea.startswith(b'{"ok"'):
                raise AssertionError(f"zr-orden failed to open the file: {linea[:300]!r}")
            cifras.append({"ms": (t - t0) * 1000, "esperaMax": mayor_hueco([t0, *eventos]) * 1000})
    finally:
        p.stdin.close()
        p.wait()
    return cifras


def abrir_en_ventana(programa, ruta):
    """The page's figures of each open in the window, the timer's longest wait with
    nothing going on, and the page's status (0: it reported no failure)."""
    estado, lineas = ejecutar(programa, dict(os.environ, ZURVO_BANCO_CSV=ruta), timeout=240)
    cifras = [json.loads(l.split(" ", 2)[2]) for l in lineas if l.startswith("E2E cifras ")]
    reposo = [json.loads(l.split(" ", 2)[2])["retencionMax"] for l in lineas if l.startswith("E2E reposo ")]
    return cifras, (reposo[0] if reposo else None), estado


def comprobaciones(orden, ventana, reposo, filas, bytes_):
    """The checks of one round, as (name, whether it holds, what was measured)."""
    r = []
    if filas is not None:
        r.append(("cada apertura en la ventana lee el archivo entero",
                  all(c["filas"] == filas and c["bytes"] == bytes_ for c in ventana),
                  [(c["filas"], c["bytes"]) for c in ventana]))

    espera_orden = statistics.median(c["esperaMax"] for c in orden)
    espera = min(c["esperaMax"] for c in ventana)
    limite = ESPERA_FACTOR * espera_orden + ESPERA_HOLGURA_MS
    r.append(("los progresos llegan a la página cuando se emiten", espera <= limite,
              f"longest wait {espera:.0f} ms (opens: {[round(c['esperaMax']) for c in ventana]}), "
              f"limit {limite:.0f} ms from zr-orden's {espera_orden:.0f} ms"))

    holgura = max(0.0, reposo - 2 * TIC_MS)
    retencion = min(c["retencionMax"] for c in ventana)
    r.append(("la página no queda retenida durante la apertura", retencion <= RETENCION_MS + holgura,
              f"timer held {retencion:.0f} ms at most (opens: {[round(c['retencionMax']) for c in ventana]}), "
              f"limit {RETENCION_MS + holgura:.0f} ms (idle: {reposo:.0f} ms); "
              f"the reply then held it {[round(c['retencionFinal']) for c in ventana]} ms"))

    return r


def proporcion(orden, ventana):
    """The open's time in the window against zr-orden's, best against best."""
    ms_orden = min(c["ms"] for c in orden)
    ms = min(c["ms"] for c in ventana)
    return (f"open {ms:.0f} ms in the window (opens: {[round(c['ms']) for c in ventana]}), {ms_orden:.0f} ms "
            f"through zr-orden (opens: {[round(c['ms']) for c in orden]}): {ms / ms_orden:.2f}x")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("programa")
    a.add_argument("zr_orden")
    a.add_argument("--filas", type=int, default=FILAS)
    a.add_argument("--archivo", help="an existing file to open instead of writing one")
    o = a.parse_args()
    with tempfile.TemporaryDirectory() as carpeta:
        ruta = o.archivo or os.path.join(carpeta, "grande.csv")
        if not o.archivo:
            escribir_csv(ruta, o.filas)
        bytes_ = os.path.getsize(ruta)
        print(f"file: {bytes_} bytes")
        # A round that a loaded machine slows on one side is measured again; a page
        # held behind the open's work fails every round.
        for ronda in range(1, RONDAS + 1):
            orden = abrir_en_orden(o.zr_orden, ruta, VECES)
            ventana, reposo, estado = abrir_en_ventana(o.programa, ruta)
            orden += abrir_en_orden(o.zr_orden, ruta, VECES)
            if estado != 0 or len(ventana) != VECES or reposo is None:
                print("the page failed, or its figures are missing", file=sys.stderr)
                return 1
            resultado = comprobaciones(orden, ventana, reposo, None if o.archivo else o.filas, bytes_)
            print(f"round {ronda}:")
            for nombre, bien, detalle in resultado:
                print(f"  {'ok' if bien else 'no'} {nombre}: {detalle}")
            print(f"  {proporcion(orden, ventana)}")
            if all(bien for _, bien, _ in resultado):
                break

    for nombre, bien, detalle in resultado:
        print(f"E2E {'ok' if bien else 'fallo'} {nombre}")
    bien = sum(b for _, b, _ in resultado)
    print(f"{bien} passed, {len(resultado) - bien} failed")
    return 0 if bien == len(resultado) else 1


if __name__ == "__main__":
    sys.exit(main())
