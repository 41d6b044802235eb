"""zr_correr: the user's own interpreter run in a fresh temporary folder, through zr-orden."""

import hashlib
import os
import shutil
import signal
import stat
import sys
import tempfile
import textwrap
import unittest

from orden import Orden

MARCA = "\n… (salida recortada por Zurvo)"
SALIDA_MAX = 524288
SCRIPT_MAX = 1048576
TABLA_MAX = 67108864


def ejecutable(ruta, texto):
    with open(ruta, "w") as f:
        f.write(texto)
    os.chmod(ruta, 0o755)


class ConTemporal(unittest.TestCase):
    """Each test gets its own TMPDIR and a bin folder placed first on PATH."""

    def setUp(self):
        self.raiz = tempfile.mkdtemp(prefix="prueba-correr-")
        self.tmp = os.path.join(self.raiz, "tmp")
        self.bin = os.path.join(self.raiz, "bin")
        os.mkdir(self.tmp)
        os.mkdir(self.bin)

    def tearDown(self):
        shutil.rmtree(self.raiz, ignore_errors=True)

    def entorno(self, path=None, **otras):
        # The machine's Python, linked as python3 so that every run starts it directly.
        if path is None:
            os.symlink(sys.executable, os.path.join(self.bin, "python3"))
            path = self.bin + ":" + os.environ.get("PATH", "")
        e = {"TMPDIR": self.tmp, "PATH": path}
        e.update(otras)
        return e

    def correr(self, o, script, datos="", interprete="python"):
        return o.ok("zr_correr", {"interprete": interprete, "script": script, "datosCsv": datos})

    def rehusado(self, o, script, datos="", interprete="python"):
        return o.error("zr_correr", {"interprete": interprete, "script": script, "datosCsv": datos})


