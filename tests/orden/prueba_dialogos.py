"""The file dialogs: choosing data and plans (granted), saving text and bytes (not granted)."""

import json
import os
import subprocess

import stat

from orden import ZR_ORDEN, Orden
from temporal import ConCarpeta, disco_de, sin_privilegios

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."
MIB = 1048576


def plan_grande(mb):
    return f"Ese archivo son {mb} MB y un plan no llega a uno. El tope de esta ventana es 8 MB."


def contenido_grande(mb):
    return f"El contenido son {mb} MB y el tope de esta ventana es 64 MB."


def bloque(o, ruta):
    _, r = o.llamar("zr_bloque", {"ruta": ruta, "desde": 0, "tam": 16})
    return r


class ElegirArchivo(ConCarpeta):
    def test_cancelar_no_autoriza_nada(self):
        p = self.escribir("d.csv", "a\n")
        with Orden() as o:
            o.dialogo(None)
            self.assertIsNone(o.ok("zr_elegir_archivo"))
            # No queued answer: the dialog is cancelled too.
            self.assertIsNone(o.ok("zr_elegir_archivo"))
            self.assertEqual(bloque(o, p)["error"], NO_AUTORIZADA)

    def test_la_ruta_elegida_queda_autorizada_aunque_este_vacia(self):
        vacio = self.escribir("vacio.csv", b"")
        with Orden() as o:
            o.dialogo(vacio)
            self.assertEqual(o.ok("zr_elegir_archivo"), vacio)
            self.assertEqual(bloque(o, vacio)["ok"], {"base64": "", "leidos": 0, "total": 0})
            self.assertEqual(o.ok("zr_leer_bytes", {"ruta": vacio})["bytes"], 0)

    def test_un_nombre_que_no_es_utf8_vuelve_con_reemplazo(self):
        crudo = os.fsencode(self.dir) + b"/datos-\xff.csv"
        with open(crudo, "wb") as f:
            f.write(b"a\n1\n")
        texto = self.dir + "/datos-\ufffd.csv"
        r = subprocess.run([ZR_ORDEN, "zr_elegir_archivo", "--dialogo", crudo], capture_output=True, check=True)
        self.assertEqual(json.loads(r.stdout), {"ok": texto, "orden": "zr_elegir_archivo"})
        # What is granted is that text, which names no file on this disk.
        r = subprocess.run([ZR_ORDEN, "zr_abrir", json.dumps({"ruta": texto}), "--conceder", texto], capture_output=True)
        self.assertEqual(json.loads(r.stdout)["error"], "No such file or directory (os error 2)")


class AbrirTexto(ConCarpeta):
    def test_plan(self):
        casos = [
            ("plan.zurvo", "# Plan\r\nmedia(x)\n", "# Plan\r\nmedia(x)\n"),
            ("bom.md", "\ufeffhola", "\ufeffhola"),
            ("vacio.txt", "", ""),
        ]
        with Orden() as o:
            for nombre, contenido, texto in casos:
                with self.subTest(nombre=nombre):
                    p = self.escribir(nombre, contenido)
                    o.dialogo(p)
                    self.assertEqual(o.ok("zr_abrir_texto"), {"ruta": p, "nombre": nombre, "texto": texto})
                    self.assertIn("ok", bloque(o, p))
            o.dialogo(None)
            self.assertIsNone(o.ok("zr_abrir_texto"))

    def test_tope_de_8_mb(self):
        justo = self.escribir("justo.zurvo", b"a" * (8 * MIB))
        encima = self.escribir("encima.zurvo", b"a" * (8 * MIB + 1))
        with Orden() as o:
            o.dialogo(justo)
            self.assertEqual(len(o.ok("zr_abrir_texto")["texto"]), 8 * MIB)
            o.dialogo(encima)
            self.assertEqual(o.error("zr_abrir_texto"), plan_grande(8))
            # Granted before it was sized.
            self.assertIn("ok", bloque(o, encima))

    def test_fallos(self):
        mal = self.escribir("mal.zurvo", b"plan \xff\xfe")
        carpeta = self.ruta("carpeta.zurvo")
        os.mkdir(carpeta)
        casos = [
            (mal, "stream did not contain valid UTF-8"),
            (self.ruta("no-existe.zurvo"), "No such file or directory (os error 2)"),
            (carpeta, "Is a directory (os error 21)"),
        ]
        with Orden() as o:
            for ruta, mensaje in casos:
                with self.subTest(ruta=ruta):
                    o.dialogo(ruta)
                    self.assertEqual(o.error("zr_abrir_texto"), mensaje)
            self.assertIn("ok", bloque(o, mal))


