"""The permission gate in front of the framework's facility commands."""

import unittest

from orden import Orden


def acl(clave):
    return f"Command {clave} not allowed by ACL"


class Puerta(unittest.TestCase):
    def test_rechaza_lo_que_ninguna_concesion_cubre(self):
        casos = [
            # window-changing commands and commands outside the grants
            ("plugin:window|set_title", {"title": "x"}, {}),
            ("plugin:window|set_theme", {"theme": "dark"}, {}),
            ("plugin:window|set_size", {}, {}),
            ("plugin:window|close", {}, {}),
            ("plugin:window|maximize", {}, {}),
            ("plugin:webview|set_webview_zoom", {}, {}),
            ("plugin:app|app_hide", {}, {}),
            ("plugin:dialog|ask", {"message": "¿Sí?"}, {}),
            # unknown areas and commands, malformed keys
            ("plugin:shell|open", {}, {}),
            ("plugin:fs|read_file", {}, {}),
            ("plugin:event|nada", {}, {}),
            ("plugin:event", {}, {}),
            ("plugin:|listen", {}, {}),
            ("plugin:event|listen|", {"event": "a"}, {}),
            ("plugin:Event|listen", {"event": "a"}, {}),
            # granted keys from another window or a remote page
            ("plugin:event|listen", {"event": "a"}, {"ventana": "otra"}),
            ("plugin:event|listen", {"event": "a"}, {"ventana": "main2"}),
            ("plugin:event|listen", {"event": "a"}, {"ventana": ""}),
            ("plugin:event|listen", {"event": "a"}, {"origen": "remoto"}),
            ("plugin:updater|check", {}, {"origen": "remoto"}),
            ("plugin:process|restart", {}, {"origen": "remoto"}),
            ("plugin:process|exit", {"code": 3}, {"ventana": "otra"}),
            ("plugin:dialog|confirm", {"message": "¿Seguro?"}, {"origen": "remoto"}),
        ]
        with Orden() as o:
            for clave, args, extra in casos:
                with self.subTest(clave=clave, **extra):
                    eventos, r = o.llamar(clave, args, **extra)
                    self.assertEqual(r, {"orden": clave, "error": acl(clave)})
                    self.assertEqual(eventos, [])
            # Nothing refused had an effect: the process still answers, and no listener was added.
            self.assertEqual(o.ok("plugin:event|listen", {"event": "a"}), 1)

    def test_lo_concedido_pasa_desde_main_y_local(self):
        with Orden() as o:
            self.assertEqual(o.ok("plugin:app|name"), "Zurvo")
            self.assertEqual(o.ok("plugin:window|title", None, ventana="main", origen="local"), "Zurvo")
            self.assertIsInstance(o.ok("plugin:event|listen", {"event": "zr://progreso"}), int)

    def test_las_ordenes_propias_no_pasan_por_la_puerta(self):
        with Orden() as o:
            for extra in [{"ventana": "otra"}, {"origen": "remoto"}, {"ventana": "x", "origen": "remoto"}]:
                with self.subTest(**extra):
                    self.assertEqual(o.ok("zr_info", None, **extra)["so"], "linux")
                    self.assertEqual(o.error("zr_nada", None, **extra), "Command zr_nada not found")


if __name__ == "__main__":
    unittest.main()
