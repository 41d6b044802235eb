"""Project folders through zr-orden: choosing, showing, reading and writing files by name."""

import os
import shutil
import stat
import tempfile
import threading
import time
import unittest

from orden import Orden
from temporal import disco_de, sin_privilegios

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


class FifoDeFuera(ConCarpeta):
    def test_una_fifo_de_fuera_no_se_abre_ni_para_rechazarla(self):
        # A writer blocked on the FIFO stays blocked: nothing opened it, neither to read nor to write.
        fifo = os.path.join(self.raiz, "tubo")
        os.mkfifo(fifo)
        os.symlink(fifo, os.path.join(self.carpeta, "absoluto.csv"))
        os.symlink("../tubo", os.path.join(self.carpeta, "relativo.csv"))
        abierto = threading.Event()

        def escribir():
            with open(fifo, "wb"):
                abierto.set()

        escritor = threading.Thread(target=escribir, daemon=True)
        escritor.start()
        try:
            with Orden() as o:
                self.elegir(o, self.carpeta)
                r = self.leer(o, ["absoluto.csv", "relativo.csv"])
                self.assertEqual(r["archivos"], [{"nombre": "absoluto.csv", "existe": False},
                                                 {"nombre": "relativo.csv", "existe": False}])
                for nombre in ("absoluto.csv", "relativo.csv"):
                    self.assertEqual(self.escribir(o, [[nombre, "x"]])["error"],
                                     f"no se pudo escribir «{nombre}»: Permission denied (os error 13)")
                time.sleep(0.3)
                self.assertFalse(abierto.is_set())
        finally:
            lector = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            escritor.join(10)
            os.close(lector)


