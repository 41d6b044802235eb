"""A temporary folder per test, with small helpers to write fixtures into it."""

import os
import shutil
import tempfile
import unittest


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
