"""zr_bloque and zr_leer_bytes: raw bytes of granted files as base64."""

import base64
import os

from orden import Orden
from temporal import ConCarpeta

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."
MIB = 1048576


def demasiado_grande(mb):
    return (
        f"Ese archivo son {mb} MB. Un formato binario hay que tenerlo entero en memoria para descodificarlo, "
        "y el tope de esta ventana es 256 MB. El texto delimitado no tiene tope porque se recorre en streaming."
    )


class Bloque(ConCarpeta):
    def test_longitud_efectiva_y_fin_del_archivo(self):
        datos = os.urandom(16 * MIB + 5)
        p = self.escribir("grande.bin", datos)
        total = len(datos)
        casos = [
            # desde, tam, bytes expected
            (0, 0, datos[:1]),
            (3, 1, datos[3:4]),
            (10, 100, datos[10:110]),
            (0, 16 * MIB + 1, datos[: 16 * MIB]),
            (0, 2**64 - 1, datos[: 16 * MIB]),
            (total - 2, 16 * MIB, datos[-2:]),
            (total, 5, b""),
            (total + 1, 5, b""),
            (2**64 - 1, 0, b""),
        ]
        with Orden() as o:
            o.soltar([p])
            for desde, tam, esperado in casos:
                with self.subTest(desde=desde, tam=tam):
                    r = o.ok("zr_bloque", {"ruta": p, "desde": desde, "tam": tam})
                    self.assertEqual(r["leidos"], len(esperado))
                    self.assertEqual(r["total"], total)
                    self.assertEqual(base64.b64decode(r["base64"], validate=True), esperado)

    def test_bloques_de_1_mib_hasta_el_final(self):
        datos = os.urandom(1048586)
        p = self.escribir("datos.bin", datos)
        with Orden() as o:
            o.soltar([p])
            segundo = o.ok("zr_bloque", {"ruta": p, "desde": MIB, "tam": MIB})
            self.assertEqual(segundo["leidos"], 10)
            self.assertEqual(len(segundo["base64"]), 16)
            self.assertTrue(segundo["base64"].endswith("=="))
            leido, desde = b"", 0
            while True:
                r = o.ok("zr_bloque", {"ruta": p, "desde": desde, "tam": MIB})
                if r["leidos"] == 0:
                    self.assertEqual(r["base64"], "")
                    break
                leido += base64.b64decode(r["base64"])
                desde += r["leidos"]
            self.assertEqual(leido, datos)
            self.assertEqual(desde, 1048586)

    def test_archivo_vacio(self):
        p = self.escribir("vacio.bin", b"")
        with Orden() as o:
            o.soltar([p])
            for desde in [0, 1, 2**63]:
                self.assertEqual(
                    o.ok("zr_bloque", {"ruta": p, "desde": desde, "tam": MIB}), {"base64": "", "leidos": 0, "total": 0}
                )

    def test_fallos(self):
        carpeta = self.ruta("carpeta")
        os.mkdir(carpeta)
        se_fue = self.escribir("se-fue.bin", b"abc")
        p = self.escribir("si.bin", b"abc")
        with Orden() as o:
            o.soltar([carpeta, se_fue, p])
            os.remove(se_fue)
            casos = [
                ({"ruta": self.ruta("nunca.bin"), "desde": 0, "tam": 1}, NO_AUTORIZADA),
                ({"ruta": se_fue, "desde": 0, "tam": 1}, "No such file or directory (os error 2)"),
                ({"ruta": p, "desde": -1, "tam": 1},
                 "invalid args `desde` for command `zr_bloque`: invalid value: integer `-1`, expected u64"),
                ({"ruta": p, "desde": 1.5, "tam": 1},
                 "invalid args `desde` for command `zr_bloque`: invalid type: floating point `1.5`, expected u64"),
                ({"ruta": p, "desde": 0, "tam": "1"},
                 "invalid args `tam` for command `zr_bloque`: invalid type: string \"1\", expected u64"),
                ({"ruta": p, "desde": 0},
                 "invalid args `tam` for command `zr_bloque`: command zr_bloque missing required key tam"),
            ]
            for args, mensaje in casos:
                with self.subTest(args=args):
                    self.assertEqual(o.error("zr_bloque", args), mensaje)
            # A folder opens and has a size, but reading it fails.
            self.assertEqual(o.error("zr_bloque", {"ruta": carpeta, "desde": 0, "tam": 1}), "Is a directory (os error 21)")


class LeerBytes(ConCarpeta):
    def test_vectores_de_rfc_4648(self):
        vectores = [(b"", ""), (b"f", "Zg=="), (b"fo", "Zm8="), (b"foo", "Zm9v"), (b"foob", "Zm9vYg=="),
                    (b"fooba", "Zm9vYmE="), (b"foobar", "Zm9vYmFy")]
        with Orden() as o:
            for i, (datos, texto) in enumerate(vectores):
                with self.subTest(datos=datos):
                    p = self.escribir(f"v{i}.bin", datos)
                    o.soltar([p])
                    self.assertEqual(o.ok("zr_leer_bytes", {"ruta": p}), {"nombre": f"v{i}.bin", "bytes": len(datos), "base64": texto})

    def test_varios_trozos_y_nombres(self):
        # Larger than the encoder's 3 MiB buffer, and not a multiple of 3.
        datos = os.urandom(7 * MIB + 2)
        p = self.escribir("datos ñ.bin", datos)
        with Orden() as o:
            o.soltar([p])
            r = o.ok("zr_leer_bytes", {"ruta": p})
            self.assertEqual((r["nombre"], r["bytes"]), ("datos ñ.bin", len(datos)))
            self.assertEqual(base64.b64decode(r["base64"], validate=True), datos)

    def test_el_tope_de_256_mb(self):
        justo = self.ruta("justo.bin")
        encima = self.ruta("encima.bin")
        enorme = self.ruta("enorme.bin")
        for ruta, tam in [(justo, 268435456), (encima, 268435457), (enorme, 5 * 2**30)]:
            with open(ruta, "wb") as f:
                f.truncate(tam)
        with open(justo, "r+b") as f:
            f.seek(268435456 - 3)
            f.write(b"fin")
        with Orden() as o:
            o.soltar([justo, encima, enorme])
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": encima}), demasiado_grande(256))
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": enorme}), demasiado_grande(5120))
            r = o.ok("zr_leer_bytes", {"ruta": justo})
            self.assertEqual(r["bytes"], 268435456)
            self.assertEqual(len(r["base64"]), 357913944)
            self.assertEqual(base64.b64decode(r["base64"][-8:]), b"\0fin")

    def test_fallos(self):
        carpeta = self.ruta("carpeta")
        os.mkdir(carpeta)
        se_fue = self.escribir("se-fue.bin", b"abc")
        with Orden() as o:
            o.soltar([carpeta, se_fue])
            os.remove(se_fue)
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": self.ruta("nunca.bin")}), NO_AUTORIZADA)
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": se_fue}), "No such file or directory (os error 2)")
            self.assertEqual(o.error("zr_leer_bytes", {"ruta": carpeta}), "Is a directory (os error 21)")


if __name__ == "__main__":
    import unittest

    unittest.main()
