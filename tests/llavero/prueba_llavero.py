"""The keychain commands through zr-orden against a real Secret Service (run inside con_llavero.sh)."""

import json
import os
import subprocess
import unittest
from unittest import mock

from orden import ZR_ORDEN, Orden

CON_LLAVERO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "con_llavero.sh")
PROVEEDORES = ["anthropic", "gemini", "openai", "deepseek"]
LLAVERO = {"disponible": True, "motivo": None, "proveedores": PROVEEDORES, "servicio": "Zurvo"}
VACIA = "Una clave vacía no se guarda: para quitarla está `zr_clave_borrar`."
SIN_ACCESO = "Couldn't access platform secure storage: "


def desconocido(dado):
    return f"«{dado}» no es un proveedor de Zurvo: el llavero sólo guarda las claves de anthropic, gemini, openai, deepseek."


def larga(bytes_):
    return f"Esa clave tiene {bytes_} caracteres y el tope son 1024: el llavero guarda credenciales, no datos."


def items_de(proveedor):
    """Object paths of the Secret Service items with service Zurvo and this account."""
    salida = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
         "--object-path", "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.SearchItems",
         "{'service': 'Zurvo', 'account': '%s'}" % proveedor],
        check=True, capture_output=True, text=True,
    ).stdout
    return [p for p in salida.replace("'", " ").split() if p.startswith("/org/freedesktop/secrets/collection/")]


