"""Resident size of the window program and its WebKit processes over repeated
opens of one file, in one run of the real window.

    dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" \\
        python3 bench/cierre/memoria_ventana.py PROGRAMA ARCHIVO [VECES] [--guardar]

PROGRAMA is build/bench/cierre/zurvo-bench-aperturas. After each reply (the
page waits before the next open) it prints the RSS of the window process, of
the web and network processes, their sum, and the sum of PSS. --guardar makes
the page keep every reply; without it the page drops each one."""

import argparse
import time

from ventana import Programa, memoria_kb


def cifras(prog):
    por_tipo = {"ventana": 0, "web": 0, "red": 0, "otros": 0}
    pss = 0
    for pid, nombre in prog.procesos().items():
        r, p = memoria_kb(pid)
        tipo = ("ventana" if pid == prog.p.pid else "web" if "WebProces" in nombre
                else "red" if "NetworkPr" in nombre else "otros")
        por_tipo[tipo] += r
        pss += p
    return {k: v / 1024 for k, v in por_tipo.items()}, pss / 1024


def linea(titulo, prog):
    t, pss = cifras(prog)
    suma = sum(t.values())
    print(f"{titulo:>12}: ventana {t['ventana']:6.1f}  web {t['web']:6.1f}  red {t['red']:5.1f}  "
          f"otros {t['otros']:5.1f}  suma RSS {suma:6.1f}  suma PSS {pss:6.1f} MB", flush=True)
    return suma, pss


def main():
    a = argparse.ArgumentParser()
    a.add_argument("programa")
    a.add_argument("archivo")
    a.add_argument("veces", type=int, nargs="?", default=20)
    a.add_argument("--guardar", action="store_true")
    a.add_argument("--pausa", type=int, default=1500, help="ms the page waits after each reply")
    a.add_argument("--reposo", type=float, default=10.0, help="s to wait after the last open")
    o = a.parse_args()
    prog = Programa(o.programa, {"ruta": o.archivo, "veces": o.veces, "guardar": o.guardar, "pausa": o.pausa},
                    conceder=[o.archivo])
    try:
        if prog.aviso() != "listo":
            raise SystemExit("la página no empezó")
        time.sleep(o.pausa / 2000)
        linea("al empezar", prog)
        serie = []
        for i in range(o.veces):
            aviso = prog.aviso()
            if not aviso.startswith("abierto "):
                raise SystemExit(f"la página dijo: {aviso}")
            # Leave the reply's delivery to settle before reading.
            time.sleep(o.pausa / 2000)
            serie.append(linea(f"apertura {i + 1}", prog))
            if i == 0:
                print(f"             ({aviso})", flush=True)
        if prog.aviso() != "fin":
            raise SystemExit("la página no terminó")
        time.sleep(o.reposo)
        reposo = linea("en reposo", prog)
        print(f"{o.veces}.ª − 1.ª: RSS {serie[-1][0] - serie[0][0]:+.1f} MB, PSS {serie[-1][1] - serie[0][1]:+.1f} MB; "
              f"en reposo − 1.ª: RSS {reposo[0] - serie[0][0]:+.1f} MB, PSS {reposo[1] - serie[0][1]:+.1f} MB")
    finally:
        prog.cerrar()


if __name__ == "__main__":
    main()
