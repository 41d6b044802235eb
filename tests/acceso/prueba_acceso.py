"""The loopback sign-in commands through zr-orden, against real sockets on 127.0.0.1."""

import os
import pathlib
import select
import socket
import stat
import tempfile
import threading
import time
import unittest

from orden import Orden, acepta

PREFIJO = os.environ["ZR_PREFIJO_ACCESO"]
SOLO_SU_PAGINA = "Zurvo sólo abre aquí su página de acceso."
SIN_ENTRADA = "No hay ninguna entrada en curso."


def leer_hasta_el_fin(s):
    """What the host wrote before it closed the connection. A peer still sending
    when the host closes gets a reset after the answer."""
    partes = []
    while True:
        try:
            b = s.recv(65536)
        except ConnectionResetError:
            b = b""
        if not b:
            return b"".join(partes)
        partes.append(b)


def pedir(puerto, peticion):
    """Sends one request and returns the whole answer."""
    with socket.create_connection(("127.0.0.1", puerto), timeout=30) as s:
        s.sendall(peticion)
        return leer_hasta_el_fin(s)


def estado(respuesta):
    return respuesta.split(b"\r\n", 1)[0]


class Escuchar(unittest.TestCase):
    def test_la_vuelta_hallada_resuelve_la_espera_con_su_consulta(self):
        with Orden() as o:
            puerto = o.ok("zr_acceso_escuchar")["puerto"]
            self.assertIsInstance(puerto, int)
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
            self.assertEqual(estado(pedir(puerto, b"GET /acceso HTTP/1.1\r\n\r\n")), b"HTTP/1.1 404 Not Found")
            r = pedir(puerto, b"GET /acceso?estado=x%2Fy&id=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            self.assertEqual(estado(r), b"HTTP/1.1 200 OK")
            self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "estado=x%2Fy&id=1"})
            self.assertFalse(acepta(puerto))
            self.assertEqual(o.error("zr_acceso_esperar", {"puerto": puerto}), SIN_ENTRADA)

    def test_dos_escuchas_seguidas_dejan_solo_la_segunda(self):
        with Orden() as o:
            primera = o.ok("zr_acceso_escuchar")["puerto"]
            segunda = o.ok("zr_acceso_escuchar")["puerto"]
            self.assertFalse(acepta(primera))
            self.assertEqual(o.error("zr_acceso_esperar", {"puerto": primera}), SIN_ENTRADA)
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": segunda}, "espera": False})
            self.assertEqual(estado(pedir(segunda, b"GET /acceso?a=2\r\n\r\n")), b"HTTP/1.1 200 OK")
            self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "a=2"})

    def test_dos_esperas_en_dos_puertos_a_la_vez(self):
        with Orden() as o:
            uno = o.ok("zr_acceso_escuchar")["puerto"]
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": uno}, "espera": False})
            # Served only once the first wait holds its listener.
            self.assertEqual(estado(pedir(uno, b"GET / HTTP/1.1\r\n\r\n")), b"HTTP/1.1 404 Not Found")
            dos = o.ok("zr_acceso_escuchar")["puerto"]
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": dos}, "espera": False})
            # A second wait on a port already waiting finds nothing and disturbs nothing.
            self.assertEqual(o.error("zr_acceso_esperar", {"puerto": uno}), SIN_ENTRADA)
            self.assertEqual(estado(pedir(dos, b"GET /acceso?de=dos\r\n\r\n")), b"HTTP/1.1 200 OK")
            self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "de=dos"})
            self.assertEqual(estado(pedir(uno, b"GET /acceso?de=uno\r\n\r\n")), b"HTTP/1.1 200 OK")
            self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "de=uno"})

    def test_pares_que_gotean_se_cortan_cada_uno_a_los_cinco_segundos(self):
        # One byte a second each, side by side: every receive arrives well
        # inside five seconds, but each peer has five seconds in all, and a
        # peer beside them is answered at once.
        peticion = b"GET /acceso?lento=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        respondidos = []

        def gotear():
            with socket.create_connection(("127.0.0.1", puerto), timeout=30) as s:
                inicio = time.monotonic()
                enviados = 0
                while enviados < len(peticion):
                    s.sendall(peticion[enviados:enviados + 1])
                    enviados += 1
                    if select.select([s], [], [], 1.0)[0]:
                        break
                respondidos.append((enviados, time.monotonic() - inicio, leer_hasta_el_fin(s)))

        with Orden() as o:
            puerto = o.ok("zr_acceso_escuchar")["puerto"]
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
            hilos = [threading.Thread(target=gotear) for _ in range(3)]
            for h in hilos:
                h.start()
            time.sleep(1)
            self.assertEqual(estado(pedir(puerto, b"GET /otra HTTP/1.1\r\n\r\n")), b"HTTP/1.1 404 Not Found")
            self.assertEqual(respondidos, [])
            for h in hilos:
                h.join()
            self.assertEqual(len(respondidos), 3)
            for enviados, segundos, respuesta in respondidos:
                self.assertEqual(estado(respuesta), b"HTTP/1.1 404 Not Found")
                self.assertLess(enviados, 10)
                self.assertGreaterEqual(segundos, 4.5)
            r = pedir(puerto, b"GET /acceso?bien=1 HTTP/1.1\r\n\r\n")
            self.assertEqual(estado(r), b"HTTP/1.1 200 OK")
            self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "bien=1"})

    def test_cien_conexiones_calladas_no_retrasan_la_vuelta(self):
        with Orden() as o:
            puerto = o.ok("zr_acceso_escuchar")["puerto"]
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
            callados = [socket.create_connection(("127.0.0.1", puerto), timeout=30) for _ in range(100)]
            try:
                r = pedir(puerto, b"GET /acceso?tras=cien HTTP/1.1\r\n\r\n")
                self.assertEqual(estado(r), b"HTTP/1.1 200 OK")
                self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "tras=cien"})
                # Closed unserved once the query was in: none had to sit out its five seconds.
                for s in callados:
                    self.assertEqual(s.recv(65536), b"")
            finally:
                for s in callados:
                    s.close()

    def test_puertos_sin_escucha_y_argumentos_invalidos(self):
        with Orden() as o:
            puerto = o.ok("zr_acceso_escuchar")["puerto"]
            otro = 1 if puerto != 1 else 2
            self.assertEqual(o.error("zr_acceso_esperar", {"puerto": otro}), SIN_ENTRADA)
            prefijo = "invalid args `puerto` for command `zr_acceso_esperar`: "
            casos = [
                ({}, "command zr_acceso_esperar missing required key puerto"),
                ({"puerto": -1}, "invalid value: integer `-1`, expected u16"),
                ({"puerto": 65536}, "invalid value: integer `65536`, expected u16"),
                ({"puerto": str(puerto)}, f'invalid type: string "{puerto}", expected u16'),
                ({"puerto": 1.5}, "invalid type: floating point `1.5`, expected u16"),
            ]
            for args, detalle in casos:
                with self.subTest(args=args):
                    self.assertEqual(o.error("zr_acceso_esperar", args), prefijo + detalle)
            # The refusals left the listener registered.
            o.enviar({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False})
            pedir(puerto, b"GET /acceso?sigue=1\r\n\r\n")
            self.assertEqual(o.siguiente(), {"orden": "zr_acceso_esperar", "ok": "sigue=1"})