class Argumentos(ConTemporal):
    def test_interpretes_fuera_de_la_tabla(self):
        with Orden(self.entorno()) as o:
            # The interpreter is checked first, even with a script and a table too long.
            self.assertEqual(
                self.rehusado(o, "x" * (SCRIPT_MAX + 1), "y" * (TABLA_MAX + 1), "R"),
                "«R» no es un intérprete que Zurvo sepa lanzar.",
            )
            for valor in ["Python", "py", "", "python ", "rscript", "«r»"]:
                with self.subTest(valor=valor):
                    self.assertEqual(
                        self.rehusado(o, "pass", "", valor), f"«{valor}» no es un intérprete que Zurvo sepa lanzar."
                    )
            self.assertEqual(os.listdir(self.tmp), [])

    def test_limites_del_script_y_de_la_tabla(self):
        imprime_tamanos = "import os\nprint(os.path.getsize('datos.csv'), os.path.getsize('analisis.py'))\n"
        relleno = "#" * (SCRIPT_MAX - len(imprime_tamanos))
        with Orden(self.entorno()) as o:
            r = self.correr(o, imprime_tamanos + relleno, "a" * TABLA_MAX)
            self.assertEqual(r["salida"], f"{TABLA_MAX} {SCRIPT_MAX}\n")
            largo = "El script es demasiado largo para correrlo aquí."
            self.assertEqual(self.rehusado(o, imprime_tamanos + relleno + "#"), largo)
            self.assertEqual(self.rehusado(o, "#" + "ñ" * (SCRIPT_MAX // 2)), largo)
            self.assertEqual(
                self.rehusado(o, "pass", "a" * (TABLA_MAX + 1)),
                "La tabla es demasiado grande para escribirla en un temporal.",
            )
            self.assertEqual(os.listdir(self.tmp), [])

    def test_argumentos_ausentes_o_de_otro_tipo(self):
        casos = [
            ({"script": "", "datosCsv": ""}, "interprete", "command zr_correr missing required key interprete"),
            ({"interprete": 1, "script": "", "datosCsv": ""}, "interprete", "invalid type: integer `1`, expected a string"),
            ({"interprete": "python", "datosCsv": ""}, "script", "command zr_correr missing required key script"),
            ({"interprete": "R", "script": ""}, "datosCsv", "command zr_correr missing required key datosCsv"),
            ({"interprete": "python", "script": "", "datosCsv": None}, "datosCsv", "invalid type: null, expected a string"),
        ]
        with Orden(self.entorno()) as o:
            for args, clave, detalle in casos:
                with self.subTest(args=args):
                    self.assertEqual(
                        o.error("zr_correr", args), f"invalid args `{clave}` for command `zr_correr`: {detalle}"
                    )


class Programas(ConTemporal):
    def test_python3_del_path_de_la_maquina(self):
        with Orden({"TMPDIR": self.tmp}) as o:
            r = self.correr(o, "import sys\nprint(sys.version_info[0])")
        self.assertEqual(r["salida"], "3\n")
        self.assertEqual(r["programa"], ["python3", "python"])
        self.assertEqual(r["interprete"], "python")
        self.assertEqual(
            set(r), {"codigo", "interprete", "programa", "recortada", "salida", "segundos", "vencioElTiempo"}
        )

    def test_solo_python_en_el_path(self):
        os.symlink(sys.executable, os.path.join(self.bin, "python"))
        with Orden(self.entorno(path=self.bin)) as o:
            r = self.correr(o, "print('segundo')")
        self.assertEqual((r["salida"], r["codigo"], r["programa"]), ("segundo\n", 0, ["python3", "python"]))

    def test_un_candidato_que_no_arranca_da_paso_al_siguiente(self):
        ejecutable(os.path.join(self.bin, "python3"), "no es un programa")
        os.chmod(os.path.join(self.bin, "python3"), 0o644)
        os.symlink(sys.executable, os.path.join(self.bin, "python"))
        with Orden(self.entorno(path=self.bin)) as o:
            self.assertEqual(self.correr(o, "print('sí')")["salida"], "sí\n")

    def test_sin_interprete_en_el_path(self):
        ejecutable(os.path.join(self.bin, "python3"), "no es un programa")
        os.chmod(os.path.join(self.bin, "python3"), 0o644)
        with Orden(self.entorno(path=self.bin)) as o:
            # The reason shown is the last candidate's: python is missing, python3 only not executable.
            self.assertEqual(
                self.rehusado(o, "pass"),
                "no se encontró «python3» ni «python» en el PATH (No such file or directory (os error 2)). "
                "Zurvo no trae Python dentro: usa el que tengas instalado.",
            )
            self.assertEqual(
                self.rehusado(o, "x", interprete="r"),
                "no se encontró «Rscript» en el PATH (No such file or directory (os error 2)). "
                "Zurvo no trae R dentro: usa el que tengas instalado.",
            )
            self.assertEqual(os.listdir(self.tmp), [])

    def test_rscript_de_prueba_recibe_el_nombre_del_script_en_su_carpeta(self):
        ejecutable(
            os.path.join(self.bin, "Rscript"),
            '#!/bin/sh\necho "$#:$1"\npwd\nls\ncat "$1"\necho aviso >&2\nexit 4\n',
        )
        with Orden(self.entorno(path=self.bin + ":/usr/bin:/bin")) as o:
            pid = o.proceso.pid
            r = self.correr(o, "print(1)\n", "a\n1\n", interprete="r")
        carpeta = os.path.join(self.tmp, f"zurvo-correr-{pid}-0")
        self.assertEqual(r["salida"], f"1:analisis.R\n{carpeta}\nanalisis.R\ndatos.csv\nprint(1)\naviso\n")
        self.assertEqual((r["codigo"], r["interprete"], r["programa"]), (4, "r", ["Rscript"]))

    @unittest.skipUnless(shutil.which("Rscript"), "R is not installed")
    def test_rscript_de_la_maquina(self):
        with Orden({"TMPDIR": self.tmp}) as o:
            r = self.correr(o, "d <- read.csv('datos.csv')\ncat(sum(d$x), '\\n')\n", "x\n1\n2\n", interprete="r")
        self.assertEqual((r["salida"], r["codigo"]), ("3 \n", 0))


class ComoTermina(ConTemporal):
    def test_codigos_de_salida_y_senales(self):
        casos = [
            ("pass", 0),
            ("raise SystemExit(3)", 3),
            ("raise SystemExit(255)", 255),
            ("raise ValueError('x')", 1),
            ("import os, signal\nos.kill(os.getpid(), signal.SIGKILL)", -1),
            ("import os, signal\nos.kill(os.getpid(), signal.SIGTERM)", -1),
        ]
        with Orden(self.entorno()) as o:
            for script, codigo in casos:
                with self.subTest(script=script):
                    r = self.correr(o, script)
                    self.assertEqual((r["codigo"], r["vencioElTiempo"], r["recortada"]), (codigo, False, False))
                    self.assertIsInstance(r["segundos"], float)

    def test_la_entrada_esta_vacia(self):
        with Orden(self.entorno()) as o:
            self.assertEqual(self.correr(o, "import sys\nprint(repr(sys.stdin.read()))")["salida"], "''\n")

    def test_un_proceso_nieto_con_las_tuberias_no_deja_sin_respuesta(self):
        script = "import subprocess\np = subprocess.Popen(['sleep', '120'])\nprint(p.pid, flush=True)\n"
        with Orden(self.entorno()) as o:
            r = self.correr(o, script)
        os.kill(int(r["salida"]), signal.SIGKILL)
        self.assertEqual(r["codigo"], 0)


class Salida(ConTemporal):
    def test_salida_unida_y_recortada(self):
        casos = [
            ("un megabyte", "import sys\nsys.stdout.write('a' * 1048576)", "a" * SALIDA_MAX + MARCA, True),
            (
                "un carácter de dos bytes a caballo del corte",
                f"import sys\nsys.stdout.write('a' * {SALIDA_MAX - 1} + 'é')",
                "a" * (SALIDA_MAX - 1) + MARCA,
                True,
            ),
            (
                "justo el límite entre las dos salidas",
                f"import sys\nsys.stdout.write('a' * 300000)\nsys.stderr.write('b' * {SALIDA_MAX - 300000})",
                "a" * 300000 + "b" * (SALIDA_MAX - 300000),
                False,
            ),
            (
                "un byte más que el límite",
                f"import sys\nsys.stdout.write('a' * 300000)\nsys.stderr.write('b' * {SALIDA_MAX - 300000 + 1})",
                "a" * 300000 + "b" * (SALIDA_MAX - 300000) + MARCA,
                True,
            ),
            (
                "UTF-8 mal formado en cada salida, cada una por su lado",
                "import sys\nsys.stdout.buffer.write(b'x\\xffy\\xe2')\nsys.stderr.buffer.write(b'\\x82\\xacz')",
                "x\ufffdy\ufffd\ufffd\ufffdz",
                False,
            ),
            (
                "la salida sin fin de línea sigue con el error",
                "import sys\nsys.stdout.write('uno')\nsys.stdout.flush()\nsys.stderr.write('dos\\n')",
                "unodos\n",
                False,
            ),
        ]
        with Orden(self.entorno()) as o:
            for que, script, salida, recortada in casos:
                with self.subTest(que):
                    r = self.correr(o, script)
                    self.assertEqual(r["codigo"], 0)
                    self.assertEqual(r["recortada"], recortada)
                    self.assertTrue(r["salida"] == salida, f"{len(r['salida'])} chars, expected {len(salida)}")


class Carpeta(ConTemporal):
    def test_tabla_y_script_escritos_tal_cual(self):
        tabla = "\ufeffa;b\r\n1;ñ\r2;3\n"
        script = "# comentario ñ\r\nimport hashlib\r\nfor n in ['datos.csv', 'analisis.py']:\r\n    print(hashlib.sha256(open(n, 'rb').read()).hexdigest())\r\n"
        with Orden(self.entorno()) as o:
            r = self.correr(o, script, tabla)
            vacia = self.correr(o, "import os\nprint(os.path.getsize('datos.csv'))", "")
        esperado = [hashlib.sha256(t.encode()).hexdigest() for t in (tabla, script)]
        self.assertEqual(r["salida"].split(), esperado)
        self.assertEqual(vacia["salida"], "0\n")

    def test_carpeta_en_tmpdir_solo_del_usuario_y_quitada_despues(self):
        script = textwrap.dedent(
            """\
            import os, stat
            os.mkdir('sub')
            open('sub/hecho.txt', 'w').write('x')
            open('resultado.csv', 'w').write('y')
            print(os.getcwd())
            print(oct(stat.S_IMODE(os.stat('.').st_mode)))
            """
        )
        with Orden(self.entorno()) as o:
            pid = o.proceso.pid
            primera = self.correr(o, script)
            segunda = self.correr(o, script)
            self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual(primera["salida"], os.path.join(self.tmp, f"zurvo-correr-{pid}-0") + "\n0o700\n")
        self.assertEqual(segunda["salida"].split()[0], os.path.join(self.tmp, f"zurvo-correr-{pid}-1"))

    def test_una_carpeta_vieja_del_mismo_pid_se_salta(self):
        with Orden(self.entorno()) as o:
            vieja = os.path.join(self.tmp, f"zurvo-correr-{o.proceso.pid}-0")
            os.mkdir(vieja)
            r = self.correr(o, "import os\nprint(os.path.basename(os.getcwd()))")
            self.assertEqual(r["salida"], f"zurvo-correr-{o.proceso.pid}-1\n")
            self.assertEqual(os.listdir(self.tmp), [os.path.basename(vieja)])

    def test_sesenta_y_cuatro_nombres_ocupados(self):
        with Orden(self.entorno()) as o:
            pid = o.proceso.pid
            for n in range(64):
                os.mkdir(os.path.join(self.tmp, f"zurvo-correr-{pid}-{n}"))
            self.assertEqual(self.rehusado(o, "pass"), "no se pudo crear un directorio temporal")
            r = self.correr(o, "import os\nprint(os.path.basename(os.getcwd()))")
            self.assertEqual(r["salida"], f"zurvo-correr-{pid}-64\n")
            self.assertEqual(len(os.listdir(self.tmp)), 64)

    def test_tmpdir_que_no_existe(self):
        with Orden(self.entorno(TMPDIR=os.path.join(self.raiz, "no-existe"))) as o:
            self.assertEqual(
                self.rehusado(o, "pass"),
                "no se pudo crear el directorio temporal: No such file or directory (os error 2)",
            )

    def test_llamadas_a_la_vez_en_carpetas_distintas(self):
        script = "import os, time\ntime.sleep(0.5)\nprint(os.path.basename(os.getcwd()))"
        args = {"interprete": "python", "script": script, "datosCsv": ""}
        with Orden(self.entorno()) as o:
            for _ in range(3):
                o.enviar({"orden": "zr_correr", "args": args, "espera": False})
            respuestas = [o.siguiente() for _ in range(3)]
            self.assertEqual(os.listdir(self.tmp), [])
        carpetas = sorted(r["ok"]["salida"] for r in respuestas)
        self.assertEqual(carpetas, [f"zurvo-correr-{o.proceso.pid}-{n}\n" for n in range(3)])


if __name__ == "__main__":
    unittest.main()
