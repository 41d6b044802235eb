"""Project folders through zr-orden: choosing, showing, reading and writing files by name."""

import os
import shutil
import stat
import tempfile
import time
import unittest

from orden import Orden

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."
INEXISTENTE = "Esa carpeta ya no existe."
DEMASIADOS = "Un proyecto de Zurvo son como mucho 24 archivos."
MAX = 67108864
NOMBRES_MALOS = [
    "", "a" * 125 + ".csv", ".R", "a/b.csv", "../datos.csv", "a\\b.csv", "c:datos.csv", "datos..csv",
    "datos.2024.csv", "dat\tos.csv", "dat\u0085os.csv", "datos.CSV", "analisis.r", "datos.csv.bak", "año.csv",
]


def no_leible(n):
    return f"«{n}» no es un nombre de archivo que Zurvo lea en un proyecto. La lista es cerrada."


def no_escribible(n):
    return f"«{n}» no es un nombre de archivo que Zurvo escriba en un proyecto. La lista es cerrada."


class ConCarpeta(unittest.TestCase):
    def setUp(self):
        self.raiz = os.path.realpath(tempfile.mkdtemp(prefix="prueba-proyecto-"))
        self.carpeta = os.path.join(self.raiz, "proyecto")
        os.mkdir(self.carpeta)

    def tearDown(self):
        shutil.rmtree(self.raiz, ignore_errors=True)

    def archivo(self, nombre, contenido=b""):
        ruta = os.path.join(self.carpeta, nombre)
        with open(ruta, "wb") as f:
            f.write(contenido)
        return ruta

    def elegir(self, o, ruta):
        o.dialogo(ruta)
        return o.ok("zr_carpeta_elegir")

    def leer(self, o, nombres, carpeta=None):
        return o.ok("zr_proyecto_leer", {"carpeta": carpeta or self.carpeta, "nombres": nombres})

    def escribir(self, o, archivos, carpeta=None):
        return o.llamar("zr_proyecto_escribir", {"carpeta": carpeta or self.carpeta, "archivos": archivos})[1]


class Elegir(ConCarpeta):
    def test_la_carpeta_elegida_queda_autorizada(self):
        with Orden() as o:
            self.assertEqual(o.error("zr_proyecto_leer", {"carpeta": self.carpeta, "nombres": []}), NO_AUTORIZADA)
            self.assertEqual(self.elegir(o, self.carpeta + "/"), {"ruta": self.carpeta + "/", "nombre": "proyecto"})
            self.assertEqual(self.leer(o, []), {"carpeta": self.carpeta, "archivos": []})

    def test_nombre_de_la_ruta_elegida(self):
        casos = [("/", ""), (self.carpeta + "/.", "proyecto"), (self.carpeta + "/sub/..", "")]
        os.mkdir(os.path.join(self.carpeta, "sub"))
        with Orden() as o:
            for ruta, nombre in casos:
                with self.subTest(ruta=ruta):
                    self.assertEqual(self.elegir(o, ruta), {"ruta": ruta, "nombre": nombre})

    def test_cancelado_o_no_carpeta_no_autoriza(self):
        fichero = self.archivo("datos.csv", b"a\n")
        with Orden() as o:
            o.dialogo(None)
            self.assertIsNone(o.ok("zr_carpeta_elegir"))
            for ruta in [fichero, os.path.join(self.raiz, "no-existe")]:
                o.dialogo(ruta)
                self.assertEqual(o.error("zr_carpeta_elegir"), "Eso no es una carpeta.")
            for ruta in [self.carpeta, fichero]:
                self.assertEqual(o.error("zr_proyecto_leer", {"carpeta": ruta, "nombres": []}), NO_AUTORIZADA)