class Abrir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        base = pathlib.Path(self.dir.name)
        self.registro = base / "abiertas"
        bin_ = base / "bin"
        bin_.mkdir()
        guion = bin_ / "xdg-open"
        guion.write_text(f'#!/bin/sh\nprintf "%s|%s\\n" "$#" "$1" >> "{self.registro}"\n')
        guion.chmod(guion.stat().st_mode | stat.S_IXUSR)
        self.path = f"{bin_}:{os.environ.get('PATH', '/usr/bin:/bin')}"

    def tearDown(self):
        self.dir.cleanup()

    def abiertas(self, cuantas):
        for _ in range(100):
            if self.registro.exists() and len(self.registro.read_text().splitlines()) >= cuantas:
                break
            time.sleep(0.05)
        return self.registro.read_text().splitlines() if self.registro.exists() else []

    def test_abre_solo_direcciones_de_su_pagina_de_acceso(self):
        resto = PREFIJO.split("://", 1)[1]
        largo = PREFIJO + "a" * (2048 - len(PREFIJO))
        rechazadas = [
            "",
            PREFIJO[:-1],
            "http://" + resto + "x",
            PREFIJO.upper() + "x",
            "https://" + resto.upper(),
            PREFIJO.replace("https", "HTTPS", 1),
            " " + PREFIJO,
            PREFIJO + "a b",
            PREFIJO + "a\tb",
            PREFIJO + "a\nb",
            PREFIJO + "a\u007fb",
            PREFIJO + "puerto=1&nombre=Ñu",
            largo + "a",
            "javascript:" + PREFIJO,
        ]
        abiertas = [PREFIJO, PREFIJO + "puerto=4321&estado=x%20y", largo]
        with Orden({"PATH": self.path}) as o:
            for url in rechazadas:
                with self.subTest(url=url[:60]):
                    self.assertEqual(o.error("zr_acceso_abrir", {"url": url}), SOLO_SU_PAGINA)
            for url in abiertas:
                self.assertIsNone(o.ok("zr_acceso_abrir", {"url": url}))
                # Wait for each launch so the record keeps the order of the calls.
                self.abiertas(abiertas.index(url) + 1)
            self.assertEqual(
                o.error("zr_acceso_abrir", {"url": 5}),
                "invalid args `url` for command `zr_acceso_abrir`: invalid type: integer `5`, expected a string",
            )
        self.assertEqual(self.abiertas(len(abiertas)), ["1|" + u for u in abiertas])

    def test_sin_navegador_en_el_path(self):
        vacio = pathlib.Path(self.dir.name) / "vacio"
        vacio.mkdir()
        with Orden({"PATH": str(vacio)}) as o:
            self.assertEqual(o.error("zr_acceso_abrir", {"url": PREFIJO}), "No se pudo abrir el navegador del sistema.")


if __name__ == "__main__":
    unittest.main()
