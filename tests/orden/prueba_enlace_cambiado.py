"""A granted file or folder swapped for a link, over and over, while the commands
work on it: not one byte of a file outside the granted set is read or written."""

import base64
import ctypes
import hashlib
import os

from orden import Orden
from temporal import ConCarpeta, EnSegundoPlano

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."
LLAMADAS = 2000
PROPIO = b"a,b\n1,2\n3,4\n"
AJENO = b"secreto,clave\nno,debe\nsalir,nunca\n"

_libc = ctypes.CDLL(None, use_errno=True)
_AT_FDCWD = -100
_RENAME_EXCHANGE = 2


def intercambiar(a, b):
    """Swaps two names in one step, so both always exist."""
    if _libc.renameat2(_AT_FDCWD, os.fsencode(a), _AT_FDCWD, os.fsencode(b), _RENAME_EXCHANGE) != 0:
        e = ctypes.get_errno()
        raise OSError(e, os.strerror(e))


class Intercambio(EnSegundoPlano):
    """Swaps `ruta` and `alterno` as fast as it can until stopped."""

    def __init__(self, ruta, alterno):
        super().__init__()
        self.ruta, self.alterno = ruta, alterno
        self.vueltas = 0

    def _correr(self):
        while not self.parar.is_set():
            intercambiar(self.ruta, self.alterno)
            self.vueltas += 1

    def al_parar(self):
        # Leave the granted name as it was granted.
        if os.path.islink(self.ruta):
            intercambiar(self.ruta, self.alterno)


class IntercambioConEnlace(Intercambio):
    """The same, and the link to `destino` comes back whenever a write has put
    a file of its own in the link's place (a save replaces the name it found)."""

    def __init__(self, ruta, alterno, destino):
        super().__init__(ruta, alterno)
        self.destino = destino

    def _correr(self):
        while not self.parar.is_set():
            if not os.path.islink(self.ruta) and not os.path.islink(self.alterno):
                nuevo = self.alterno + ".enlace"
                os.symlink(self.destino, nuevo)
                os.rename(nuevo, self.alterno)
            intercambiar(self.ruta, self.alterno)
            self.vueltas += 1


class EnlaceCambiado(ConCarpeta):
    def preparar_archivo(self, nombre):
        """`nombre` holds PROPIO and is granted; `alterno` is a link to the foreign file."""
        p = self.escribir(nombre, PROPIO)
        ajeno = self.escribir("ajeno.csv", AJENO)
        alterno = self.ruta("alterno")
        os.symlink(ajeno, alterno)
        return p, alterno

    def correr(self, p, alterno, orden, args, juzgar):
        """Calls `orden` LLAMADAS times while the swap runs; `juzgar` says of each
        reply whether it showed the granted file (True) or was refused (False)."""
        vistas = {True: 0, False: 0}
        with Orden() as o:
            o.soltar([p])
            # The drop's event line comes before its grants: a call answered
            # after the drop's pass makes sure `p` was granted as the file it is now.
            o.ok("zr_info")
            with Intercambio(p, alterno) as hilo:
                for _ in range(LLAMADAS):
                    _, r = o.llamar(orden, args)
                    vistas[juzgar(r)] += 1
        self.assertGreater(hilo.vueltas, 0)
        # Both outcomes seen: the swap really raced the calls.
        self.assertGreater(vistas[True], 0, vistas)
        self.assertGreater(vistas[False], 0, vistas)

    def rechazo(self, r):
        self.assertEqual(r, {"orden": r["orden"], "error": NO_AUTORIZADA})
        return False

    def test_leer_bytes(self):
        p, alterno = self.preparar_archivo("x.csv")

        def juzgar(r):
            if "error" in r:
                return self.rechazo(r)
            self.assertEqual(base64.b64decode(r["ok"]["base64"]), PROPIO)
            self.assertEqual(r["ok"]["bytes"], len(PROPIO))
            return True

        self.correr(p, alterno, "zr_leer_bytes", {"ruta": p}, juzgar)

    def test_bloque(self):
        p, alterno = self.preparar_archivo("x.csv")

        def juzgar(r):
            if "error" in r:
                return self.rechazo(r)
            self.assertEqual(base64.b64decode(r["ok"]["base64"]), PROPIO[2:7])
            self.assertEqual(r["ok"]["total"], len(PROPIO))
            return True

        self.correr(p, alterno, "zr_bloque", {"ruta": p, "desde": 2, "tam": 5}, juzgar)

    def test_huella(self):
        p, alterno = self.preparar_archivo("x.csv")
        propia = hashlib.sha256(PROPIO).hexdigest()

        def juzgar(r):
            if "error" in r:
                return self.rechazo(r)
            self.assertEqual((r["ok"]["sha256"], r["ok"]["bytes"]), (propia, len(PROPIO)))
            return True

        self.correr(p, alterno, "zr_huella", {"ruta": p}, juzgar)

    def test_abrir_en_sus_dos_pasadas(self):
        p, alterno = self.preparar_archivo("x.csv")
        propia = hashlib.sha256(PROPIO).hexdigest()

        def juzgar(r):
            if "error" in r:
                return self.rechazo(r)
            t, h = r["ok"]["tabla"], r["ok"]["huella"]
            self.assertEqual((h["sha256"], h["bytes"]), (propia, len(PROPIO)))
            self.assertEqual([c["nombre"] for c in t["columnas"]], ["a", "b"])
            self.assertEqual(t["filas"], 2)
            return True

        self.correr(p, alterno, "zr_abrir", {"ruta": p}, juzgar)


