"""A file drop on the window: the page hears of it first, then every path is granted."""

import os

from orden import Orden
from temporal import ConCarpeta

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."


class Soltar(ConCarpeta):
    def test_tres_archivos_quedan_autorizados_en_orden(self):
        rutas = [self.escribir(f"{n}.csv", "a\n1\n") for n in ["uno", "dos", "tres"]]
        with Orden() as o:
            for r in rutas:
                self.assertEqual(o.error("zr_huella", {"ruta": r}), NO_AUTORIZADA)
            evento = o.soltar(rutas)
            self.assertEqual(evento["evento"], "armadel://drag-drop")
            self.assertEqual(evento["carga"]["paths"], rutas)
            self.assertEqual(set(evento["carga"]["position"]), {"x", "y"})
            # Sent at once after the drop, without waiting for its line.
            o.enviar({"orden": "zr_huella", "args": {"ruta": rutas[0]}, "espera": False})
            self.assertEqual(o.siguiente()["ok"]["ruta"], rutas[0])
            for r in rutas[1:]:
                self.assertEqual(o.ok("zr_abrir", {"ruta": r})["huella"]["ruta"], r)

    def test_una_suelta_sin_archivos_no_se_anuncia(self):
        with Orden() as o:
            o.enviar({"soltar": []})
            eventos, respuesta = o.llamar("zr_info")
            self.assertEqual(eventos, [])
            self.assertEqual(respuesta["orden"], "zr_info")

    def test_lo_soltado_no_autoriza_lo_que_no_se_solto(self):
        carpeta = self.ruta("carpeta")
        os.mkdir(carpeta)
        dentro = self.escribir("carpeta/dentro.csv", "a\n")
        vecino = self.escribir("vecino.csv", "a\n")
        with Orden() as o:
            o.soltar([carpeta])
            self.assertEqual(o.error("zr_huella", {"ruta": dentro}), NO_AUTORIZADA)
            self.assertEqual(o.error("zr_huella", {"ruta": vecino}), NO_AUTORIZADA)


if __name__ == "__main__":
    import unittest

    unittest.main()
