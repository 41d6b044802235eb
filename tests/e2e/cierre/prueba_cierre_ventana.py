"""Closing the real window (a WM_DELETE_WINDOW, as the window manager sends on
Alt+F4) while each kind of work runs: the program ends within 2 seconds with
status 0 and nothing on standard error, and nothing it started is left.
SIGTERM, SIGINT and SIGHUP take the same end, with status 128 + the signal:
a save under way is written whole first."""

import json
import os
import queue
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import uuid

from orden import LectorLento, acepta, senales_por_defecto, vivo

PROGRAMA = os.environ["ZURVO_E2E_CIERRE"]
PEDIR_CIERRE = os.environ["PEDIR_CIERRE"]
SELECTOR_FALSO = os.environ["SELECTOR_FALSO"]
PLAZO = 2.0
SENALES = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def procesos_con_marca(marca):
    hallados = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if marca.encode() in f.read():
                    if vivo(pid):
                        hallados.append(int(pid))
        except OSError:
            pass
    return hallados


def procesos_que_quedan(marca):
    """The processes with the mark still running, once those that follow the
    program have had two seconds to end."""
    for _ in range(40):
        if not procesos_con_marca(marca):
            break
        time.sleep(0.05)
    return procesos_con_marca(marca)


class CerrarLaVentana(unittest.TestCase):
    def cerrar_con(self, escenario, conceder=(), antes_de_cerrar=None, pedidos_al_cuadro=0):
        """Runs the program with the scenario, closes its window once the work is
        under way; the lines the page announced. The time runs from the first
        request that reaches the window itself: an open question box takes the
        ones before (pedidos_al_cuadro), as a window manager's Alt+F4 does."""
        marca = str(uuid.uuid4())
        env = dict(os.environ, ZURVO_CIERRE_ESCENARIO=json.dumps(escenario),
                   ZURVO_CIERRE_CONCEDER=":".join(conceder), ZURVO_CIERRE_MARCA=marca)
        p = subprocess.Popen([PROGRAMA], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        lineas = queue.Queue()
        threading.Thread(target=lambda: [lineas.put(l.decode().strip()) for l in p.stdout], daemon=True).start()
        avisos = []
        try:
            while "CIERRE en curso" not in avisos:
                avisos.append(lineas.get(timeout=180))
            if antes_de_cerrar:
                antes_de_cerrar()
            pedidos = []
            # Asked again while it runs, as a user presses Alt+F4 again.
            while p.poll() is None and len(pedidos) < 120:
                pedidos.append(time.monotonic())
                subprocess.run([PEDIR_CIERRE, str(p.pid)], stderr=subprocess.DEVNULL)
                try:
                    p.wait(timeout=0.25)
                except subprocess.TimeoutExpired:
                    pass
            codigo = p.wait(timeout=1)
            tardo = time.monotonic() - pedidos[min(pedidos_al_cuadro, len(pedidos) - 1)]
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        error = p.stderr.read().decode(errors="replace")
        self.assertEqual(codigo, 0, error)
        self.assertEqual(error, "")
        self.assertLess(tardo, PLAZO)
        # The web processes follow the window; nothing the program started stays.
        self.assertEqual(procesos_que_quedan(marca), [])
        return avisos

    def test_mientras_se_abre_un_archivo_de_varios_gigas(self):
        with tempfile.TemporaryDirectory() as d:
            grande = os.path.join(d, "grande.csv")
            with open(grande, "wb") as f:
                f.truncate(4 << 30)
            self.cerrar_con({"progreso": True, "llamadas": [{"orden": "zr_abrir", "args": {"ruta": grande}}]},
                            conceder=[grande])

    def test_mientras_el_bucle_tiene_trabajo_para_la_ventana_sin_parar(self):
        # Work posted until the very end (events for the page, looks at the
        # window) finds no window once it is gone.
        for _ in range(3):
            self.cerrar_con({"sinPausa": True})

    def test_mientras_corre_un_interprete(self):
        with tempfile.TemporaryDirectory() as d:
            marca = os.path.join(d, "pid")
            script = f"import os, time\nopen({marca!r}, 'w').write(str(os.getpid()))\ntime.sleep(120)\n"

            def interprete_en_marcha():
                while not (os.path.exists(marca) and os.path.getsize(marca) > 0):
                    time.sleep(0.05)

            llamada = {"orden": "zr_correr", "args": {"interprete": "python", "script": script, "datosCsv": "a\n"}}
            self.cerrar_con({"llamadas": [llamada], "tras": 0}, antes_de_cerrar=interprete_en_marcha)
            with open(marca) as f:
                self.assertFalse(vivo(int(f.read())))

    def test_mientras_espera_la_vuelta_del_acceso(self):
        avisos = self.cerrar_con({"acceso": True, "tras": 300})
        puerto = int(next(a for a in avisos if a.startswith("CIERRE puerto ")).split()[-1])
        self.assertFalse(acepta(puerto))

    def test_mientras_lee_bloques_sin_parar(self):
        with tempfile.TemporaryDirectory() as d:
            datos = os.path.join(d, "datos.csv")
            with open(datos, "wb") as f:
                f.write(os.urandom(4 << 20))
            bloque = {"orden": "zr_bloque", "args": {"ruta": datos, "desde": 0, "tam": 4 << 20}}
            self.cerrar_con({"bucle": bloque}, conceder=[datos])

    def test_mientras_escribe_un_proyecto_el_archivo_queda_entero(self):
        largo = 32 << 20
        with tempfile.TemporaryDirectory() as d:
            escribir = {"orden": "zr_proyecto_escribir",
                        "args": {"carpeta": d, "archivos": [{"nombre": "proyecto.json", "contenido": ""}]}}
            self.cerrar_con({"bucle": escribir, "relleno": largo}, conceder=[d])
            self.assertEqual(os.path.getsize(os.path.join(d, "proyecto.json")), largo)

    def test_con_una_pregunta_abierta(self):
        self.cerrar_con({"pregunta": True, "tras": 500}, pedidos_al_cuadro=1)


class SenalesEnLaVentana(unittest.TestCase):
    def setUp(self):
        senales_por_defecto(SENALES)

    def test_una_senal_durante_un_guardado_deja_el_destino_entero(self):
        lineas = 155_000  # 1,240,000 bytes
        esperado = "".join(f"{i:07d}\n" for i in range(lineas)).encode()
        for s in SENALES:
            with self.subTest(s.name), tempfile.TemporaryDirectory() as d:
                fifo = os.path.join(d, "destino")
                os.mkfifo(fifo)
                # The save dialog answers with the FIFO, through the desktop portal.
                selector = subprocess.Popen([SELECTOR_FALSO, fifo], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            text=True)
                p = None
                try:
                    self.assertEqual(selector.stdout.readline().strip(), "listo")
                    marca = str(uuid.uuid4())
                    env = dict(os.environ, GDK_DEBUG="portals", ZURVO_CIERRE_MARCA=marca,
                               ZURVO_CIERRE_ESCENARIO=json.dumps({"guardar": lineas}))
                    p = subprocess.Popen([PROGRAMA], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
                    salida = threading.Thread(target=p.stdout.read, daemon=True)
                    salida.start()
                    lector = LectorLento(fifo)
                    self.assertTrue(lector.llegaron.wait(180))
                    p.send_signal(s)
                    leidos = lector.esperar(120)
                    codigo = p.wait(timeout=60)
                    tardo = time.monotonic() - lector.fin
                    salida.join(30)
                    error = p.stderr.read().decode(errors="replace")
                finally:
                    if p:
                        if p.poll() is None:
                            p.kill()
                            p.wait()
                        p.stdout.close()
                        p.stderr.close()
                    selector.stdin.close()
                    selector.wait(10)
                    selector.stdout.close()
                self.assertEqual((codigo, error), (128 + s, ""))
                self.assertEqual(len(leidos), len(esperado))
                self.assertEqual(leidos, esperado)
                # Once the last byte is written the program ends, and nothing it started stays.
                self.assertLess(tardo, PLAZO)
                self.assertEqual(procesos_que_quedan(marca), [])


if __name__ == "__main__":
    unittest.main()
