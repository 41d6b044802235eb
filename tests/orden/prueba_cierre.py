"""Work that waits (dialogs, destinations that take the bytes late) leaves
every other command answering. The end of input answers every call already
read, then ends the run: status 0 when every reply went out. SIGTERM, SIGINT
and SIGHUP end it at once the way closing the window does, whatever is in
flight: a write under way is finished, no interpreter, listener or temporary
folder is left, and the status is 128 + the signal."""

import json
import os
import signal
import subprocess
import tempfile
import time
import unittest

from orden import ZR_ORDEN, LectorLento, Orden, acepta, senales_por_defecto, vivo

EN_ESPERA = 32
SENALES = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def cerrar_entrada(o, timeout=60):
    """Closes zr-orden's input; its status and standard error once it ended."""
    o.proceso.stdin.close()
    codigo = o.proceso.wait(timeout=timeout)
    return codigo, o.proceso.stderr.read()


def senal(o, s, timeout=60):
    """Sends zr-orden a signal; its status and standard error once it ended."""
    o.proceso.send_signal(s)
    codigo = o.proceso.wait(timeout=timeout)
    return codigo, o.proceso.stderr.read()


def restantes(o):
    """The lines zr-orden wrote that the test has not taken, once it ended."""
    lineas = []
    while (r := o.siguiente(timeout=30)) is not None:
        lineas.append(r)
    return lineas


def escribe_en(pid, carpeta):
    """Whether process `pid` holds open a file of `carpeta` (not the folder itself)."""
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(carpeta + "/"):
                return True
        except OSError:
            pass
    return False


class Espera(unittest.TestCase):
    def test_dialogos_y_destinos_que_toman_los_bytes_tarde_no_detienen_las_demas_ordenes(self):
        with tempfile.TemporaryDirectory() as d, Orden() as o:
            datos = os.path.join(d, "datos.csv")
            with open(datos, "w") as f:
                f.write("a,b\n1,2\n")
            o.soltar([datos])
            for i in range(EN_ESPERA):
                fifo = os.path.join(d, f"destino-{i}")
                os.mkfifo(fifo)
                o.dialogo(fifo)
                o.enviar({"orden": "zr_guardar_texto", "args": {"nombre": "x.txt", "contenido": "x"}, "espera": False})
            for _ in range(EN_ESPERA):
                o.enviar({"orden": "zr_huella", "args": {"ruta": datos}, "espera": False})
            huellas = 0
            while huellas < EN_ESPERA:
                r = o.siguiente(timeout=60)
                self.assertIsNotNone(r)
                self.assertEqual(r["orden"], "zr_huella", r)
                self.assertIn("ok", r)
                huellas += 1
            # The destinations take their bytes at last; the end of input waits for those saves.
            for i in range(EN_ESPERA):
                with open(os.path.join(d, f"destino-{i}"), "rb") as f:
                    self.assertEqual(f.read(), b"x")
            self.assertEqual(cerrar_entrada(o), (0, b""))
            guardados = restantes(o)
            self.assertEqual(sorted(r["ok"] for r in guardados),
                             sorted(os.path.join(d, f"destino-{i}") for i in range(EN_ESPERA)))


