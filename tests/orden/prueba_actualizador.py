"""The updater, end to end: a feed served on 127.0.0.1, keys and signatures made by minisign,
a copy of zr-orden as the installed program, replaced by a good update and by nothing else."""

import base64
import hashlib
import http.server
import io
import json
import os
import shutil
import socket
import subprocess
import tarfile
import tempfile
import threading
import time
import unittest

ZR_ORDEN_ACTUALIZABLE = os.environ.get("ZR_ORDEN_ACTUALIZABLE", "zr-orden-actualizable")

PLATAFORMA = "linux-" + os.uname().machine
NUEVO = b'#!/bin/sh\necho \'{"nuevo": true}\'\n'
FIRMA_NO_VERIFICA = "the update's signature does not verify: "


class Servidor:
    """A feed on 127.0.0.1: a table of paths to bytes, or to handlers for the bad cases."""

    def __init__(self):
        self.rutas = {}
        rutas = self.rutas

        class Manejador(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                r = rutas.get(self.path)
                if r is None:
                    self.send_error(404)
                elif callable(r):
                    try:
                        r(self)
                    except (BrokenPipeError, ConnectionResetError):
                        pass
                else:
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(r)))
                    self.end_headers()
                    self.wfile.write(r)

            def log_message(self, *args):
                pass

        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Manejador)
        self.http.daemon_threads = True
        self.base = f"http://127.0.0.1:{self.http.server_address[1]}"
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def cerrar(self):
        self.http.shutdown()
        self.http.server_close()


def lento(h):
    h.send_response(200)
    h.send_header("Content-Length", "100000")
    h.end_headers()
    for _ in range(120):
        h.wfile.write(b" ")
        h.wfile.flush()
        time.sleep(1)


def sin_fin(h):
    h.send_response(200)
    h.end_headers()
    trozo = b"\0" * (1 << 16)
    while True:
        h.wfile.write(trozo)


def anuncia_gigas(h):
    h.send_response(200)
    h.send_header("Content-Length", str(8 << 30))
    h.end_headers()
    trozo = b"\0" * (1 << 16)
    while True:
        h.wfile.write(trozo)


def tar_gz(entradas):
    b = io.BytesIO()
    with tarfile.open(fileobj=b, mode="w:gz") as t:
        for nombre, datos in entradas:
            info = tarfile.TarInfo(nombre)
            info.size = len(datos)
            info.mode = 0o755
            t.addfile(info, io.BytesIO(datos))
    return b.getvalue()


