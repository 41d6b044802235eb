"""The command channel: routing by exact name, argument refusals, the host's record and theme."""

import unittest

from orden import Orden

INFO = {
    "arquitectura", "armadel", "escritorio", "formatos", "formatosEnteros", "llavero", "nucleo", "so",
}


class Enrutado(unittest.TestCase):
    def test_nombres_fuera_de_la_tabla(self):
        with Orden() as o:
            for nombre in ["zr_INFO", "Zr_info", "zr_info ", " zr_info", "zr_inf", "zr_", "", "zr_info\u00a0"]:
                with self.subTest(nombre=nombre):
                    self.assertEqual(o.error(nombre), f"Command {nombre} not found")

    def test_otro_origen_no_llega_a_ninguna_orden(self):
        with Orden() as o:
            self.assertEqual(o.error("zr_info", origen="remoto"), "call dropped")
            self.assertEqual(o.error("zr_bloque", {"ruta": "/x", "desde": 0, "tam": 1}, origen="remoto"),
                             "call dropped")

    def test_info_es_siempre_el_mismo_registro(self):
        with Orden() as o:
            a = o.ok("zr_info")
            b = o.ok("zr_info", {"estado": "x", "otra": 1})
            self.assertEqual(a, b)
            self.assertEqual(set(a), INFO)
            self.assertEqual(a["formatos"], ["csv", "tsv", "txt", "psv", "tab", "dat"])
            self.assertEqual(a["escritorio"], "0.1.0")
            self.assertEqual(a["nucleo"], "0.1.0")
            self.assertEqual(a["armadel"], "2.11.5")
            self.assertEqual(a["so"], "linux")
            self.assertIs(a["llavero"], True)


class Argumentos(unittest.TestCase):
    def test_tipos_incorrectos_y_ausentes(self):
        casos = [
            ({}, "command zr_tema missing required key tema"),
            ({"tema": None}, "invalid type: null, expected a string"),
            ({"tema": 5}, "invalid type: integer `5`, expected a string"),
            ({"tema": 1.5}, "invalid type: floating point `1.5`, expected a string"),
            ({"tema": True}, "invalid type: boolean `true`, expected a string"),
            ({"tema": ["claro"]}, "invalid type: sequence, expected a string"),
            ({"tema": {"a": 1}}, "invalid type: map, expected a string"),
        ]
        with Orden() as o:
            for args, detalle in casos:
                with self.subTest(args=args):
                    self.assertEqual(
                        o.error("zr_tema", args), f"invalid args `tema` for command `zr_tema`: {detalle}"
                    )


class Tema(unittest.TestCase):
    def test_valores(self):
        with Orden() as o:
            for tema in ["claro", "oscuro", "auto"]:
                self.assertIsNone(o.ok("zr_tema", {"tema": tema}))
            for tema in ["Claro", "CLARO", " claro", "dark", ""]:
                with self.subTest(tema=tema):
                    self.assertEqual(
                        o.error("zr_tema", {"tema": tema}),
                        f"«{tema}» no es un tema de Zurvo (auto, claro, oscuro).",
                    )


if __name__ == "__main__":
    unittest.main()