class Llavero(unittest.TestCase):
    def setUp(self):
        with Orden() as o:
            for p in PROVEEDORES:
                o.ok("zr_clave_borrar", {"proveedor": p})

    def test_el_objeto_del_llavero_es_constante(self):
        with Orden() as o:
            self.assertEqual(o.ok("zr_llavero"), LLAVERO)
            o.ok("zr_clave_guardar", {"proveedor": "openai", "valor": "sk-1"})
            self.assertEqual(o.ok("zr_llavero", {"proveedor": "x"}), LLAVERO)
            _, r = o.llamar("zr_llavero")
            self.assertEqual(list(r["ok"]), ["disponible", "motivo", "proveedores", "servicio"])

    def test_guardar_recorta_y_leer_devuelve_lo_guardado(self):
        casos = [
            ("  sk-ant-1\t\n", "sk-ant-1"),
            ("\u3000\u00a0\u2028\u1680clave con espacios\u0085\u205f\u202f\u2000\u200a\u000b\u000c", "clave con espacios"),
            # Neither U+FEFF nor U+180E is white space.
            ("\ufeffk\u180e", "\ufeffk\u180e"),
            ("ñandú", "ñandú"),
        ]
        with Orden() as o:
            for valor, guardado in casos:
                with self.subTest(valor=valor):
                    self.assertIsNone(o.ok("zr_clave_guardar", {"proveedor": "anthropic", "valor": valor}))
                    self.assertEqual(o.ok("zr_clave_leer", {"proveedor": "anthropic"}), guardado)

    def test_dos_guardados_seguidos_dejan_una_entrada_con_la_segunda_clave(self):
        with Orden() as o:
            o.ok("zr_clave_guardar", {"proveedor": "gemini", "valor": "primera"})
            o.ok("zr_clave_guardar", {"proveedor": "gemini", "valor": "segunda"})
            self.assertEqual(o.ok("zr_clave_leer", {"proveedor": "gemini"}), "segunda")
            self.assertEqual(o.ok("zr_clave_leer", {"proveedor": "openai"}), None)
        self.assertEqual(len(items_de("gemini")), 1)
        self.assertEqual(items_de("openai"), [])

    def test_cada_proveedor_tiene_su_entrada(self):
        with Orden() as o:
            for p in PROVEEDORES:
                o.ok("zr_clave_guardar", {"proveedor": p, "valor": "clave-" + p})
            for p in PROVEEDORES:
                self.assertEqual(o.ok("zr_clave_leer", {"proveedor": p}), "clave-" + p)
            o.ok("zr_clave_borrar", {"proveedor": "openai"})
            self.assertIsNone(o.ok("zr_clave_leer", {"proveedor": "openai"}))
            self.assertEqual(o.ok("zr_clave_leer", {"proveedor": "deepseek"}), "clave-deepseek")

    def test_borrar_dos_veces_y_leer_sin_entrada(self):
        with Orden() as o:
            self.assertIsNone(o.ok("zr_clave_leer", {"proveedor": "deepseek"}))
            o.ok("zr_clave_guardar", {"proveedor": "deepseek", "valor": "k"})
            self.assertIsNone(o.ok("zr_clave_borrar", {"proveedor": "deepseek"}))
            self.assertIsNone(o.ok("zr_clave_borrar", {"proveedor": "deepseek"}))
            self.assertIsNone(o.ok("zr_clave_leer", {"proveedor": "deepseek"}))
        self.assertEqual(items_de("deepseek"), [])

    def test_limites_de_tamano_contados_en_bytes_tras_recortar(self):
        with Orden() as o:
            o.ok("zr_clave_guardar", {"proveedor": "openai", "valor": "antes"})
            justa = "k" * 1022 + "ñ"
            self.assertIsNone(o.ok("zr_clave_guardar", {"proveedor": "openai", "valor": "  " + justa + "\n"}))
            self.assertEqual(o.ok("zr_clave_leer", {"proveedor": "openai"}), justa)
            rechazos = [
                ("k" * 1025, larga(1025)),
                (" " + "k" * 1023 + "ñ ", larga(1025)),
                ("é" * 600, larga(1200)),
                ("", VACIA),
                ("  \t\r\n \u3000\u00a0", VACIA),
            ]
            for valor, mensaje in rechazos:
                with self.subTest(valor=valor[:10], largo=len(valor)):
                    self.assertEqual(o.error("zr_clave_guardar", {"proveedor": "openai", "valor": valor}), mensaje)
            # A refused value never replaces the stored key.
            self.assertEqual(o.ok("zr_clave_leer", {"proveedor": "openai"}), justa)

    def test_proveedores_fuera_de_la_lista(self):
        with Orden() as o:
            for dado in ["Gemini", "GEMINI", " gemini", "gemini ", "gemini\n", "", "claude", "open ai", "«x»"]:
                with self.subTest(dado=dado):
                    for orden, args in [
                        ("zr_clave_leer", {"proveedor": dado}),
                        ("zr_clave_borrar", {"proveedor": dado}),
                        ("zr_clave_guardar", {"proveedor": dado, "valor": "k"}),
                        # The provider is refused before the value is looked at.
                        ("zr_clave_guardar", {"proveedor": dado, "valor": "  "}),
                    ]:
                        self.assertEqual(o.error(orden, args), desconocido(dado))

    def test_argumentos_ausentes_o_de_otro_tipo(self):
        def invalido(orden, clave, detalle):
            return f"invalid args `{clave}` for command `{orden}`: {detalle}"

        casos = [
            ("zr_clave_leer", {}, invalido("zr_clave_leer", "proveedor", "command zr_clave_leer missing required key proveedor")),
            ("zr_clave_borrar", {"proveedor": 1}, invalido("zr_clave_borrar", "proveedor", "invalid type: integer `1`, expected a string")),
            # Both arguments are decoded before either is tested.
            ("zr_clave_guardar", {"proveedor": "nadie"}, invalido("zr_clave_guardar", "valor", "command zr_clave_guardar missing required key valor")),
            ("zr_clave_guardar", {"proveedor": "gemini", "valor": None}, invalido("zr_clave_guardar", "valor", "invalid type: null, expected a string")),
            ("zr_clave_guardar", {"valor": "k"}, invalido("zr_clave_guardar", "proveedor", "command zr_clave_guardar missing required key proveedor")),
        ]
        with Orden() as o:
            for orden, args, mensaje in casos:
                with self.subTest(orden=orden, args=args):
                    self.assertEqual(o.error(orden, args), mensaje)

    def test_la_clave_no_aparece_en_el_error_estandar(self):
        secreto = "sk-secreta-0123456789"
        r = subprocess.run(
            [ZR_ORDEN, "zr_clave_guardar", '{"proveedor": "anthropic", "valor": "%s"}' % secreto],
            capture_output=True, text=True, check=True,
        )
        self.assertNotIn(secreto, r.stderr)
        r = subprocess.run([ZR_ORDEN, "zr_clave_leer", '{"proveedor": "anthropic"}'], capture_output=True, text=True)
        self.assertIn(secreto, r.stdout)
        self.assertNotIn(secreto, r.stderr)


