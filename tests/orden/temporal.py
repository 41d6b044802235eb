"""A temporary folder per test, with small helpers to write fixtures into it."""

import os
import shutil
import tempfile
import threading
import unittest


class EnSegundoPlano:
    """Runs `_correr` on a daemon thread inside a `with` block; `parar` is set
    and the thread joined when the block ends, then `al_parar` runs."""

    def __init__(self):
        self.parar = threading.Event()
        self.hilo = threading.Thread(target=self._correr, daemon=True)

    def _correr(self):
        raise NotImplementedError

    def al_parar(self):
        pass

    def __enter__(self):
        self.hilo.start()
        return self

    def __exit__(self, *exc):
        self.parar.set()
        self.hilo.join()
        self.al_parar()


class ConCarpeta(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="zr-orden-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def ruta(self, nombre):
        return os.path.join(self.dir, nombre)

    def escribir(self, nombre, contenido):
        """Writes bytes (or UTF-8 text) and returns the file's path."""
        if isinstance(contenido, str):
            contenido = contenido.encode()
        p = self.ruta(nombre)
        with open(p, "wb") as f:
            f.write(contenido)
        return p
