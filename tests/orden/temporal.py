"""A temporary folder per test, with small helpers to write fixtures into it, and
the ways to run zr-orden as another user or on a small disk."""

import os
import pwd
import resource
import shutil
import signal
import tempfile
import threading
import unittest



def sin_privilegios():
    """Popen arguments that run zr-orden as a user whom file permissions bind:
    `nobody` when the tests run as root, the tests' own user otherwise. Skips
    the test when the tests run as root and there is no `nobody`."""
    if os.geteuid() != 0:
        return {}
    try:
        otro = pwd.getpwnam("nobody")
    except KeyError:
        raise unittest.SkipTest("the tests run as root and there is no user 'nobody' to drop to")
    return {"user": otro.pw_uid, "group": otro.pw_gid, "extra_groups": []}


def disco_de(bytes_max):
    """Popen arguments under which no file grows past `bytes_max`: the write
    beyond fails with EFBIG, as on a disk that is full (SIGXFSZ ignored)."""

    def limitar():
        resource.setrlimit(resource.RLIMIT_FSIZE, (bytes_max, bytes_max))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    return {"preexec_fn": limitar}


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
