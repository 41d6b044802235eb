"""Work that waits (dialogs, destinations that never take the bytes) leaves
every other command answering, and the end of input ends the run at once
whatever is in flight: status 0, nothing on standard error, no interpreter or
listener left behind, no file half-written. SIGTERM, SIGINT and SIGHUP take
the same end, with status 128 + the signal."""

import os
import signal
import tempfile
import time
import unittest

from orden import LectorLento, Orden, acepta, senales_por_defecto, vivo

EN_ESPERA = 32
SENALES = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]


def cerrar_entrada(o):
    """Closes zr-orden's input; its status and standard error once it ended."""
    o.proceso.stdin.close()
    codigo = o.proceso.wait(timeout=20)
    return codigo, o.proceso.stderr.read()


def senal(o, s, timeout=60):
    """Sends zr-orden a signal; its status and standard error once it ended."""
    o.proceso.send_signal(s)
    codigo = o.proceso.wait(timeout=timeout)
    return codigo, o.proceso.stderr.read()


class Espera(unittest.TestCase):
    def test_dialogos_y_destinos_que_no_toman_los_bytes_no_detienen_las_demas_ordenes(self):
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
            self.assertEqual(cerrar_entrada(o), (0, b""))


class FinDeLaEntrada(unittest.TestCase):
    def test_termina_con_una_lectura_un_interprete_y_una_espera_del_acceso_en_curso(self):
        with tempfile.TemporaryDirectory() as d, Orden() as o:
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
            self.assertEqual(cerrar_entrada(o), (0, b""))
            self.assertFalse(acepta(puerto))
            for _ in range(40):
                if not vivo(interprete):
                    break
                time.sleep(0.05)
            self.assertFalse(vivo(interprete))
            self.assertEqual([n for n in os.listdir(tempfile.gettempdir()) if n.startswith(f"zurvo-correr-{o.proceso.pid}-")], [])

    def test_una_escritura_empezada_se_termina(self):
        contenido = "x" * (48 << 20)
        for _ in range(3):
            with tempfile.TemporaryDirectory() as d, Orden() as o:
                o.soltar([d])
                o.enviar({"orden": "zr_proyecto_escribir",
                          "args": {"carpeta": d, "archivos": [{"nombre": "proyecto.json", "contenido": contenido}]},
                          "espera": False})
                destino = os.path.join(d, "proyecto.json")
                while not os.path.exists(destino):
                    time.sleep(0.001)
                self.assertEqual(cerrar_entrada(o), (0, b""))
                self.assertEqual(os.path.getsize(destino), len(contenido))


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


if __name__ == "__main__":
    unittest.main()