class CarpetaCambiada(ConCarpeta):
    def setUp(self):
        super().setUp()
        self.carpeta = self.ruta("proyecto")
        os.mkdir(self.carpeta)
        with open(os.path.join(self.carpeta, "datos.csv"), "wb") as f:
            f.write(PROPIO)
        self.secreto = self.escribir("secreto.txt", AJENO)

    def leer(self, o):
        _, r = o.llamar("zr_proyecto_leer", {"carpeta": self.carpeta, "nombres": ["datos.csv"]})
        return r

    def juzgar_lectura(self, r):
        if "error" in r:
            self.assertEqual(r["error"], NO_AUTORIZADA)
            return False
        (e,) = r["ok"]["archivos"]
        if not e["existe"]:
            return False
        self.assertEqual(e["contenido"], PROPIO.decode())
        return True

    def correr(self, ruta, alterno, llamar, juzgar, intercambio=Intercambio):
        vistas = {True: 0, False: 0}
        with Orden() as o:
            o.dialogo(self.carpeta)
            o.ok("zr_carpeta_elegir")
            with intercambio(ruta, alterno):
                for i in range(LLAMADAS):
                    vistas[juzgar(llamar(o, i))] += 1
        self.assertGreater(vistas[True], 0, vistas)
        self.assertGreater(vistas[False], 0, vistas)

    def test_un_archivo_del_proyecto_cambiado_por_un_enlace_afuera_no_se_lee(self):
        alterno = os.path.join(self.carpeta, "alterno")
        os.symlink("../secreto.txt", alterno)
        self.correr(os.path.join(self.carpeta, "datos.csv"), alterno, lambda o, i: self.leer(o), self.juzgar_lectura)

    def test_un_archivo_del_proyecto_cambiado_por_un_enlace_afuera_no_se_escribe(self):
        alterno = os.path.join(self.carpeta, "alterno")
        os.symlink("../secreto.txt", alterno)

        def escribir(o, i):
            _, r = o.llamar("zr_proyecto_escribir", {
                "carpeta": self.carpeta, "archivos": [{"nombre": "datos.csv", "contenido": f"vuelta {i}\n"}]})
            return r

        def juzgar(r):
            if "error" in r:
                self.assertEqual(r["error"], "no se pudo escribir «datos.csv»: Permission denied (os error 13)")
                return False
            self.assertEqual([e["nombre"] for e in r["ok"]["escritos"]], ["datos.csv"])
            return True

        self.correr(os.path.join(self.carpeta, "datos.csv"), alterno, escribir, juzgar,
                    lambda r, a: IntercambioConEnlace(r, a, "../secreto.txt"))
        with open(self.secreto, "rb") as f:
            self.assertEqual(f.read(), AJENO)

    def test_la_carpeta_cambiada_por_un_enlace_a_otra(self):
        otra = self.ruta("otra")
        os.mkdir(otra)
        with open(os.path.join(otra, "datos.csv"), "wb") as f:
            f.write(AJENO)
        alterno = self.ruta("alterno")
        os.symlink(otra, alterno)

        def llamar(o, i):
            if i % 2:
                return self.leer(o)
            _, r = o.llamar("zr_proyecto_escribir", {
                "carpeta": self.carpeta, "archivos": [{"nombre": "datos.csv", "contenido": PROPIO.decode()}]})
            return r

        def juzgar(r):
            if r["orden"] == "zr_proyecto_leer":
                return self.juzgar_lectura(r)
            if "error" in r:
                self.assertEqual(r["error"], NO_AUTORIZADA)
                return False
            return True

        self.correr(self.carpeta, alterno, llamar, juzgar)
        with open(os.path.join(otra, "datos.csv"), "rb") as f:
            self.assertEqual(f.read(), AJENO)


if __name__ == "__main__":
    import unittest

    unittest.main()
