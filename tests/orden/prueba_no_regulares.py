"""FIFOs and character devices handed to the file commands: a FIFO is read as any
reader of a pipe reads it (the command waits for its writer, on a thread of its
own, and takes what it writes), within each command's limit; a character device
is refused or bounded as before; what has no size is never opened for nothing."""

import array
import base64
import fcntl
import hashlib
import os
import termios
import threading
import time

from orden import Orden
from temporal import ConCarpeta, EnSegundoPlano

MIB = 1048576
TARDE = 0.4
CSV = b"a,b\n1,2\n3,4\n"


def binario_grande(mb):
    return (
        f"Ese archivo son {mb} MB. Un formato binario hay que tenerlo entero en memoria para descodificarlo, "
        "y el tope de esta ventana es 256 MB. El texto delimitado no tiene tope porque se recorre en streaming."
    )


def plan_grande(mb):
    return f"Ese archivo son {mb} MB y un plan no llega a uno. El tope de esta ventana es 8 MB."


class Alimentador(EnSegundoPlano):
    """Feeds `total` bytes of `relleno` into a FIFO, holding a writer open from the
    start so the reader never sees an early end; stops when told to."""

    def __init__(self, fifo, total, relleno=b"x"):
        super().__init__()
        self.fd = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.restan, self.relleno = total, relleno * 65536

    def _correr(self):
        while self.restan > 0 and not self.parar.is_set():
            try:
                self.restan -= os.write(self.fd, self.relleno[: self.restan])
            except BlockingIOError:
                time.sleep(0.001)
        if not self.parar.is_set():
            # Let the reader drain the pipe, then close: the end of the FIFO.
            while self._pendientes() and not self.parar.is_set():
                time.sleep(0.001)
            os.close(self.fd)
            self.fd = None

    def _pendientes(self):
        n = array.array("i", [0])
        fcntl.ioctl(self.fd, termios.FIONREAD, n)
        return n[0] > 0

    def al_parar(self):
        if self.fd is not None:
            os.close(self.fd)