class FinDeLaEntrada(unittest.TestCase):
    def test_cada_llamada_leida_se_responde_antes_de_terminar(self):
        with tempfile.TemporaryDirectory() as d:
            datos = os.path.join(d, "datos.csv")
            with open(datos, "w") as f:
                f.write("a,b\n1,2\n")
            tardio = os.path.join(d, "tardio")
            os.mkfifo(tardio)
            casos = [
                ("huellas", [{"orden": "zr_huella", "args": {"ruta": datos}}] * 3, None),
                ("un intérprete que tarda", [{"orden": "zr_correr", "args": {
                    "interprete": "python", "script": "import time\ntime.sleep(1.5)\nprint('hecho')",
                    "datosCsv": ""}}], None),
                ("un fallo también es una respuesta", [{"orden": "zr_bloque", "args": {
                    "ruta": datos, "desde": 0, "tam": 0}}], None),
                ("un destino que toma los bytes tarde", [{"orden": "zr_guardar_texto", "args": {
                    "nombre": "x.txt", "contenido": "tarde"}}], tardio),
                ("una orden desconocida", [{"orden": "zr_nada"}], None),
            ]
            for nombre, llamadas, destino in casos:
                with self.subTest(nombre), Orden() as o:
                    o.soltar([datos])
                    if destino:
                        o.dialogo(destino)
                    for ll in llamadas:
                        o.enviar(dict(ll, espera=False))
                    o.proceso.stdin.close()
                    if destino:
                        # Half a second after the input ended, the reader comes.
                        time.sleep(0.5)
                        self.assertIsNone(o.proceso.poll())
                        with open(destino, "rb") as f:
                            self.assertEqual(f.read(), b"tarde")
                    self.assertEqual((o.proceso.wait(timeout=120), o.proceso.stderr.read()), (0, b""))
                    respuestas = restantes(o)
                    self.assertEqual([r["orden"] for r in respuestas], [ll["orden"] for ll in llamadas])
                    for r in respuestas:
                        self.assertTrue("ok" in r or "error" in r, r)

    def test_una_respuesta_que_no_sale_deja_estado_de_fallo(self):
        with tempfile.TemporaryDirectory() as d:
            datos = os.path.join(d, "datos.csv")
            with open(datos, "w") as f:
                f.write("a\n1\n")
            entrada = "".join(json.dumps(l) + "\n" for l in [
                {"soltar": [datos]},
                {"orden": "zr_huella", "args": {"ruta": datos}, "espera": False},
                {"orden": "zr_info", "espera": False}])
            # A full disk under the output; and an output whose reader is gone.
            with open("/dev/full", "wb") as lleno:
                r = subprocess.run([ZR_ORDEN], input=entrada.encode(), stdout=lleno, stderr=subprocess.PIPE,
                                   timeout=60)
            self.assertEqual((r.returncode, r.stderr), (1, b""))
            p = subprocess.Popen([ZR_ORDEN], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            p.stdout.close()
            p.stdin.write(entrada.encode())
            p.stdin.close()
            self.assertEqual((p.wait(timeout=60), p.stderr.read()), (1, b""))
            p.stderr.close()
            # The same calls with an output that takes them: all went out.
            r = subprocess.run([ZR_ORDEN], input=entrada.encode(), capture_output=True, timeout=60)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(len(r.stdout.splitlines()), 3)

    def test_una_linea_mal_formada_deja_responder_lo_leido_antes(self):
        with tempfile.TemporaryDirectory() as d:
            datos = os.path.join(d, "datos.csv")
            with open(datos, "w") as f:
                f.write("a\n1\n")
            with Orden() as o:
                o.soltar([datos])
                script = "import time\ntime.sleep(1)\nprint('hecho')"
                o.enviar({"orden": "zr_correr", "args": {"interprete": "python", "script": script, "datosCsv": ""},
                          "espera": False})
                o.enviar({"orden": "zr_huella", "args": {"ruta": datos}, "espera": False})
                o.proceso.stdin.write(b"{no es json\n")
                o.proceso.stdin.flush()
                codigo = o.proceso.wait(timeout=60)
                self.assertEqual(codigo, 2)
                self.assertIn(b"mal formada", o.proceso.stderr.read())
                self.assertEqual(sorted(r["orden"] for r in restantes(o) if "ok" in r), ["zr_correr", "zr_huella"])

    def test_una_escritura_empezada_se_termina(self):
        contenido = "x" * (48 << 20)
        for _ in range(3):
            with tempfile.TemporaryDirectory() as d, Orden() as o:
                o.soltar([d])
                o.enviar({"orden": "zr_proyecto_escribir",
                          "args": {"carpeta": d, "archivos": [{"nombre": "proyecto.json", "contenido": contenido}]},
                          "espera": False})
                destino = os.path.join(d, "proyecto.json")
                # The new file is written beside its name, unnamed: the write has
                # started once zr-orden holds a file of the folder open.
                while not escribe_en(o.proceso.pid, d) and not os.path.exists(destino):
                    time.sleep(0.001)
                self.assertEqual(cerrar_entrada(o), (0, b""))
                self.assertEqual(os.path.getsize(destino), len(contenido))
                self.assertEqual(os.listdir(d), ["proyecto.json"])
                escritos = [{"bytes": len(contenido), "nombre": "proyecto.json"}]
                self.assertEqual(restantes(o), [{"ok": {"carpeta": d, "escritos": escritos},
                                                 "orden": "zr_proyecto_escribir"}])


class Senales(unittest.TestCase):
    def setUp(self):
        senales_por_defecto(SENALES)

    def test_una_senal_ignorada_desde_el_arranque_sigue_ignorada(self):
        anterior = signal.signal(signal.SIGHUP, signal.SIG_IGN)
        try:
            o = Orden()
        finally:
            signal.signal(signal.SIGHUP, anterior)
        with o:
            self.assertEqual(o.ok("zr_info")["nucleo"], "0.1.0")
            o.proceso.send_signal(signal.SIGHUP)
            self.assertEqual(o.ok("zr_info")["nucleo"], "0.1.0")
            self.assertEqual(cerrar_entrada(o), (0, b""))

    def test_una_senal_durante_un_guardado_deja_el_destino_entero(self):
        contenido = "".join(f"{i:07d}\n" for i in range(155_000))  # 1,240,000 bytes
        for s in SENALES:
            with self.subTest(s.name), tempfile.TemporaryDirectory() as d, Orden() as o:
                fifo = os.path.join(d, "destino")
                os.mkfifo(fifo)
                o.dialogo(fifo)
                o.enviar({"orden": "zr_guardar_texto", "args": {"nombre": "x.txt", "contenido": contenido},
                          "espera": False})
                lector = LectorLento(fifo)
                self.assertTrue(lector.llegaron.wait(60))
                self.assertEqual(senal(o, s), (128 + s, b""))
                leidos = lector.esperar(60)
                self.assertEqual(len(leidos), len(contenido))
                self.assertEqual(leidos, contenido.encode())

    def test_una_senal_termina_al_momento_con_lo_que_haya_en_curso(self):
        for s in SENALES:
            with self.subTest(s.name), tempfile.TemporaryDirectory() as d, Orden() as o:
                grande = os.path.join(d, "grande.csv")
                with open(grande, "wb") as f:
                    f.truncate(4 << 30)
                marca = os.path.join(d, "pid")
                script = f"import os, time\nopen({marca!r}, 'w').write(str(os.getpid()))\ntime.sleep(120)\n"
                o.soltar([grande])
                puerto = o.ok("zr_acceso_escuchar")["puerto"]
                o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
                o.enviar({"orden": "zr_correr", "args": {"interprete": "python", "script": script, "datosCsv": "a\n"},
                          "espera": False})
                o.enviar({"orden": "zr_abrir", "args": {"ruta": grande}, "espera": False})
                while not (os.path.exists(marca) and os.path.getsize(marca) > 0):
                    time.sleep(0.05)
                with open(marca) as f:
                    interprete = int(f.read())
                # The open is under way: its progress is on the output.
                self.assertEqual(o.siguiente(timeout=60)["evento"], "zr://progreso")
                # The input is still open: the signal does not wait for it, nor for the calls.
                self.assertEqual(senal(o, s), (128 + s, b""))
                self.assertFalse(acepta(puerto))
                for _ in range(40):
                    if not vivo(interprete):
                        break
                    time.sleep(0.05)
                self.assertFalse(vivo(interprete))
                self.assertEqual([n for n in os.listdir(tempfile.gettempdir())
                                  if n.startswith(f"zurvo-correr-{o.proceso.pid}-")], [])

    def test_una_senal_tras_el_fin_de_la_entrada_no_espera_las_respuestas(self):
        with Orden() as o:
            puerto = o.ok("zr_acceso_escuchar")["puerto"]
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
            o.proceso.stdin.close()
            # The sign-in wait has ten minutes of its own; the input's end waits for it.
            time.sleep(0.5)
            self.assertIsNone(o.proceso.poll())
            self.assertEqual(senal(o, signal.SIGTERM), (128 + signal.SIGTERM, b""))
            self.assertFalse(acepta(puerto))


if __name__ == "__main__":
    unittest.main()
