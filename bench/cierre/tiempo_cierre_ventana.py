"""Time from a WM_DELETE_WINDOW close request, or from a signal, to the end of
the window program while a 4 GB open runs in it.

    dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" \\
        python3 bench/cierre/tiempo_cierre_ventana.py ZURVO_E2E_CIERRE PEDIR_CIERRE [VECES] [SENAL]

ZURVO_E2E_CIERRE and PEDIR_CIERRE are build/tests/e2e/cierre/zurvo-e2e-cierre
and build/tests/e2e/cierre/pedir-cierre. The file is sparse (no disk used); the
close is asked once the first progress event has reached the page, and asked
again every 0.25 s while the program runs, as a user presses Alt+F4 again.
With SENAL (TERM, INT or HUP) that signal is sent once instead."""

import os
import signal
import subprocess
import sys
import tempfile
import time

from ventana import Programa


def una_vez(programa, pedir_cierre, ruta, senal=None):
    prog = Programa(programa, {"progreso": True, "llamadas": [{"orden": "zr_abrir", "args": {"ruta": ruta}}]},
                    conceder=[ruta])
    try:
        while prog.aviso() != "en curso":
            pass
        pedidos = 0
        inicio = time.monotonic()
        if senal:
            prog.p.send_signal(senal)
            prog.p.wait()
        while prog.p.poll() is None and pedidos < 120:
            pedidos += 1
            subprocess.run([pedir_cierre, str(prog.p.pid)], stderr=subprocess.DEVNULL)
            try:
                prog.p.wait(timeout=0.25)
            except subprocess.TimeoutExpired:
                pass
        tardo = time.monotonic() - inicio
        quedan = prog.procesos()
        for _ in range(40):
            if not quedan:
                break
            time.sleep(0.05)
            quedan = prog.procesos()
        return tardo, prog.p.returncode, prog.error(), pedidos, quedan
    finally:
        prog.cerrar()


def main():
    programa, pedir_cierre = sys.argv[1], sys.argv[2]
    veces = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    senal = signal.Signals["SIG" + sys.argv[4]] if len(sys.argv) > 4 else None
    with tempfile.TemporaryDirectory() as d:
        ruta = os.path.join(d, "grande.csv")
        with open(ruta, "wb") as f:
            f.truncate(4 << 30)
        for _ in range(veces):
            t, codigo, error, pedidos, quedan = una_vez(programa, pedir_cierre, ruta, senal)
            print(f"{t * 1000:7.1f} ms  estado {codigo}  stderr {len(error)} bytes  "
                  f"peticiones {pedidos}  procesos que quedan {len(quedan)}", flush=True)
            if error:
                print("    " + error.decode(errors="replace").strip().replace("\n", "\n    "), flush=True)


if __name__ == "__main__":
    main()
