"""FIFOs and character devices handed to the file commands: no command waits on
one, reads past its limit, or reports a size the bytes read do not bear out."""

import array
import base64
import fcntl
import hashlib
import os
import termios
import time

from orden import Orden
from temporal import ConCarpeta, EnSegundoPlano

MIB = 1048576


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


class NoRegulares(ConCarpeta):
    def fifo(self, nombre):
        p = self.ruta(nombre)
        os.mkfifo(p)
        return p

    def cero(self, nombre):
        p = self.ruta(nombre)
        os.symlink("/dev/zero", p)
        return p

    def test_leer_bytes(self):
        datos = b"x" * MIB
        with Orden() as o:
            sin_escritor = self.fifo("vacia.bin")
            o.soltar([sin_escritor])
            self.assertEqual(o.ok("zr_leer_bytes", {"ruta": sin_escritor}), {"base64": "", "bytes": 0, "nombre": "vacia.bin"})

            alimentada = self.fifo("un_mib.bin")
            o.soltar([alimentada])
            with Alimentador(alimentada, len(datos)):
                r = o.ok("zr_leer_bytes", {"ruta": alimentada})
            self.assertEqual((r["bytes"], base64.b64decode(r["base64"])), (MIB, datos))

            sin_fin = self.fifo("sin_fin.bin")
            o.soltar([sin_fin])
            with Alimentador(sin_fin, 1 << 40):
                self.assertEqual(o.error("zr_leer_bytes", {"ruta": sin_fin}), binario_grande(256))

            cero = self.cero("cero.bin")
            o.soltar([cero])
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": cero}), binario_grande(256))

    def test_bloque_no_lee_lo_que_no_tiene_tamano(self):
        with Orden() as o:
            cero = self.cero("cero.bin")
            fifo = self.fifo("tubo.bin")
            o.soltar([cero, fifo])
            with Alimentador(fifo, MIB):
                for ruta in (cero, fifo):
                    with self.subTest(ruta=ruta):
                        r = o.ok("zr_bloque", {"ruta": ruta, "desde": 0, "tam": MIB})
                        self.assertEqual(r, {"base64": "", "leidos": 0, "total": 0})

    def test_huella(self):
        datos = b"y" * MIB
        with Orden() as o:
            fifo = self.fifo("tubo.csv")
            o.soltar([fifo])
            with Alimentador(fifo, len(datos), b"y"):
                r = o.ok("zr_huella", {"ruta": fifo})
            self.assertEqual((r["bytes"], r["sha256"]), (MIB, hashlib.sha256(datos).hexdigest()))

            cero = self.cero("cero.csv")
            o.soltar([cero])
            self.assertEqual(o.error("zr_huella", {"ruta": cero}), "Invalid argument (os error 22)")

    def test_abrir_texto(self):
        with Orden() as o:
            plan = self.fifo("plan.zurvo")
            with Alimentador(plan, 5, b"hola "):
                o.dialogo(plan)
                self.assertEqual(o.ok("zr_abrir_texto")["texto"], "hola ")

            sin_fin = self.fifo("sin_fin.zurvo")
            with Alimentador(sin_fin, 1 << 40, b"a"):
                o.dialogo(sin_fin)
                self.assertEqual(o.error("zr_abrir_texto"), plan_grande(8))

            o.dialogo(self.cero("cero.zurvo"))
            self.assertEqual(o.error("zr_abrir_texto"), plan_grande(8))

    def test_proyecto_leer(self):
        carpeta = self.ruta("proyecto")
        os.mkdir(carpeta)
        os.mkfifo(os.path.join(carpeta, "datos.csv"))
        os.symlink("/dev/zero", os.path.join(carpeta, "analisis.R"))
        os.mkfifo(os.path.join(carpeta, "plan.zurvo"))
        with Orden() as o:
            o.dialogo(carpeta)
            o.ok("zr_carpeta_elegir")
            with Alimentador(os.path.join(carpeta, "plan.zurvo"), 1 << 40):
                r = o.ok("zr_proyecto_leer", {"carpeta": carpeta, "nombres": ["datos.csv", "analisis.R", "plan.zurvo"]})
        self.assertEqual(
            r["archivos"],
            [{"nombre": n, "existe": False} for n in ["datos.csv", "analisis.R", "plan.zurvo"]],
        )


if __name__ == "__main__":
    import unittest

    unittest.main()