class SinPrivilegios(ConCarpeta):
    """Permissions bind zr-orden here, whoever runs the tests."""

    def setUp(self):
        super().setUp()
        self.popen = sin_privilegios()
        os.chmod(self.raiz, 0o755)
        os.chmod(self.carpeta, 0o777)

    def test_un_archivo_que_no_se_puede_leer_falla_la_lectura(self):
        cerrada = os.path.join(self.carpeta, "cerrada")
        os.mkdir(cerrada)
        self.archivo("cerrada/x.md", b"x")
        os.chmod(cerrada, 0o000)
        self.archivo("a.md", b"secreto")
        os.chmod(os.path.join(self.carpeta, "a.md"), 0o000)
        os.symlink("cerrada/x.md", os.path.join(self.carpeta, "tras_cerrada.md"))
        self.archivo("b.md", b"se lee")
        with Orden(**self.popen) as o:
            self.elegir(o, self.carpeta)
            # A file that cannot be examined is missing; one that exists but cannot be read fails the call.
            modificado = os.stat(os.path.join(self.carpeta, "b.md")).st_mtime_ns // 1_000_000
            self.assertEqual(self.leer(o, ["tras_cerrada.md", "b.md"])["archivos"], [
                {"nombre": "tras_cerrada.md", "existe": False},
                {"nombre": "b.md", "existe": True, "bytes": 6, "contenido": "se lee", "modificado": modificado},
            ])
            self.assertEqual(
                o.error("zr_proyecto_leer", {"carpeta": self.carpeta, "nombres": ["b.md", "a.md", "no-es-valido"]}),
                "no se pudo leer «a.md»: Permission denied (os error 13)",
            )

    def test_donde_no_cabe_un_archivo_nuevo_se_escribe_en_el_sitio(self):
        self.archivo("abierto.md", b"viejo")
        os.chmod(os.path.join(self.carpeta, "abierto.md"), 0o666)
        self.archivo("solo_lectura.md", b"viejo")
        os.chmod(os.path.join(self.carpeta, "solo_lectura.md"), 0o444)
        with Orden(**self.popen) as o:
            self.elegir(o, self.carpeta)
            os.chmod(self.carpeta, 0o555)
            casos = [
                ("abierto.md", None, b"nuevo"),
                ("solo_lectura.md", "no se pudo escribir «solo_lectura.md»: Permission denied (os error 13)", b"viejo"),
                ("nuevo.md", "no se pudo escribir «nuevo.md»: Permission denied (os error 13)", None),
            ]
            for nombre, error, queda in casos:
                with self.subTest(nombre=nombre):
                    antes = os.stat(os.path.join(self.carpeta, nombre)).st_ino if queda else None
                    r = self.escribir(o, [[nombre, "nuevo"]])
                    self.assertEqual(r.get("error"), error, r)
                    if queda is None:
                        self.assertFalse(os.path.exists(os.path.join(self.carpeta, nombre)))
                    else:
                        with open(os.path.join(self.carpeta, nombre), "rb") as f:
                            self.assertEqual(f.read(), queda)
                        self.assertEqual(os.stat(os.path.join(self.carpeta, nombre)).st_ino, antes)
        self.assertEqual(sorted(os.listdir(self.carpeta)), ["abierto.md", "solo_lectura.md"])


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

    def test_un_enlace_a_nada_crea_su_destino_solo_dentro_de_la_carpeta(self):
        os.mkdir(os.path.join(self.carpeta, "sub"))
        fuera = os.path.join(self.raiz, "fuera.txt")
        enlaces = {
            "colgado.md": "nuevo.md",
            "abajo.md": "sub/nuevo.md",
            "absoluto.md": os.path.join(self.carpeta, "absoluto_nuevo.md"),
            "notas.txt": fuera,
            "sale.txt": "../fuera.txt",
            "sin_carpeta.md": "falta/nuevo.md",
        }
        for nombre, destino in enlaces.items():
            os.symlink(destino, os.path.join(self.carpeta, nombre))
        existe = "File exists (os error 17)"
        casos = [
            ("colgado.md", None, "nuevo.md"),
            ("abajo.md", None, "sub/nuevo.md"),
            ("absoluto.md", None, "absoluto_nuevo.md"),
            ("notas.txt", existe, None),
            ("sale.txt", existe, None),
            ("sin_carpeta.md", existe, None),
        ]
        with Orden() as o:
            self.elegir(o, self.carpeta)
            for nombre, error, creado in casos:
                with self.subTest(nombre=nombre):
                    r = self.escribir(o, [[nombre, nombre]])
                    if error:
                        self.assertEqual(r.get("error"), f"no se pudo escribir «{nombre}»: {error}")
                    else:
                        self.assertEqual(r.get("ok", {}).get("escritos"), [{"nombre": nombre, "bytes": len(nombre)}], r)
                        self.assertEqual(self.contenido(creado), nombre.encode())
                    self.assertEqual(os.readlink(os.path.join(self.carpeta, nombre)), enlaces[nombre])
        self.assertFalse(os.path.exists(fuera))
        self.assertEqual(sorted(os.listdir(self.carpeta)), sorted(list(enlaces) + ["absoluto_nuevo.md", "nuevo.md", "sub"]))

    def test_un_fallo_a_medias_deja_cada_archivo_como_estaba(self):
        # A disk that fills up part-way: the files before are written, the one
        # that fails is as it was (or not made), the ones after untouched.
        viejo = b"v" * 310_000
        self.archivo("README.md", viejo)
        os.chmod(os.path.join(self.carpeta, "README.md"), 0o640)
        casos = [
            [["plan.zurvo", "1"], ["README.md", "n" * (2 << 20)], ["datos.csv", "3"]],
            [["plan.zurvo", "2"], ["nuevo.md", "n" * (2 << 20)], ["datos.csv", "3"]],
        ]
        with Orden(**disco_de(1 << 20)) as o:
            self.elegir(o, self.carpeta)
            for archivos in casos:
                fallido = archivos[1][0]
                with self.subTest(fallido=fallido):
                    r = self.escribir(o, archivos)
                    self.assertEqual(r.get("error"), f"no se pudo escribir «{fallido}»: File too large (os error 27)")
                    self.assertEqual(self.contenido("plan.zurvo"), archivos[0][1].encode())
                    self.assertEqual(self.contenido("README.md"), viejo)
                    self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.carpeta, "README.md")).st_mode), 0o640)
                    self.assertEqual(sorted(os.listdir(self.carpeta)), ["README.md", "plan.zurvo"])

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
