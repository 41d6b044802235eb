"""Drives zr-orden, the headless driver, from tests: JSON lines in, JSON lines out."""

import json
import os
import queue
import signal
import socket
import subprocess
import threading
import time

ZR_ORDEN = os.environ.get("ZR_ORDEN", "zr-orden")


def vivo(pid):
    """Whether the process runs (a zombie waiting to be reaped does not)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def acepta(puerto):
    """Whether something listens on the loopback port."""
    try:
        socket.create_connection(("127.0.0.1", puerto), timeout=5).close()
        return True
    except ConnectionRefusedError:
        return False


def senales_por_defecto(senales):
    """A signal ignored when the program starts stays ignored in it: the runs of
    these signals' tests start it with the default, whatever this process got."""
    for s in senales:
        if signal.getsignal(s) == signal.SIG_IGN:
            signal.signal(s, signal.SIG_DFL)


class LectorLento:
    """Opens a FIFO for reading and reads it to its end slowly, on a thread of its
    own: `llegaron` is set once the first bytes have come (or the end), `leidos`
    holds every byte and `fin` the monotonic time at which the end was read."""

    def __init__(self, fifo, trozo=16384, pausa=0.02):
        self.leidos = bytearray()
        self.llegaron = threading.Event()
        self.fin = None
        self._hilo = threading.Thread(target=self._leer, args=(fifo, trozo, pausa), daemon=True)
        self._hilo.start()

    def _leer(self, fifo, trozo, pausa):
        with open(fifo, "rb", buffering=0) as f:
            while datos := f.read(trozo):
                self.leidos.extend(datos)
                self.llegaron.set()
                time.sleep(pausa)
        self.fin = time.monotonic()
        self.llegaron.set()

    def esperar(self, timeout):
        self._hilo.join(timeout)
        return bytes(self.leidos)


class Orden:
    """One running zr-orden process; use as a context manager."""

    def __init__(self, entorno=None, **popen):
        """`popen`: more arguments for subprocess.Popen (another user, a preexec_fn)."""
        env = dict(os.environ)
        env.update(entorno or {})
        self.proceso = subprocess.Popen(
            [ZR_ORDEN], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, **popen
        )
        self.lineas = queue.Queue()
        threading.Thread(target=self._leer, daemon=True).start()

    def _leer(self):
        for linea in self.proceso.stdout:
            self.lineas.put(json.loads(linea))
        self.lineas.put(None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cerrar()

    def cerrar(self):
        if self.proceso.stdin and not self.proceso.stdin.closed:
            self.proceso.stdin.close()
        try:
            self.proceso.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proceso.kill()
            self.proceso.wait()
        self.proceso.stdout.close()
        self.proceso.stderr.close()

    def enviar(self, objeto):
        self.proceso.stdin.write((json.dumps(objeto, ensure_ascii=False) + "\n").encode())
        self.proceso.stdin.flush()

    def siguiente(self, timeout=300):
        return self.lineas.get(timeout=timeout)

    def llamar(self, orden, args=None, **extra):
        """Sends a call and returns (events emitted before the reply, the reply line)."""
        linea = {"orden": orden}
        if args is not None:
            linea["args"] = args
        linea.update(extra)
        self.enviar(linea)
        eventos = []
        while True:
            r = self.siguiente()
            if r is None:
                raise AssertionError("zr-orden ended before replying to " + orden)
            if "evento" in r:
                eventos.append(r)
                continue
            return eventos, r

    def ok(self, orden, args=None, **extra):
        _, r = self.llamar(orden, args, **extra)
        if "error" in r:
            raise AssertionError(f"{orden} failed: {r['error']}")
        return r["ok"]

    def error(self, orden, args=None, **extra):
        _, r = self.llamar(orden, args, **extra)
        if "ok" in r:
            raise AssertionError(f"{orden} succeeded with {r['ok']!r}")
        return r["error"]

    def soltar(self, rutas):
        self.enviar({"soltar": rutas})
        return self.siguiente()

    def dialogo(self, ruta):
        self.enviar({"dialogo": ruta})