class Abrir(ConCarpeta):
    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.raiz, "bin")
        os.mkdir(self.bin)
        self.registro = os.path.join(self.raiz, "registro")
        with open(os.path.join(self.bin, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$#" "$@" > "$REGISTRO.tmp"\nmv "$REGISTRO.tmp" "$REGISTRO"\n')
        os.chmod(os.path.join(self.bin, "xdg-open"), 0o755)

    def esperar_registro(self):
        for _ in range(200):
            if os.path.exists(self.registro):
                with open(self.registro) as f:
                    return f.read()
            time.sleep(0.05)
        self.fail("xdg-open was not started")

    def test_abre_la_carpeta_canonica_con_un_solo_argumento(self):
        enlace = os.path.join(self.raiz, "enlace con espacio")
        os.symlink(self.carpeta, enlace)
        with Orden({"PATH": self.bin + ":/usr/bin:/bin", "REGISTRO": self.registro}) as o:
            self.elegir(o, enlace)
            self.assertIsNone(o.ok("zr_carpeta_abrir", {"carpeta": enlace + "/"}))
            self.assertEqual(self.esperar_registro(), f"1\n{self.carpeta}\n")

    def test_rechazos(self):
        fichero = self.archivo("datos.csv")
        borrada = os.path.join(self.raiz, "borrada")
        os.mkdir(borrada)
        os.mkdir(os.path.join(self.carpeta, "dentro"))
        with Orden({"PATH": self.bin, "REGISTRO": self.registro}) as o:
            self.elegir(o, self.carpeta)
            o.soltar([fichero, borrada])
            os.rmdir(borrada)
            casos = [
                (os.path.join(self.carpeta, "dentro"), NO_AUTORIZADA),
                (self.raiz, NO_AUTORIZADA),
                (fichero, INEXISTENTE),
                (borrada, INEXISTENTE),
            ]
            for carpeta, mensaje in casos:
                with self.subTest(carpeta=carpeta):
                    self.assertEqual(o.error("zr_carpeta_abrir", {"carpeta": carpeta}), mensaje)
        self.assertFalse(os.path.exists(self.registro))

    def test_sin_xdg_open_en_el_path(self):
        with Orden({"PATH": os.path.join(self.raiz, "vacio")}) as o:
            self.elegir(o, self.carpeta)
            self.assertEqual(
                o.error("zr_carpeta_abrir", {"carpeta": self.carpeta}), "No se pudo abrir la carpeta en el sistema."
            )


class Leer(ConCarpeta):
    def test_las_tres_formas_de_una_entrada(self):
        self.archivo("datos.csv", "año;\r\nñ\n".encode("latin-1"))
        self.archivo("plan.zurvo", "\ufeff{\"a\": 1}\r\n".encode())
        os.utime(os.path.join(self.carpeta, "plan.zurvo"), ns=(0, 1_700_000_000_123_456_789))
        os.utime(os.path.join(self.carpeta, "datos.csv"), ns=(0, -1_000_000_000))
        with open(os.path.join(self.carpeta, "banco.R"), "wb") as f:
            f.truncate(MAX + 1)
        os.mkdir(os.path.join(self.carpeta, "README.md"))
        os.symlink("no-existe.txt", os.path.join(self.carpeta, "notas.txt"))
        os.symlink(os.path.join(self.carpeta, "plan.zurvo"), os.path.join(self.carpeta, "analisis.py"))
        nombres = ["datos.csv", "plan.zurvo", "banco.R", "README.md", "notas.txt", "analisis.py", "zurvo.Rproj"]
        with Orden() as o:
            self.elegir(o, self.carpeta)
            r = self.leer(o, nombres)
        plan = {"nombre": "plan.zurvo", "existe": True, "bytes": 13, "contenido": "\ufeff{\"a\": 1}\r\n",
                "modificado": 1_700_000_000_123}
        self.assertEqual(
            r["archivos"],
            [
                {"nombre": "datos.csv", "existe": True, "bytes": 8, "contenido": "a\ufffdo;\r\n\ufffd\n",
                 "modificado": None},
                plan,
                {"nombre": "banco.R", "existe": True, "bytes": MAX + 1, "contenido": None, "demasiadoGrande": True},
                {"nombre": "README.md", "existe": False},
                {"nombre": "notas.txt", "existe": False},
                dict(plan, nombre="analisis.py"),
                {"nombre": "zurvo.Rproj", "existe": False},
            ],
        )

    def test_un_archivo_de_64_mib_justos_se_lee(self):
        self.archivo("datos.csv", b"a" * MAX)
        with Orden() as o:
            self.elegir(o, self.carpeta)
            (entrada,) = self.leer(o, ["datos.csv"])["archivos"]
        self.assertEqual(entrada["bytes"], MAX)
        self.assertTrue(entrada["contenido"] == "a" * MAX)

    def test_nombres_rechazados(self):
        with Orden() as o:
            self.elegir(o, self.carpeta)
            for nombre in NOMBRES_MALOS:
                with self.subTest(nombre=nombre):
                    self.assertEqual(
                        o.error("zr_proyecto_leer", {"carpeta": self.carpeta, "nombres": ["datos.csv", nombre]}),
                        no_leible(nombre),
                    )

    def test_veinticuatro_nombres_y_no_mas(self):
        with Orden() as o:
            self.elegir(o, self.carpeta)
            self.assertEqual(len(self.leer(o, [f"{n}.txt" for n in range(24)])["archivos"]), 24)
            # Refused before any name is looked at.
            self.assertEqual(
                o.error("zr_proyecto_leer", {"carpeta": self.carpeta, "nombres": ["/etc/passwd"] * 25}), DEMASIADOS
            )

    def test_carpeta_borrada_o_fichero_concedido(self):
        fichero = self.archivo("datos.csv", b"x")
        with Orden() as o:
            self.elegir(o, self.carpeta)
            o.soltar([fichero])
            self.assertEqual(
                self.leer(o, ["datos.csv"], carpeta=fichero)["archivos"], [{"nombre": "datos.csv", "existe": False}]
            )
            shutil.rmtree(self.carpeta)
            self.assertEqual(
                self.leer(o, ["datos.csv", "plan.zurvo"])["archivos"],
                [{"nombre": "datos.csv", "existe": False}, {"nombre": "plan.zurvo", "existe": False}],
            )

    def test_la_carpeta_se_informa_canonica_y_su_interior_no_esta_concedido(self):
        os.mkdir(os.path.join(self.carpeta, "sub"))
        enlace = os.path.join(self.raiz, "enlace")
        os.symlink(self.carpeta, enlace)
        with Orden() as o:
            self.elegir(o, self.carpeta)
            for forma in [enlace, self.carpeta + "/", self.carpeta + "/./sub/.."]:
                with self.subTest(forma=forma):
                    self.assertEqual(self.leer(o, [], carpeta=forma)["carpeta"], self.carpeta)
            for otra in [os.path.join(self.carpeta, "sub"), self.raiz]:
                self.assertEqual(o.error("zr_proyecto_leer", {"carpeta": otra, "nombres": []}), NO_AUTORIZADA)


class Escribir(ConCarpeta):
    def contenido(self, nombre):
        with open(os.path.join(self.carpeta, nombre), "rb") as f:
            return f.read()

    def test_escribe_en_orden_y_devuelve_los_bytes(self):
        self.archivo("README.md", b"viejo contenido largo")
        os.chmod(os.path.join(self.carpeta, "README.md"), 0o640)
        archivos = [
            {"nombre": "plan.zurvo", "contenido": "ñ\r\n", "otro": 1},
            ["README.md", "nuevo"],
            {"contenido": "", "nombre": ".zurvo-manifiesto.json"},
            ["plan.zurvo", "segundo"],
        ]
        with Orden() as o:
            self.elegir(o, self.carpeta)
            r = self.escribir(o, archivos, carpeta=self.carpeta + "/")
        self.assertEqual(
            r["ok"],
            {
                "carpeta": self.carpeta,
                "escritos": [
                    {"nombre": "plan.zurvo", "bytes": 4},
                    {"nombre": "README.md", "bytes": 5},
                    {"nombre": ".zurvo-manifiesto.json", "bytes": 0},
                    {"nombre": "plan.zurvo", "bytes": 7},
                ],
            },
        )
        self.assertEqual(self.contenido("plan.zurvo"), b"segundo")
        self.assertEqual(self.contenido("README.md"), b"nuevo")
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.carpeta, "README.md")).st_mode), 0o640)
        mascara = os.umask(0)
        os.umask(mascara)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.carpeta, "plan.zurvo")).st_mode), 0o666 & ~mascara)

    def test_la_validacion_precede_a_toda_escritura(self):
        with Orden() as o:
            self.elegir(o, self.carpeta)
            for tercero, mensaje in [
                (["a/b.csv", ""], no_escribible("a/b.csv")),
                (["datos.csv", "x" * (MAX + 1)], "«datos.csv» es demasiado grande."),
            ]:
                with self.subTest(mensaje=mensaje):
                    r = self.escribir(o, [["plan.zurvo", "1"], ["README.md", "2"], tercero])
                    self.assertEqual(r["error"], mensaje)
                    self.assertEqual(os.listdir(self.carpeta), [])
            # A refused name is reported even when an earlier content is too long: names first, file by file.
            r = self.escribir(o, [["plan.zurvo", "x" * (MAX + 1)], ["plan.Zurvo", ""]])
            self.assertEqual(r["error"], "«plan.zurvo» es demasiado grande.")
            self.assertEqual(self.escribir(o, [["a.csv", "a" * MAX]])["ok"]["escritos"], [{"nombre": "a.csv", "bytes": MAX}])
            self.assertEqual(os.path.getsize(os.path.join(self.carpeta, "a.csv")), MAX)

    def test_nombres_rechazados(self):
        with Orden() as o:
            self.elegir(o, self.carpeta)
            for nombre in NOMBRES_MALOS:
                with self.subTest(nombre=nombre):
                    self.assertEqual(self.escribir(o, [[nombre, "x"]])["error"], no_escribible(nombre))
        self.assertEqual(os.listdir(self.carpeta), [])

    def test_un_fallo_detiene_la_escritura(self):
        os.mkdir(os.path.join(self.carpeta, "datos.csv"))
        with Orden() as o:
            self.elegir(o, self.carpeta)
            r = self.escribir(o, [["plan.zurvo", "1"], ["datos.csv", "2"], ["README.md", "3"]])
        self.assertEqual(r["error"], "no se pudo escribir «datos.csv»: Is a directory (os error 21)")
        self.assertEqual(self.contenido("plan.zurvo"), b"1")
        self.assertFalse(os.path.exists(os.path.join(self.carpeta, "README.md")))

    def test_un_enlace_a_nada_no_crea_nada_fuera_de_la_carpeta(self):
        fuera = os.path.join(self.raiz, "fuera.txt")
        os.symlink(fuera, os.path.join(self.carpeta, "notas.txt"))
        with Orden() as o:
            self.elegir(o, self.carpeta)
            r = self.escribir(o, [["notas.txt", "x"]])
        self.assertEqual(r["error"], "no se pudo escribir «notas.txt»: File exists (os error 17)")
        self.assertFalse(os.path.exists(fuera))

    def test_veinticuatro_archivos_y_no_mas(self):
        with Orden() as o:
            self.elegir(o, self.carpeta)
            r = self.escribir(o, [[f"{n}.md", "x"] for n in range(24)])
            self.assertEqual(len(r["ok"]["escritos"]), 24)
            self.assertEqual(self.escribir(o, [["a/b", "x"]] * 25)["error"], DEMASIADOS)
            self.assertEqual(self.escribir(o, [])["ok"], {"carpeta": self.carpeta, "escritos": []})

    def test_carpeta_no_concedida_borrada_o_fichero(self):
        fichero = self.archivo("datos.csv", b"x")
        with Orden() as o:
            self.assertEqual(self.escribir(o, [])["error"], NO_AUTORIZADA)
            self.elegir(o, self.carpeta)
            o.soltar([fichero])
            self.assertEqual(self.escribir(o, [["plan.zurvo", "x"]], carpeta=fichero)["error"], INEXISTENTE)
            shutil.rmtree(self.carpeta)
            self.assertEqual(self.escribir(o, [])["error"], INEXISTENTE)
            self.assertFalse(os.path.exists(self.carpeta))

    def test_errores_del_decodificador(self):
        casos = [
            ({"nombre": "a.md"}, "missing field `contenido`"),
            ({"contenido": "x"}, "missing field `nombre`"),
            ({}, "missing field `nombre`"),
            ({"otro": 1}, "missing field `nombre`"),
            ({"nombre": 5, "contenido": "x"}, "invalid type: integer `5`, expected a string"),
            ({"nombre": "a.md", "contenido": None}, "invalid type: null, expected a string"),
            (["a.md"], "invalid length 1, expected struct ArchivoDeProyecto with 2 elements"),
            ([], "invalid length 0, expected struct ArchivoDeProyecto with 2 elements"),
            (["a.md", "x", "y"], "invalid length 3, expected fewer elements in array"),
            (["a.md", 1, "y"], "invalid type: integer `1`, expected a string"),
            ([True, "x"], "invalid type: boolean `true`, expected a string"),
            ("a.md", 'invalid type: string "a.md", expected struct ArchivoDeProyecto'),
            (None, "invalid type: null, expected struct ArchivoDeProyecto"),
            (3, "invalid type: integer `3`, expected struct ArchivoDeProyecto"),
        ]
        with Orden() as o:
            self.elegir(o, self.carpeta)
            for elemento, detalle in casos:
                with self.subTest(elemento=elemento):
                    self.assertEqual(
                        self.escribir(o, [["plan.zurvo", "x"], elemento])["error"],
                        f"invalid args `archivos` for command `zr_proyecto_escribir`: {detalle}",
                    )
            self.assertEqual(os.listdir(self.carpeta), [])
            # Raw lines: members the JSON text repeats, and escaped keys.
            for linea, detalle in [
                ('[{"nombre": "a.md", "nombre": "b.md", "contenido": ""}]', "duplicate field `nombre`"),
                ('[{"contenido": "", "nombre": "a.md", "contenido": ""}]', "duplicate field `contenido`"),
            ]:
                o.proceso.stdin.write(
                    ('{"orden": "zr_proyecto_escribir", "args": {"carpeta": "%s", "archivos": %s}}\n'
                     % (self.carpeta, linea)).encode()
                )
                o.proceso.stdin.flush()
                self.assertEqual(
                    o.siguiente()["error"], f"invalid args `archivos` for command `zr_proyecto_escribir`: {detalle}"
                )
            r = self.escribir(o, [{"nombr\u0065": "a.md", "contenido": "x"}])
            self.assertEqual(r["ok"]["escritos"], [{"nombre": "a.md", "bytes": 1}])
            self.assertEqual(
                o.error("zr_proyecto_escribir", {"archivos": "nada"}),
                "invalid args `carpeta` for command `zr_proyecto_escribir`: "
                "command zr_proyecto_escribir missing required key carpeta",
            )
            self.assertEqual(
                o.error("zr_proyecto_escribir", {"carpeta": self.carpeta, "archivos": {"a": 1}}),
                "invalid args `archivos` for command `zr_proyecto_escribir`: invalid type: map, expected a sequence",
            )


if __name__ == "__main__":
    unittest.main()