class Inaccesible(unittest.TestCase):
    def test_una_coleccion_bloqueada_que_no_se_desbloquea(self):
        # In a keyring of its own: once locked, nothing here can unlock it (no prompt can be shown).
        guion = """
"$ZR_ORDEN" zr_clave_guardar '{"proveedor": "gemini", "valor": "k"}'
gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \\
  --method org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" >/dev/null
"$ZR_ORDEN" zr_clave_leer '{"proveedor": "gemini"}'
"$ZR_ORDEN" zr_clave_borrar '{"proveedor": "gemini"}'
"$ZR_ORDEN" zr_clave_guardar '{"proveedor": "gemini", "valor": "otra"}'
"""
        r = subprocess.run([CON_LLAVERO, "sh", "-c", guion], capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, ZR_ORDEN=ZR_ORDEN))
        respuestas = [json.loads(l) for l in r.stdout.splitlines()]
        self.assertEqual(respuestas[0], {"ok": None, "orden": "zr_clave_guardar"})
        self.assertEqual([x["orden"] for x in respuestas[1:]], ["zr_clave_leer", "zr_clave_borrar", "zr_clave_guardar"])
        for x in respuestas[1:]:
            with self.subTest(orden=x["orden"]):
                self.assertTrue(x.get("error", "").startswith(SIN_ACCESO), x)


class SinColeccionPorDefecto(unittest.TestCase):
    def test_las_tres_ordenes_dicen_que_no_hay_acceso_y_no_crean_coleccion(self):
        # A keyring started without a login keyring: no collection is the default one.
        guion = """
for args in '{"proveedor": "gemini", "valor": "k"}' '{"proveedor": "gemini", "valor": "  "}'; do
  "$ZR_ORDEN" zr_clave_guardar "$args"
done
"$ZR_ORDEN" zr_clave_leer '{"proveedor": "gemini"}'
"$ZR_ORDEN" zr_clave_borrar '{"proveedor": "gemini"}'
gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \\
  --method org.freedesktop.Secret.Service.ReadAlias default
"""
        r = subprocess.run([CON_LLAVERO, "--sin-coleccion-por-defecto", "sh", "-c", guion], capture_output=True,
                           text=True, timeout=120, env=dict(os.environ, ZR_ORDEN=ZR_ORDEN))
        lineas = r.stdout.splitlines()
        self.assertEqual(len(lineas), 5, r.stdout + r.stderr)
        respuestas = [json.loads(l) for l in lineas[:4]]
        self.assertEqual([x["orden"] for x in respuestas],
                         ["zr_clave_guardar", "zr_clave_guardar", "zr_clave_leer", "zr_clave_borrar"])
        # The value is checked before the keychain is asked.
        self.assertEqual(respuestas[1], {"error": VACIA, "orden": "zr_clave_guardar"})
        for x in [respuestas[0]] + respuestas[2:]:
            with self.subTest(orden=x["orden"]):
                self.assertTrue(x.get("error", "").startswith(SIN_ACCESO), x)
                self.assertGreater(len(x["error"]), len(SIN_ACCESO), x)
        self.assertEqual(lineas[4], "(objectpath '/',)")


class SinBusDeSesion(unittest.TestCase):
    def test_sin_servicio_de_secretos_no_hay_acceso(self):
        casos = [
            ("zr_clave_leer", {"proveedor": "gemini"}),
            ("zr_clave_guardar", {"proveedor": "gemini", "valor": "k"}),
            ("zr_clave_borrar", {"proveedor": "gemini"}),
        ]
        with mock.patch.dict(os.environ):
            os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
            os.environ.pop("DISPLAY", None)
            o = Orden()
        with o:
            for orden, args in casos:
                with self.subTest(orden=orden):
                    self.assertTrue(o.error(orden, args).startswith(SIN_ACCESO))
            # Checks come first; and the constant object needs no keychain.
            self.assertEqual(o.error("zr_clave_guardar", {"proveedor": "gemini", "valor": " "}), VACIA)
            self.assertEqual(o.ok("zr_llavero"), LLAVERO)


if __name__ == "__main__":
    unittest.main()
