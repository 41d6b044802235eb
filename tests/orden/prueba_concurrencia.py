"""Many calls in flight at once through zr-orden ("espera": false), with grants
arriving between them: every call is answered once, with its own answer."""

import collections
import os
import tempfile
import unittest

from orden import Orden

LLAMADAS = 400


class Concurrencia(unittest.TestCase):
    def test_muchas_llamadas_sin_esperar(self):
        with tempfile.TemporaryDirectory() as d, Orden() as o:
            rutas = []
            for i in range(20):
                ruta = os.path.join(d, f"datos-{i}.csv")
                with open(ruta, "w") as f:
                    f.write(f"a,b\n{i},{i * 2}\n")
                rutas.append(ruta)
            esperadas = collections.Counter()
            soltados = 0
            for i in range(LLAMADAS):
                if i % 20 == 0:
                    o.enviar({"soltar": [rutas[(i // 20) % len(rutas)]]})
                    soltados += 1
                if i % 3 == 0:
                    o.enviar({"orden": "zr_tema", "args": {"tema": ["claro", "oscuro", "auto"][i % 9 // 3]}, "espera": False})
                    esperadas[("zr_tema", "ok")] += 1
                elif i % 3 == 1:
                    o.enviar({"orden": "zr_tema", "args": {"tema": f"t{i}"}, "espera": False})
                    esperadas[("zr_tema", f"«t{i}» no es un tema de Zurvo (auto, claro, oscuro).")] += 1
                else:
                    o.enviar({"orden": "zr_info", "espera": False})
                    esperadas[("zr_info", "ok")] += 1
            recibidas = collections.Counter()
            eventos = 0
            while sum(recibidas.values()) < LLAMADAS:
                r = o.siguiente()
                self.assertIsNotNone(r, "zr-orden ended with calls unanswered")
                if "evento" in r:
                    eventos += 1
                    continue
                recibidas[(r["orden"], "ok" if "ok" in r else r["error"])] += 1
            self.assertEqual(recibidas, esperadas)
            self.assertEqual(eventos, soltados)
            o.proceso.stdin.close()
            self.assertIsNone(o.siguiente())
            self.assertEqual(o.proceso.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
