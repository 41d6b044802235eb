"""The driver's input lines: every valid JSON object of the documented forms reaches the
dispatcher, whatever its numbers or size; anything else ends the stream as malformed."""

import subprocess
import unittest

from orden import ZR_ORDEN, Orden

BLOQUE = "invalid args `{}` for command `zr_bloque`: "


class LineasValidas(unittest.TestCase):
    def enviar_crudo(self, o, linea):
        o.proceso.stdin.write(linea.encode() + b"\n")
        o.proceso.stdin.flush()
        return o.siguiente()

    def test_la_decodificacion_de_argumentos_responde_y_el_flujo_sigue(self):
        casos = [
            ('{"ruta":"/x","desde":18446744073709551616,"tam":1}',
             BLOQUE.format("desde") + "invalid value: integer `18446744073709551616`, expected u64"),
            ('{"ruta":"/x","desde":0,"tam":-99999999999999999999}',
             BLOQUE.format("tam") + "invalid value: integer `-99999999999999999999`, expected u64"),
            ('{"ruta":"/x","desde":1e400,"tam":1}',
             BLOQUE.format("desde") + "invalid type: floating point `1e400`, expected u64"),
            ('{"ruta":"/x","desde":1E3,"tam":1}',
             BLOQUE.format("desde") + "invalid type: floating point `1E3`, expected u64"),
            ('{"ruta":5,"desde":0,"tam":1}', BLOQUE.format("ruta") + "invalid type: integer `5`, expected a string"),
        ]
        with Orden() as o:
            for args, mensaje in casos:
                with self.subTest(args=args):
                    r = self.enviar_crudo(o, '{"orden":"zr_bloque","args":' + args + "}")
                    self.assertEqual(r, {"orden": "zr_bloque", "error": mensaje})
                    # The same call in the one-shot form gives the same answer.
                    una = subprocess.run([ZR_ORDEN, "zr_bloque", args], capture_output=True, text=True)
                    self.assertEqual(una.returncode, 1)
                    self.assertIn(mensaje, una.stdout)
            self.assertEqual(o.ok("zr_tema", {"tema": "claro"}), None)

    def test_formas_de_escribir_la_misma_linea(self):
        lineas = [
            '  {"orden" : "zr_tema" ,\t"args" : { "tema" : "claro" } }\r',
            '{"args":{"tema":"claro"},"orden":"zr_tema"}',
            '{"or\\u0064en":"zr_tema","\\u0061rgs":{"t\\u0065ma":"cl\\u0061ro"}}',
            '{"orden":"zr_tema","args":{"tema":"claro"},"otro":[1e400,{"x":18446744073709551616}]}',
        ]
        with Orden() as o:
            for linea in lineas:
                with self.subTest(linea=linea):
                    self.assertEqual(self.enviar_crudo(o, linea), {"orden": "zr_tema", "ok": None})

    def test_una_linea_grande_llega_entera(self):
        # About 40 MB of multi-byte text and escapes, echoed back inside the command's refusal.
        tema = ("ñ€𝄞\"\\\n\t\u0001x" * 2_000_000)
        with Orden() as o:
            self.assertEqual(o.error("zr_tema", {"tema": tema}), f"«{tema}» no es un tema de Zurvo (auto, claro, oscuro).")
            self.assertEqual(o.ok("zr_tema", {"tema": "claro"}, relleno="z" * 30_000_000), None)


class LineasMalFormadas(unittest.TestCase):
    def test_terminan_con_estado_2_y_nada_despues_se_atiende(self):
        lineas = [
            '{"orden":"zr_tema","args":{"tema":tru}}',
            '{"orden":"zr_tema","args":{"tema":"claro"}',
            '["zr_tema"]',
            '{"orden":5}',
            '{"orden":"zr_tema","espera":"no"}',
            '{"orden":"zr_tema","origen":"otro"}',
            '{"soltar":"/x"}',
            '{"dialogo":5}',
            '{"orden":"zr_tema","args":{"tema":"\xff"}}',
        ]
        for linea in lineas:
            with self.subTest(linea=linea):
                r = subprocess.run([ZR_ORDEN], input=(linea + '\n{"orden":"zr_info"}\n').encode("latin-1"),
                                   capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertIn("zr-orden: línea mal formada: ".encode(), r.stderr)


if __name__ == "__main__":
    unittest.main()