def huella(ruta):
    with open(ruta, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Programa:
    """A running copy of zr-orden, its feed and key given through the environment."""

    def __init__(self, ruta, feed, clave):
        env = dict(os.environ, ARMADEL_ACTUALIZADOR_FEED=feed, ARMADEL_ACTUALIZADOR_CLAVE=clave)
        self.p = subprocess.Popen([ruta], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env)

    def enviar(self, orden, args=None):
        self.p.stdin.write((json.dumps({"orden": orden, "args": args or {}}) + "\n").encode())
        self.p.stdin.flush()

    def linea(self):
        return json.loads(self.p.stdout.readline())

    def llamar(self, orden, args=None):
        self.enviar(orden, args)
        while True:
            r = self.linea()
            if "evento" not in r:
                return r

    def cerrar(self):
        try:
            self.p.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
        self.p.stdout.close()


class Actualizador(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.claves = {}
        for nombre in ["buena", "otra"]:
            pub, sec = (os.path.join(cls.dir, f"{nombre}.{e}") for e in ["pub", "key"])
            subprocess.run(["minisign", "-G", "-W", "-p", pub, "-s", sec], check=True, capture_output=True)
            with open(pub, "rb") as f:
                cls.claves[nombre] = (base64.b64encode(f.read()).decode(), sec)
        cls.servidor = Servidor()

    @classmethod
    def tearDownClass(cls):
        cls.servidor.cerrar()
        shutil.rmtree(cls.dir)

    def setUp(self):
        self.servidor.rutas.clear()
        self.carpeta = tempfile.mkdtemp(dir=self.dir)
        self.instalado = os.path.join(self.carpeta, "zr-orden")
        shutil.copy2(ZR_ORDEN_ACTUALIZABLE, self.instalado)
        self.original = huella(self.instalado)
        self.programa = None

    def tearDown(self):
        if self.programa:
            self.programa.cerrar()

    def arrancar(self, feed="/latest.json", clave="buena"):
        if feed.startswith("/"):
            feed = self.servidor.base + feed
        self.programa = Programa(self.instalado, feed, self.claves[clave][0])
        return self.programa

    def firmar(self, datos, clave="buena", legado=False, version="1.0.20", plataforma=PLATAFORMA, comentario=None):
        """The archive's .minisig; its trusted comment binds it to a version and a platform."""
        if comentario is None:
            comentario = f"version:{version} platform:{plataforma}"
        ruta = os.path.join(self.carpeta, "archivo.tar.gz")
        with open(ruta, "wb") as f:
            f.write(datos)
        orden = ["minisign", "-S", "-s", self.claves[clave][1], "-m", ruta, "-t", comentario]
        subprocess.run(orden + (["-l"] if legado else []), check=True, capture_output=True)
        with open(ruta + ".minisig", "rb") as f:
            return f.read()

    def publicar(self, version="1.0.20", archivo=None, firma=None, url=None, **extra):
        archivo = tar_gz([("zr-orden", NUEVO)]) if archivo is None else archivo
        firma = self.firmar(archivo, version=version) if firma is None else firma
        self.servidor.rutas["/zurvo.tar.gz"] = archivo
        manifiesto = {"version": version, "notes": "Novedades", "pub_date": "2026-12-01T10:00:00Z",
                      "platforms": {PLATAFORMA: {"url": url or self.servidor.base + "/zurvo.tar.gz",
                                                 "signature": base64.b64encode(firma).decode()}}}
        manifiesto.update(extra)
        self.servidor.rutas["/latest.json"] = json.dumps(manifiesto).encode()

    def assertSinCambios(self):
        """The installed program is the original, and no half-written replacement is left beside it."""
        self.assertEqual(huella(self.instalado), self.original)
        self.assertEqual([n for n in os.listdir(self.carpeta) if n.startswith(".")], [])

    def test_una_buena_actualizacion_se_instala_y_se_relanza(self):
        self.publicar()
        p = self.arrancar()
        r = p.llamar("plugin:updater|check")
        self.assertEqual(r["ok"], {"body": "Novedades", "currentVersion": "1.0.19",
                                   "date": "2026-12-01T10:00:00Z", "version": "1.0.20"})
        self.assertEqual(p.llamar("plugin:updater|download_and_install", {"version": "1.0.20"}),
                         {"ok": None, "orden": "plugin:updater|download_and_install"})
        with open(self.instalado, "rb") as f:
            self.assertEqual(f.read(), NUEVO)
        self.assertTrue(os.access(self.instalado, os.X_OK))
        self.assertEqual([n for n in os.listdir(self.carpeta) if n.startswith(".")], [])
        p.enviar("plugin:process|restart")
        self.assertEqual(p.linea(), {"nuevo": True})

    def test_la_firma_antigua_tambien_vale_y_descargar_e_instalar_van_por_separado(self):
        archivo = tar_gz([("zurvo/LEEME", b"hola"), ("zurvo/zr-orden", NUEVO)])
        self.publicar(version="2.0.0-beta.1", archivo=archivo,
                      firma=self.firmar(archivo, legado=True, version="2.0.0-beta.1"))
        p = self.arrancar()
        self.assertEqual(p.llamar("plugin:updater|install")["error"],
                         "there is no downloaded update to install; download it first")
        self.assertEqual(p.llamar("plugin:updater|check")["ok"]["version"], "2.0.0-beta.1")
        self.assertIsNone(p.llamar("plugin:updater|download")["ok"])
        self.assertEqual(huella(self.instalado), self.original)
        self.assertIsNone(p.llamar("plugin:updater|install")["ok"])
        with open(self.instalado, "rb") as f:
            self.assertEqual(f.read(), NUEVO)

    def test_lo_que_no_verifica_no_se_instala(self):
        bueno = tar_gz([("zr-orden", NUEVO)])
        manipulado = bytearray(bueno)
        manipulado[len(manipulado) // 2] ^= 1
        firma = self.firmar(bueno).decode().split("\n")
        firma[2] = f"trusted comment: version:9.9.9 platform:{PLATAFORMA}"
        casos = [
            ("archivo manipulado", bytes(manipulado), self.firmar(bueno),
             "the archive does not match its signature"),
            ("otra clave", bueno, self.firmar(bueno, clave="otra"), "it was made by another key"),
            ("comentario fiable cambiado", bueno, "\n".join(firma).encode(),
             "the trusted comment does not match its signature"),
            ("firma mal formada", bueno, b"untrusted comment: x\nRUQ=\n", "the signature is malformed"),
        ]
        p = self.arrancar()
        for nombre, archivo, firma, detalle in casos:
            with self.subTest(nombre):
                self.publicar(archivo=archivo, firma=firma)
                self.assertEqual(p.llamar("plugin:updater|check")["ok"]["version"], "1.0.20")
                self.assertEqual(p.llamar("plugin:updater|download_and_install")["error"], FIRMA_NO_VERIFICA + detalle)
                self.assertEqual(p.llamar("plugin:updater|install")["error"],
                                 "there is no downloaded update to install; download it first")
                self.assertSinCambios()

    def test_solo_se_instala_la_version_y_la_plataforma_que_nombra_la_firma(self):
        otra = "linux-aarch64" if PLATAFORMA != "linux-aarch64" else "linux-x86_64"
        no_coincide = "the update does not match its manifest: "
        archivo = tar_gz([("zr-orden", NUEVO)])
        casos = [
            ("una versión antigua anunciada como nueva", "9.9.9", self.firmar(archivo, version="1.0.5"),
             f"it is signed as version 1.0.5 for {PLATAFORMA}, not as version 9.9.9 for {PLATAFORMA}"),
            ("el archivo de otra plataforma", "1.0.20", self.firmar(archivo, plataforma=otra),
             f"it is signed as version 1.0.20 for {otra}, not as version 1.0.20 for {PLATAFORMA}"),
            ("una versión que sólo empieza igual", "1.0.20", self.firmar(archivo, version="1.0.201"),
             f"it is signed as version 1.0.201 for {PLATAFORMA}, not as version 1.0.20 for {PLATAFORMA}"),
            ("un comentario sin versión ni plataforma", "1.0.20", self.firmar(archivo, comentario="zurvo 1.0.20"),
             "its trusted comment does not name its version and platform"),
            ("un comentario con dos versiones", "9.9.9",
             self.firmar(archivo, comentario=f"version:9.9.9 platform:{PLATAFORMA} version:1.0.5"),
             "its trusted comment names more than one version"),
            ("un comentario con dos plataformas", "1.0.20",
             self.firmar(archivo, comentario=f"version:1.0.20 platform:{otra} platform:{PLATAFORMA}"),
             "its trusted comment names more than one platform"),
        ]
        p = self.arrancar()
        for nombre, version, firma, detalle in casos:
            with self.subTest(nombre):
                self.publicar(version=version, archivo=archivo, firma=firma)
                self.assertEqual(p.llamar("plugin:updater|check")["ok"]["version"], version)
                self.assertEqual(p.llamar("plugin:updater|download_and_install")["error"], no_coincide + detalle)
                self.assertEqual(p.llamar("plugin:updater|install")["error"],
                                 "there is no downloaded update to install; download it first")
                self.assertSinCambios()
        # Other fields of the comment (minisign's own, say) do not matter.
        self.publicar(archivo=archivo, firma=self.firmar(
            archivo, comentario=f"timestamp:1765000000 file:zurvo.tar.gz  platform:{PLATAFORMA} version:1.0.20"))
        p.llamar("plugin:updater|check")
        self.assertIsNone(p.llamar("plugin:updater|download_and_install")["ok"])
        with open(self.instalado, "rb") as f:
            self.assertEqual(f.read(), NUEVO)

    def test_un_archivo_sin_el_programa_no_instala_nada(self):
        p = self.arrancar()
        for nombre, archivo, detalle in [
            ("sin el programa", tar_gz([("otro", NUEVO)]), "the archive holds no file named zr-orden"),
            ("no es tar.gz", b"esto no es un archivo", "the archive cannot be read: "),
        ]:
            with self.subTest(nombre):
                self.publicar(archivo=archivo)
                p.llamar("plugin:updater|check")
                error = p.llamar("plugin:updater|download_and_install")["error"]
                self.assertTrue(error.startswith("could not install the update: " + detalle), error)
                self.assertSinCambios()

    def test_manifiestos_mal_formados(self):
        malo = "the update manifest is malformed: "
        firma = base64.b64encode(b"x" * 10).decode()
        casos = [
            (b"no es json", malo + "it is not JSON"),
            (b"[1]", malo + "it is not a JSON object"),
            (b'{"platforms": {}}', malo + "`version` must be a string"),
            (b'{"version": 1020, "platforms": {}}', malo + "`version` must be a string"),
            (b'{"version": "v1.0.20", "platforms": {}}', malo + '`version` "v1.0.20" is not a semantic version'),
            (b'{"version": "1.0", "platforms": {}}', malo + '`version` "1.0" is not a semantic version'),
            (b'{"version": "1.0.20"}', malo + "`platforms` must be an object"),
            (b'{"version": "1.0.20", "notes": 3, "platforms": {}}', malo + "`notes` and `pub_date` must be strings"),
            (b'{"version": "1.0.20", "platforms": {"windows-x86_64": {}}}',
             "the update manifest has no release for " + PLATAFORMA),
            (json.dumps({"version": "1.0.20", "platforms": {PLATAFORMA: {"url": "https://x/y"}}}).encode(),
             malo + f"`platforms.{PLATAFORMA}` needs `url` and `signature` strings"),
            (json.dumps({"version": "1.0.20", "platforms": {PLATAFORMA: {"url": 1, "signature": firma}}}).encode(),
             malo + f"`platforms.{PLATAFORMA}` needs `url` and `signature` strings"),
            (json.dumps({"version": "1.0.20", "platforms": {PLATAFORMA: {"url": "https://x/y", "signature": "%%"}}}
                        ).encode(), malo + "`signature` is not base64"),
        ]
        p = self.arrancar()
        for cuerpo, error in casos:
            with self.subTest(cuerpo=cuerpo):
                self.servidor.rutas["/latest.json"] = cuerpo
                self.assertEqual(p.llamar("plugin:updater|check")["error"], error)
                self.assertEqual(p.llamar("plugin:updater|download_and_install")["error"],
                                 "there is no update to download; check for updates first")
        self.assertSinCambios()

    def test_una_version_igual_o_anterior_no_es_una_actualizacion(self):
        p = self.arrancar()
        for version in ["1.0.19", "1.0.18", "0.9.99", "1.0.19-rc.1", "1.0.19+build.7"]:
            with self.subTest(version=version):
                self.publicar(version=version)
                self.assertIsNone(p.llamar("plugin:updater|check")["ok"])
                self.assertEqual(p.llamar("plugin:updater|download_and_install", {"version": version})["error"],
                                 f"there is no update {version} to download; check for updates first")
        self.publicar(version="1.0.20")
        p.llamar("plugin:updater|check")
        self.assertEqual(p.llamar("plugin:updater|download_and_install", {"version": "1.0.21"})["error"],
                         "there is no update 1.0.21 to download; check for updates first")
        self.assertSinCambios()

    def test_feeds_que_fallan(self):
        s = socket.socket()  # a port that nobody listens on
        s.bind(("127.0.0.1", 0))
        puerto = s.getsockname()[1]
        s.close()
        casos = [
            (f"http://127.0.0.1:{puerto}/latest.json", "could not fetch the update manifest from "
             f"http://127.0.0.1:{puerto}/latest.json: "),
            ("/no-existe.json", f"could not fetch the update manifest from {self.servidor.base}/no-existe.json: "
             "the server answered HTTP 404"),
            ("/sin-fin.json", f"could not fetch the update manifest from {self.servidor.base}/sin-fin.json: "
             "the answer is larger than 1048576 bytes"),
            ("/gigas.json", f"could not fetch the update manifest from {self.servidor.base}/gigas.json: "
             "the answer is larger than 1048576 bytes"),
            ("ftp://127.0.0.1/latest.json", "could not fetch the update manifest from ftp://127.0.0.1/latest.json: "
             '"ftp://127.0.0.1/latest.json" is not an https address'),
        ]
        self.servidor.rutas.update({"/sin-fin.json": sin_fin, "/gigas.json": anuncia_gigas})
        for feed, error in casos:
            with self.subTest(feed=feed):
                p = self.arrancar(feed)
                r = p.llamar("plugin:updater|check")["error"]
                self.assertTrue(r.startswith(error), r)
                p.cerrar()
                self.programa = None
        self.assertSinCambios()

    def test_un_feed_lento_tiene_un_limite_de_tiempo(self):
        self.servidor.rutas["/lento.json"] = lento
        p = self.arrancar("/lento.json")
        inicio = time.monotonic()
        r = p.llamar("plugin:updater|check")["error"]
        self.assertLess(time.monotonic() - inicio, 25)
        self.assertTrue(r.startswith(f"could not fetch the update manifest from {self.servidor.base}/lento.json: "), r)

    def test_el_archivo_tambien_tiene_limites_y_exige_https_fuera_del_bucle_local(self):
        p = self.arrancar()
        base = self.servidor.base
        casos = [
            (base + "/gigas.tar.gz", f"could not download the update from {base}/gigas.tar.gz: "
             "the answer is larger than 536870912 bytes"),
            (base.replace("127.0.0.1", "localhost") + "/zurvo.tar.gz",
             f'"{base.replace("127.0.0.1", "localhost")}/zurvo.tar.gz" is not an https address'),
        ]
        self.servidor.rutas["/gigas.tar.gz"] = anuncia_gigas
        for url, error in casos:
            with self.subTest(url=url):
                self.publicar(url=url)
                p.llamar("plugin:updater|check")
                r = p.llamar("plugin:updater|download_and_install")["error"]
                self.assertTrue(r.startswith("could not download the update from ") and error in r, r)
                self.assertSinCambios()


if __name__ == "__main__":
    unittest.main()