class Guardar(ConCarpeta):
    def test_guardar_texto_crea_o_reemplaza_y_no_autoriza(self):
        destino = self.escribir("perfil.json", "contenido anterior, más largo que el nuevo")
        with Orden() as o:
            o.dialogo(destino)
            self.assertEqual(o.ok("zr_guardar_texto", {"nombre": "perfil.json", "contenido": "{\"ñ\":1}"}), destino)
            with open(destino, "rb") as f:
                self.assertEqual(f.read(), "{\"ñ\":1}".encode())
            self.assertEqual(bloque(o, destino)["error"], NO_AUTORIZADA)
            nuevo = self.ruta("nuevo.txt")
            o.dialogo(nuevo)
            self.assertEqual(o.ok("zr_guardar_texto", {"nombre": "", "contenido": ""}), nuevo)
            self.assertEqual(os.path.getsize(nuevo), 0)

    def test_guardar_bytes_tal_cual(self):
        casos = [([0, 255, 10], b"\x00\xff\n"), ([], b""), (list(range(256)), bytes(range(256)))]
        with Orden() as o:
            for i, (datos, esperado) in enumerate(casos):
                with self.subTest(datos=len(datos)):
                    destino = self.ruta(f"b{i}.bin")
                    o.dialogo(destino)
                    self.assertEqual(o.ok("zr_guardar_bytes", {"nombre": "x.bin", "datos": datos}), destino)
                    with open(destino, "rb") as f:
                        self.assertEqual(f.read(), esperado)
            o.dialogo(self.ruta("nunca.bin"))
            self.assertEqual(
                o.error("zr_guardar_bytes", {"nombre": "x.bin", "datos": [1, 256]}),
                "invalid args `datos` for command `zr_guardar_bytes`: invalid value: integer `256`, expected u8",
            )

    def guardar(self, o, orden, destino, contenido):
        o.dialogo(destino)
        args = {"nombre": "x", "contenido": contenido.decode()} if orden == "zr_guardar_texto" else {
            "nombre": "x", "datos": list(contenido)}
        _, r = o.llamar(orden, args)
        return r

    def leer(self, nombre):
        with open(self.ruta(nombre), "rb") as f:
            return f.read()

    def test_un_fallo_a_medias_deja_el_destino_como_estaba(self):
        # A disk that fills up part-way: the old file whole, a new one not made, nothing else left.
        viejo = b"v" * 310_000
        with Orden(**disco_de(MIB)) as o:
            for orden in ("zr_guardar_texto", "zr_guardar_bytes"):
                with self.subTest(orden=orden):
                    self.escribir("informe.md", viejo)
                    os.chmod(self.ruta("informe.md"), 0o640)
                    for destino in ("informe.md", "nuevo.md"):
                        r = self.guardar(o, orden, self.ruta(destino), b"n" * (2 * MIB))
                        self.assertEqual(r.get("error"), "File too large (os error 27)", destino)
                    self.assertEqual(self.leer("informe.md"), viejo)
                    self.assertEqual(stat.S_IMODE(os.stat(self.ruta("informe.md")).st_mode), 0o640)
                    self.assertEqual(os.listdir(self.dir), ["informe.md"])

    def test_reemplaza_lo_que_el_destino_nombra(self):
        # The saved file takes the old one's place whole: its permissions, and
        # through a link the link's target, the link left as it was.
        self.escribir("informe.md", b"viejo")
        os.chmod(self.ruta("informe.md"), 0o604)
        os.symlink("informe.md", self.ruta("enlace.md"))
        os.symlink("sub/nuevo.md", self.ruta("a_nada.md"))
        os.mkdir(self.ruta("sub"))
        casos = [
            ("informe.md", "informe.md", 0o604),
            ("enlace.md", "informe.md", 0o604),
            ("a_nada.md", "sub/nuevo.md", None),
        ]
        mascara = os.umask(0)
        os.umask(mascara)
        with Orden() as o:
            for destino, escrito, modo in casos:
                with self.subTest(destino=destino):
                    antes = os.stat(self.ruta(escrito)).st_ino if os.path.exists(self.ruta(escrito)) else None
                    r = self.guardar(o, "zr_guardar_texto", self.ruta(destino), destino.encode())
                    self.assertEqual(r.get("ok"), self.ruta(destino), r)
                    self.assertEqual(self.leer(escrito), destino.encode())
                    st = os.stat(self.ruta(escrito))
                    self.assertEqual(stat.S_IMODE(st.st_mode), modo if modo is not None else 0o666 & ~mascara)
                    self.assertNotEqual(st.st_ino, antes)
        self.assertEqual((os.readlink(self.ruta("enlace.md")), os.readlink(self.ruta("a_nada.md"))),
                         ("informe.md", "sub/nuevo.md"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a_nada.md", "enlace.md", "informe.md", "sub"])

    def test_donde_no_cabe_un_archivo_nuevo_se_escribe_en_el_sitio(self):
        # A folder that takes no new file, a file with another name, a file
        # this user may not write: as before, in place or refused, never replaced.
        popen = sin_privilegios()
        os.chmod(self.dir, 0o755)
        cerrada = self.ruta("cerrada")
        os.mkdir(cerrada)
        self.escribir("cerrada/abierto.md", b"viejo")
        self.escribir("doble.md", b"viejo")
        os.link(self.ruta("doble.md"), self.ruta("otro_nombre.md"))
        self.escribir("solo_lectura.md", b"viejo")
        os.chmod(self.dir, 0o777)
        for p in ("cerrada/abierto.md", "doble.md"):
            os.chmod(self.ruta(p), 0o666)
        os.chmod(self.ruta("solo_lectura.md"), 0o444)
        os.chmod(cerrada, 0o555)
        casos = [
            ("cerrada/abierto.md", None, b"nuevo"),
            ("doble.md", None, b"nuevo"),
            ("solo_lectura.md", "Permission denied (os error 13)", b"viejo"),
            ("cerrada/nuevo.md", "Permission denied (os error 13)", None),
        ]
        with Orden(**popen) as o:
            for destino, error, queda in casos:
                with self.subTest(destino=destino):
                    antes = os.stat(self.ruta(destino)).st_ino if queda else None
                    r = self.guardar(o, "zr_guardar_bytes", self.ruta(destino), b"nuevo")
                    self.assertEqual(r.get("error"), error, r)
                    if queda is None:
                        self.assertFalse(os.path.exists(self.ruta(destino)))
                    else:
                        self.assertEqual((self.leer(destino), os.stat(self.ruta(destino)).st_ino), (queda, antes))
        self.assertEqual(self.leer("otro_nombre.md"), b"nuevo")
        self.assertEqual(sorted(os.listdir(self.dir)), ["cerrada", "doble.md", "otro_nombre.md", "solo_lectura.md"])
        self.assertEqual(os.listdir(cerrada), ["abierto.md"])

    def test_cancelar_no_escribe(self):
        with Orden() as o:
            o.dialogo(None)
            self.assertIsNone(o.ok("zr_guardar_texto", {"nombre": "a.txt", "contenido": "x"}))
            o.dialogo(None)
            self.assertIsNone(o.ok("zr_guardar_bytes", {"nombre": "a.bin", "datos": [1]}))
        self.assertEqual(os.listdir(self.dir), [])

    def test_tope_de_64_mb_antes_del_dialogo(self):
        # 'é' is two bytes: 32 Mi of them are exactly 64 MiB of UTF-8.
        justo = "é" * (32 * MIB)
        destino = self.ruta("destino.txt")
        with Orden() as o:
            o.dialogo(destino)
            self.assertEqual(o.error("zr_guardar_texto", {"nombre": "a.txt", "contenido": justo + "a"}), contenido_grande(64))
            self.assertEqual(
                o.error("zr_guardar_bytes", {"nombre": "a.bin", "datos": [0] * (64 * MIB + 1)}), contenido_grande(64)
            )
            self.assertFalse(os.path.exists(destino))
            # The queued answer was not used by the refused calls: this one gets it.
            self.assertEqual(o.ok("zr_guardar_texto", {"nombre": "a.txt", "contenido": justo}), destino)
        self.assertEqual(os.path.getsize(destino), 64 * MIB)

    def test_fallos_de_escritura(self):
        carpeta = self.ruta("carpeta")
        os.mkdir(carpeta)
        casos = [
            (self.ruta("no/hay/carpeta.txt"), "No such file or directory (os error 2)"),
            (carpeta, "Is a directory (os error 21)"),
        ]
        with Orden() as o:
            for destino, mensaje in casos:
                with self.subTest(destino=destino):
                    o.dialogo(destino)
                    self.assertEqual(o.error("zr_guardar_texto", {"nombre": "a", "contenido": "x"}), mensaje)
                    o.dialogo(destino)
                    self.assertEqual(o.error("zr_guardar_bytes", {"nombre": "a", "datos": [1]}), mensaje)


if __name__ == "__main__":
    import unittest

    unittest.main()
