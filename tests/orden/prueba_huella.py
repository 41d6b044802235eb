"""zr_huella: the fingerprint of a granted file, with no progress events."""

import hashlib
import os

from orden import Orden
from temporal import ConCarpeta

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."


class Huella(ConCarpeta):
    def test_registro_de_archivos_de_varios_tamanos(self):
        with Orden() as o:
            for tam in [0, 1, 262144, 262145, 3 * 262144 + 7]:
                with self.subTest(tam=tam):
                    datos = os.urandom(tam)
                    p = self.escribir(f"f{tam}.bin", datos)
                    o.soltar([p])
                    eventos, r = o.llamar("zr_huella", {"ruta": p})
                    self.assertEqual(eventos, [])
                    h = r["ok"]
                    st = os.stat(p)
                    self.assertEqual(
                        h,
                        {
                            "ruta": p,
                            "nombre": f"f{tam}.bin",
                            "bytes": tam,
                            "sha256": hashlib.sha256(datos).hexdigest(),
                            "modificado": st.st_mtime_ns // 1_000_000,
                        },
                    )

    def test_modificado_antes_de_1970_y_en_1970(self):
        antes = self.escribir("antes.csv", "a\n")
        os.utime(antes, ns=(0, -1_500_000_000))
        cero = self.escribir("cero.csv", "a\n")
        os.utime(cero, ns=(0, 0))
        with Orden() as o:
            o.soltar([antes, cero])
            self.assertNotIn("modificado", o.ok("zr_huella", {"ruta": antes}))
            self.assertEqual(o.ok("zr_huella", {"ruta": cero})["modificado"], 0)

    def test_un_enlace_se_firma_por_su_destino(self):
        destino = self.escribir("destino.csv", "x\n")
        os.symlink(destino, self.ruta("enlace.csv"))
        with Orden() as o:
            o.soltar([self.ruta("enlace.csv")])
            h = o.ok("zr_huella", {"ruta": self.ruta("enlace.csv")})
            self.assertEqual((h["ruta"], h["nombre"]), (destino, "destino.csv"))

    def test_fallos(self):
        carpeta = self.ruta("carpeta.csv")
        os.mkdir(carpeta)
        se_fue = self.escribir("se-fue.csv", "a\n")
        otro = self.escribir("otro.csv", "a\n")
        with Orden() as o:
            self.assertEqual(o.error("zr_huella", {"ruta": otro}), NO_AUTORIZADA)
            o.soltar([carpeta, se_fue])
            os.remove(se_fue)
            casos = [
                (otro, NO_AUTORIZADA),
                (self.ruta("nunca-existio.csv"), NO_AUTORIZADA),
                (se_fue, "No such file or directory (os error 2)"),
                (carpeta, "Is a directory (os error 21)"),
            ]
            for ruta, mensaje in casos:
                with self.subTest(ruta=ruta):
                    self.assertEqual(o.error("zr_huella", {"ruta": ruta}), mensaje)
            self.assertEqual(
                o.error("zr_huella", {}), "invalid args `ruta` for command `zr_huella`: command zr_huella missing required key ruta"
            )


if __name__ == "__main__":
    import unittest

    unittest.main()
