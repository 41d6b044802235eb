"""The window's theme in the real program under Xvfb (run inside a private session bus).

"claro" and "oscuro" force what they say over any GTK theme; "auto" shows the
desktop's preference: the settings portal's color scheme first, the GTK settings
where no portal answers, followed while the program runs. The page reports the
window's theme query and its own prefers-color-scheme at each step.
"""

import os
import subprocess
import tempfile
import threading
import unittest

PROGRAMA = os.environ["ZURVO_TEMA"]
PORTAL = os.environ["PORTAL_FALSO"]

OSCURO = "dark/dark"
CLARO = "light/light"
PASOS = ["inicio", "claro", "oscuro", "auto", "cambio", "forzado", "vuelta"]


def correr(portal=None, readone=True, gtk_theme=None, ajustes=None, cambios=()):
    """Runs the program once; the page's report of each step, and its whole output."""
    with tempfile.TemporaryDirectory() as config:
        if ajustes:
            os.makedirs(os.path.join(config, "gtk-4.0"))
            with open(os.path.join(config, "gtk-4.0", "settings.ini"), "w") as f:
                f.write("[Settings]\n" + "".join(f"{k}={v}\n" for k, v in ajustes.items()))
        entorno = {k: v for k, v in os.environ.items() if k not in ("GTK_THEME", "WAYLAND_DISPLAY")}
        entorno["XDG_CONFIG_HOME"] = config
        if gtk_theme:
            entorno["GTK_THEME"] = gtk_theme
        falso = None
        if portal is not None:
            falso = subprocess.Popen([PORTAL] + ([] if readone else ["--sin-readone"]) + [str(portal)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            assert falso.stdout.readline().strip() == "listo"
        p = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24", PROGRAMA], env=entorno,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        reloj = threading.Timer(90, p.kill)
        reloj.start()
        estados, salida, pendientes = {}, [], list(cambios)
        try:
            for linea in p.stdout:
                salida.append(linea)
                if "E2E " not in linea:
                    continue
                partes = linea[linea.index("E2E "):].split()
                if partes[1] == "estado":
                    estados[partes[2]] = partes[3]
                elif partes[1] == "espera" and falso and pendientes:
                    falso.stdin.write(f"{pendientes.pop(0)}\n")
                    falso.stdin.flush()
            p.wait()
        finally:
            reloj.cancel()
            if falso:
                falso.stdin.close()
                falso.wait(timeout=10)
        return estados, "".join(salida)


# (what the desktop has, how the program is started, the portal's changes, what each step shows)
CASOS = [
    ("nada elegido", {}, (), [CLARO, CLARO, OSCURO, CLARO, CLARO, CLARO, CLARO]),
    ("GTK_THEME con la variante oscura", {"gtk_theme": "Adwaita:dark"}, (),
     [OSCURO, CLARO, OSCURO, OSCURO, OSCURO, OSCURO, OSCURO]),
    ("GTK_THEME con un tema -dark", {"gtk_theme": "Adwaita-dark"}, (),
     [OSCURO, CLARO, OSCURO, OSCURO, OSCURO, OSCURO, OSCURO]),
    ("un tema -dark en los ajustes de GTK", {"ajustes": {"gtk-theme-name": "Adwaita-dark"}}, (),
     [OSCURO, CLARO, OSCURO, OSCURO, OSCURO, OSCURO, OSCURO]),
    ("la preferencia oscura en los ajustes de GTK", {"ajustes": {"gtk-application-prefer-dark-theme": "1"}}, (),
     [OSCURO, CLARO, OSCURO, OSCURO, OSCURO, OSCURO, OSCURO]),
    ("el portal prefiere oscuro y cambia", {"portal": 1}, (2, 1),
     [OSCURO, CLARO, OSCURO, OSCURO, CLARO, CLARO, OSCURO]),
    ("el portal manda sobre GTK_THEME", {"portal": 2, "gtk_theme": "Adwaita:dark"}, (1, 2),
     [CLARO, CLARO, OSCURO, CLARO, OSCURO, OSCURO, CLARO]),
    ("el portal sin preferencia deja decidir a GTK",
     {"portal": 0, "ajustes": {"gtk-theme-name": "Adwaita-dark"}}, (2, 0),
     [OSCURO, CLARO, OSCURO, OSCURO, CLARO, CLARO, OSCURO]),
    ("un portal de la primera versión, sin ReadOne", {"portal": 1, "readone": False}, (2, 1),
     [OSCURO, CLARO, OSCURO, OSCURO, CLARO, CLARO, OSCURO]),
]


class Tema(unittest.TestCase):
    def test_la_consulta_y_la_pagina_muestran_el_tema_elegido_o_el_del_escritorio(self):
        for nombre, escritorio, cambios, esperado in CASOS:
            with self.subTest(nombre):
                estados, salida = correr(cambios=cambios, **escritorio)
                self.assertEqual([estados.get(p) for p in PASOS], esperado, salida[-3000:])


if __name__ == "__main__":
    unittest.main()