class EscritorTardio(EnSegundoPlano):
    """A writer as `cmd > fifo` is one: it comes `tarde` seconds late, its open
    waits for a reader, then it writes `datos` and goes. `abierto` is set once
    its open has returned; when the block ends a writer still waiting is let go."""

    def __init__(self, fifo, datos, tarde=TARDE):
        super().__init__()
        self.fifo, self.datos, self.tarde = fifo, datos, tarde
        self.abierto = threading.Event()

    def _correr(self):
        if self.parar.wait(self.tarde):
            return
        with open(self.fifo, "wb") as f:
            self.abierto.set()
            if not self.parar.is_set():
                f.write(self.datos)

    def __exit__(self, *exc):
        self.parar.set()
        # A writer still in its open is let go by this test's own reader.
        lector = None if self.abierto.is_set() else os.open(self.fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.hilo.join()
        if lector is not None:
            os.close(lector)


class NoRegulares(ConCarpeta):
    def fifo(self, nombre):
        p = self.ruta(nombre)
        os.mkfifo(p)
        return p

    def cero(self, nombre):
        p = self.ruta(nombre)
        os.symlink("/dev/zero", p)
        return p

    def test_una_fifo_se_lee_como_cualquier_archivo(self):
        # Each command waits for the writer that comes late and answers with what it wrote.
        sha = hashlib.sha256(CSV).hexdigest()
        casos = [
            ("zr_huella", "tubo.csv", lambda r: (r["bytes"], r["sha256"]), (len(CSV), sha)),
            ("zr_leer_bytes", "tubo.bin", lambda r: (r["bytes"], base64.b64decode(r["base64"])), (len(CSV), CSV)),
            ("zr_abrir", "tubo.csv", lambda r: (r["huella"]["sha256"], r["tabla"]["filas"], r["tabla"]["bytes"]),
             (sha, 2, len(CSV))),
            ("zr_abrir_texto", "plan.zurvo", lambda r: r["texto"], CSV.decode()),
        ]
        with Orden() as o:
            for orden, nombre, tomar, esperado in casos:
                with self.subTest(orden=orden):
                    fifo = self.fifo(f"{orden}-{nombre}")
                    with EscritorTardio(fifo, CSV) as escritor:
                        if orden == "zr_abrir_texto":
                            o.dialogo(fifo)
                            r = o.ok(orden)
                        else:
                            o.soltar([fifo])
                            r = o.ok(orden, {"ruta": fifo})
                        self.assertTrue(escritor.abierto.is_set())
                    self.assertEqual(tomar(r), esperado)

    def test_una_fifo_sin_bytes_es_un_archivo_vacio(self):
        with Orden() as o:
            fifo = self.fifo("vacia.bin")
            o.soltar([fifo])
            with EscritorTardio(fifo, b""):
                self.assertEqual(o.ok("zr_leer_bytes", {"ruta": fifo}), {"base64": "", "bytes": 0, "nombre": "vacia.bin"})

    def test_la_espera_no_ocupa_a_los_trabajadores(self):
        # More FIFOs waiting than the runtime has workers: other calls are still answered.
        esperas = 2 * (os.cpu_count() or 4) + 2
        datos = self.escribir("datos.csv", CSV)
        fifos = [self.fifo(f"tubo-{i}.csv") for i in range(esperas)]
        with Orden() as o:
            o.soltar(fifos + [datos])
            for f in fifos:
                o.enviar({"orden": "zr_huella", "args": {"ruta": f}, "espera": False})
            time.sleep(TARDE)
            self.assertEqual(o.ok("zr_huella", {"ruta": datos})["sha256"], hashlib.sha256(CSV).hexdigest())
            for i, f in enumerate(fifos):
                with open(f, "wb") as w:
                    w.write(b"%d" % i)
            vistas = {}
            while len(vistas) < esperas:
                r = o.siguiente(timeout=60)
                vistas[r["ok"]["ruta"]] = r["ok"]["sha256"]
        self.assertEqual(vistas, {f: hashlib.sha256(b"%d" % i).hexdigest() for i, f in enumerate(fifos)})

    def test_los_topes_siguen_valiendo(self):
        with Orden() as o:
            sin_fin = self.fifo("sin_fin.bin")
            o.soltar([sin_fin])
            with Alimentador(sin_fin, 1 << 40):
                self.assertEqual(o.error("zr_leer_bytes", {"ruta": sin_fin}), binario_grande(256))

            cero = self.cero("cero.bin")
            o.soltar([cero])
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": cero}), binario_grande(256))
            self.assertEqual(o.error("zr_huella", {"ruta": cero}), "Invalid argument (os error 22)")

            plan = self.fifo("sin_fin.zurvo")
            with Alimentador(plan, 1 << 40, b"a"):
                o.dialogo(plan)
                self.assertEqual(o.error("zr_abrir_texto"), plan_grande(8))
            o.dialogo(self.cero("cero.zurvo"))
            self.assertEqual(o.error("zr_abrir_texto"), plan_grande(8))

    def test_un_bloque_de_lo_que_no_tiene_tamano_no_lo_abre(self):
        # A FIFO's block is the end, told without opening it: its writer stays
        # waiting for the read that will take the whole of it.
        with Orden() as o:
            cero = self.cero("cero.bin")
            fifo = self.fifo("tubo.bin")
            o.soltar([cero, fifo])
            with EscritorTardio(fifo, b"x" * MIB, tarde=0) as escritor:
                for ruta in (cero, fifo):
                    with self.subTest(ruta=ruta):
                        r = o.ok("zr_bloque", {"ruta": ruta, "desde": 0, "tam": MIB})
                        self.assertEqual(r, {"base64": "", "leidos": 0, "total": 0})
                time.sleep(TARDE)
                self.assertFalse(escritor.abierto.is_set())

    def test_proyecto_leer(self):
        # What is not a regular file is missing from a project, and is not opened to be told so.
        carpeta = self.ruta("proyecto")
        os.mkdir(carpeta)
        os.mkfifo(os.path.join(carpeta, "datos.csv"))
        os.symlink("/dev/zero", os.path.join(carpeta, "analisis.R"))
        os.mkfifo(os.path.join(carpeta, "plan.zurvo"))
        with Orden() as o:
            o.dialogo(carpeta)
            o.ok("zr_carpeta_elegir")
            with EscritorTardio(os.path.join(carpeta, "plan.zurvo"), b"x", tarde=0) as escritor:
                r = o.ok("zr_proyecto_leer", {"carpeta": carpeta, "nombres": ["datos.csv", "analisis.R", "plan.zurvo"]})
                time.sleep(TARDE)
                self.assertFalse(escritor.abierto.is_set())
        self.assertEqual(
            r["archivos"],
            [{"nombre": n, "existe": False} for n in ["datos.csv", "analisis.R", "plan.zurvo"]],
        )


if __name__ == "__main__":
    import unittest

    unittest.main()
