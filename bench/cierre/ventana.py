"""Runs a window test program (its page announces "CIERRE ..." lines on
standard output) and reads the memory of the processes it started.

Run the scripts that use it inside a display and a session bus:
    dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" python3 SCRIPT ...
"""

import json
import os
import queue
import subprocess
import threading
import uuid


class Programa:
    def __init__(self, ruta, escenario, conceder=()):
        # The web processes inherit the mark even where they are not children.
        self.marca = str(uuid.uuid4())
        env = dict(os.environ, ZURVO_CIERRE_ESCENARIO=json.dumps(escenario),
                   ZURVO_CIERRE_CONCEDER=":".join(conceder), ZURVO_BENCH_MARCA=self.marca)
        self.p = subprocess.Popen([ruta], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self._lineas = queue.Queue()
        threading.Thread(target=lambda: [self._lineas.put(l.decode().strip()) for l in self.p.stdout],
                         daemon=True).start()
        self._error = []
        self._lector_error = threading.Thread(target=lambda: self._error.append(self.p.stderr.read()), daemon=True)
        self._lector_error.start()

    def aviso(self, timeout=300):
        """The next line the page announced, without its "CIERRE " prefix."""
        while True:
            l = self._lineas.get(timeout=timeout)
            if l.startswith("CIERRE "):
                return l[len("CIERRE "):]

    def error(self):
        """Standard error, once the program has ended."""
        self._lector_error.join()
        return self._error[0]

    def procesos(self):
        """PID -> name of the program and every process descending from it or
        carrying its mark."""
        padres, nombres, marcados = {}, {}, set()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if self.marca.encode() in f.read():
                        marcados.add(int(pid))
            except OSError:
                continue
            campos = stat[stat.rindex(")") + 2:].split()
            if campos[0] == "Z":
                continue
            padres[int(pid)] = int(campos[1])
            nombres[int(pid)] = stat[stat.index("(") + 1:stat.rindex(")")]
        del_arbol = {self.p.pid}
        for _ in range(8):
            del_arbol |= {pid for pid, padre in padres.items() if padre in del_arbol}
        return {pid: nombres[pid] for pid in (del_arbol | marcados) if pid in nombres}

    def cerrar(self):
        if self.p.poll() is None:
            self.p.kill()
        self.p.wait()


def memoria_kb(pid):
    """(RSS, PSS) of one process in kB; PSS shares each shared page among its users."""
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for linea in f:
                if linea.startswith("Rss:"):
                    rss = int(linea.split()[1])
                elif linea.startswith("Pss:"):
                    pss = int(linea.split()[1])
    except OSError:
        pass
    return rss, pss
