"""The facility commands the page relies on, through the gate, on the headless back end."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from orden import ZR_ORDEN, Orden


def args_invalidos(clave, orden, detalle):
    return f"invalid args `{clave}` for command `{orden}`: {detalle}"


def esperar_imagen_nueva(enlace, segundos=30):
    """Waits until the process behind /proc/PID/exe runs a file that is still on disk."""
    limite = time.monotonic() + segundos
    while time.monotonic() < limite:
        try:
            destino = os.readlink(enlace)
        except FileNotFoundError:  # in the middle of the exec
            destino = " (deleted)"
        if not destino.endswith(" (deleted)"):
            return destino
        time.sleep(0.02)
    raise AssertionError("the program was not executed again")


class Eventos(unittest.TestCase):
    def test_escuchar_emitir_y_dejar_de_escuchar(self):
        with Orden() as o:
            a = o.ok("plugin:event|listen", {"event": "zr://progreso"})
            b = o.ok("plugin:event|listen", {"event": "armadel://drag-drop"})
            self.assertNotEqual(a, b)
            eventos, r = o.llamar("plugin:event|emit", {"event": "mio", "payload": {"n": [1, 2]}})
            self.assertIsNone(r["ok"])
            self.assertEqual(eventos, [{"evento": "mio", "carga": {"n": [1, 2]}}])
            eventos, _ = o.llamar("plugin:event|emit_to", {"target": "main", "event": "mio"})
            self.assertEqual(eventos, [{"evento": "mio", "carga": None}])
            eventos, _ = o.llamar("plugin:event|emit_to", {"target": {"kind": "Any"}, "event": "mio", "payload": 1})
            self.assertEqual(eventos, [{"evento": "mio", "carga": 1}])
            eventos, r = o.llamar("plugin:event|emit_to", {"target": "otra", "event": "mio", "payload": 1})
            self.assertEqual((eventos, r["ok"]), ([], None))
            self.assertIsNone(o.ok("plugin:event|unlisten", {"event": "zr://progreso", "eventId": a}))

    def test_argumentos_mal_formados(self):
        casos = [
            ("listen", {}, "event", "command listen missing required key event"),
            ("listen", {"event": 5}, "event", "invalid type: integer `5`, expected a string"),
            ("listen", {"event": ""}, "event", None),
            ("listen", {"event": "con espacio"}, "event", None),
            ("emit", {"event": "a b"}, "event", None),
            ("unlisten", {"event": "a"}, "eventId", "command unlisten missing required key eventId"),
            ("unlisten", {"event": "a", "eventId": "1"}, "eventId", 'invalid type: string "1", expected u32'),
            ("unlisten", {"event": "a", "eventId": -1}, "eventId", "invalid value: integer `-1`, expected u32"),
            ("emit_to", {"event": "a"}, "target", "command emit_to missing required key target"),
            ("emit_to", {"event": "a", "target": 3}, "target", "invalid type: integer `3`, expected a string or a map"),
        ]
        nombre = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."
        with Orden() as o:
            for orden, args, clave, detalle in casos:
                with self.subTest(orden=orden, args=args):
                    eventos, r = o.llamar(f"plugin:event|{orden}", args)
                    self.assertEqual(r.get("error"), args_invalidos(clave, orden, detalle or nombre))
                    self.assertEqual(eventos, [])
            self.assertEqual(o.ok("plugin:event|listen", {"event": "a"}), 1)


class Dialogos(unittest.TestCase):
    def test_alert_no_espera_y_las_preguntas_contestan_si_o_no(self):
        with Orden() as o:
            # message without a cancel label is not awaited: no dialog answer is taken from the queue
            o.dialogo("/tmp/queda")
            self.assertIsNone(o.ok("plugin:dialog|message", {"title": "Zurvo", "message": "Hola"}))
            self.assertIs(o.ok("plugin:dialog|confirm", {"title": "Zurvo", "message": "¿Seguro?"}), True)
            o.dialogo(None)
            self.assertIs(o.ok("plugin:dialog|confirm", {"message": "¿Seguro?"}), False)
            # no answer at all: the box was closed, which is a no
            self.assertIs(o.ok("plugin:dialog|confirm", {"message": "¿Seguro?"}), False)
            o.dialogo("sí")
            pregunta = {"message": "¿Borrar?", "okLabel": "Sí", "cancelLabel": "No", "kind": "warning"}
            self.assertIs(o.ok("plugin:dialog|message", pregunta), True)
            o.dialogo(None)
            self.assertIs(o.ok("plugin:dialog|message", pregunta), False)

    def test_abrir_y_guardar(self):
        with Orden() as o:
            o.dialogo("/tmp/datos.csv")
            filtros = [{"name": "Datos", "extensions": ["csv", "tsv"]}]
            self.assertEqual(o.ok("plugin:dialog|open", {"title": "Abrir", "filters": filtros}), "/tmp/datos.csv")
            o.dialogo(None)
            self.assertIsNone(o.ok("plugin:dialog|open", {"directory": True}))
            o.dialogo("/tmp/salida.json")
            self.assertEqual(o.ok("plugin:dialog|save", {"defaultPath": "/x/perfil.json"}), "/tmp/salida.json")

    def test_argumentos_mal_formados(self):
        casos = [
            ("message", {}, "message", "command message missing required key message"),
            # A required key given as null is there, of the wrong type: the same text as the commands'.
            ("message", {"message": None}, "message", "invalid type: null, expected a string"),
            ("message", {"message": 1}, "message", "invalid type: integer `1`, expected a string"),
            ("message", {"message": "a", "title": ["x"]}, "title", "invalid type: sequence, expected a string"),
            ("message", {"message": "a", "kind": "grave"}, "kind",
             "unknown variant `grave`, expected one of `info`, `warning`, `error`"),
            ("confirm", {"message": "a", "cancelLabel": False}, "cancelLabel",
             "invalid type: boolean `false`, expected a string"),
            ("open", {"directory": "sí"}, "directory", 'invalid type: string "sí", expected a boolean'),
            ("open", {"filters": {}}, "filters", "invalid type: map, expected a sequence"),
            ("open", {"filters": [{"name": "a"}]}, "filters", "each filter needs an `extensions` sequence"),
            ("save", {"defaultPath": 2.5}, "defaultPath", "invalid type: floating point `2.5`, expected a string"),
        ]
        with Orden() as o:
            for orden, args, clave, detalle in casos:
                with self.subTest(orden=orden, args=args):
                    o.dialogo("/tmp/sin-usar")
                    self.assertEqual(o.error(f"plugin:dialog|{orden}", args), args_invalidos(clave, orden, detalle))
            # The refused calls took no answer from the queue: the first queued one is still there.
            self.assertEqual(o.ok("plugin:dialog|open", {}), "/tmp/sin-usar")


class Consultas(unittest.TestCase):
    def test_aplicacion(self):
        casos = {"name": "Zurvo", "version": "1.0.19", "identifier": "com.zurvo.escritorio",
                 "framework_version": "2.11.5", "bundle_type": None, "supports_multiple_windows": False}
        with Orden() as o:
            for orden, esperado in casos.items():
                with self.subTest(orden=orden):
                    self.assertEqual(o.ok(f"plugin:app|{orden}"), esperado)

    def test_ventana_principal(self):
        casos = {
            "title": "Zurvo", "inner_size": {"width": 1360, "height": 900},
            "outer_size": {"width": 1360, "height": 900}, "scale_factor": 1.0, "theme": "light",
            "is_maximized": False, "is_minimized": False, "is_fullscreen": False, "is_visible": True,
            "is_focused": True, "is_decorated": True, "is_resizable": True, "is_closable": True,
            "is_always_on_top": False, "get_all_windows": ["main"], "available_monitors": [],
            "primary_monitor": None, "current_monitor": None,
        }
        with Orden() as o:
            for orden, esperado in casos.items():
                with self.subTest(orden=orden):
                    self.assertEqual(o.ok(f"plugin:window|{orden}"), esperado)
            self.assertEqual(o.ok("plugin:webview|webview_size"), {"width": 1360, "height": 900})
            self.assertEqual(o.ok("plugin:webview|webview_position"), {"x": 0, "y": 0})
            self.assertEqual(o.ok("plugin:webview|get_all_webviews"), [{"label": "main", "windowLabel": "main"}])
            self.assertIsNone(o.ok("plugin:window|monitor_from_point", {"x": 10, "y": 10}))

    def test_cambios_que_la_ventana_refleja(self):
        with Orden() as o:
            self.assertIsNone(o.ok("zr_tema", {"tema": "oscuro"}))
            self.assertEqual(o.ok("plugin:window|theme"), "dark")
            self.assertIsNone(o.ok("plugin:window|internal_toggle_maximize"))
            self.assertIs(o.ok("plugin:window|is_maximized"), True)
            self.assertIsNone(o.ok("plugin:window|internal_toggle_maximize", {"label": "main"}))
            self.assertIs(o.ok("plugin:window|is_maximized"), False)

    def test_lo_que_no_se_puede_contestar(self):
        with Orden() as o:
            self.assertEqual(o.error("plugin:window|title", {"label": "otra"}), "window not found: otra")
            self.assertEqual(o.error("plugin:window|internal_toggle_maximize", {"label": "otra"}),
                             "window not found: otra")
            self.assertEqual(o.error("plugin:window|inner_position"),
                             "the window position is not available on this display server")
            self.assertEqual(o.error("plugin:window|cursor_position"),
                             "the cursor position is not available on this display server")
            self.assertEqual(o.error("plugin:window|monitor_from_point", {"x": "1", "y": 0}),
                             args_invalidos("x", "monitor_from_point", 'invalid type: string "1", expected f64'))
            self.assertEqual(o.error("plugin:window|title", {"label": 1}),
                             args_invalidos("label", "title", "invalid type: integer `1`, expected a string"))
            # Granted, but with nothing on this platform to answer it.
            self.assertEqual(o.error("plugin:menu|new"), "Command plugin:menu|new not found")


class Proceso(unittest.TestCase):
    def test_exit_con_codigo(self):
        for args, codigo in [({"code": 7}, 7), ({}, 0), ({"code": 0}, 0)]:
            with self.subTest(args=args):
                r = subprocess.run([ZR_ORDEN, "plugin:process|exit", json.dumps(args)],
                                   capture_output=True, timeout=30)
                self.assertEqual(r.returncode, codigo)
                self.assertEqual(r.stdout, b"")

    def test_exit_con_codigo_invalido_no_sale(self):
        with Orden() as o:
            self.assertEqual(o.error("plugin:process|exit", {"code": "7"}),
                             args_invalidos("code", "exit", 'invalid type: string "7", expected i32'))
            self.assertEqual(o.ok("plugin:app|name"), "Zurvo")

    def test_restart_vuelve_a_ejecutar_el_programa(self):
        with tempfile.TemporaryDirectory() as d:
            programa = os.path.join(d, "zr-orden")
            shutil.copy2(ZR_ORDEN, programa)
            p = subprocess.Popen([programa], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                p.stdin.write(b'{"orden": "plugin:app|name"}\n')
                p.stdin.flush()
                self.assertEqual(p.stdout.readline(), b'{"ok":"Zurvo","orden":"plugin:app|name"}\n')
                # Put a new file at the program's path: the running image is then "(deleted)"
                # until the restart executes the path again.
                nuevo = programa + ".nuevo"
                shutil.copy2(ZR_ORDEN, nuevo)
                os.rename(nuevo, programa)
                enlace = f"/proc/{p.pid}/exe"
                self.assertTrue(os.readlink(enlace).endswith(" (deleted)"))
                p.stdin.write(b'{"orden": "plugin:process|restart"}\n')
                p.stdin.flush()
                self.assertEqual(esperar_imagen_nueva(enlace), programa)
                salida, _ = p.communicate(b'{"orden": "plugin:app|name"}\n', timeout=30)
                self.assertEqual(salida, b'{"ok":"Zurvo","orden":"plugin:app|name"}\n')
                self.assertEqual(p.returncode, 0)
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()


if __name__ == "__main__":
    unittest.main()
