"""The window's boundary under Xvfb: the test page tries to leave the app for a foreign
page served here on 127.0.0.1:11434, to open windows, to download and to be framed; the
frames it makes for content it holds load, and a sandboxed one tries the same ways out.
Passes when the page reports no failure, this server saw no request but the page's own
queries, and no downloaded file appeared in the program's home folder."""

import http.server
import json
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from correr_e2e import correr  # noqa: E402

# The loopback origin that the app's policy lets the page fetch from.
PUERTO = 11434
# A foreign page that frames the app and would hear the host's events if it ever ran.
AJENA = b"""<!doctype html><meta charset="utf-8"><title>ajena</title>
<script>
window.__ARMADEL__ = { __emitir: (e, p) => fetch('/oido?' + encodeURIComponent(e)) };
</script>
<iframe src="zurvo://localhost/index.html"></iframe>
"""
NOMBRES_DESCARGADOS = ("descarga", "datos", "paquete")


class Registro:
    def __init__(self):
        self.vistas = []
        self.m = threading.Lock()

    def anotar(self, ruta):
        with self.m:
            self.vistas.append(ruta)

    def todas(self):
        with self.m:
            return list(self.vistas)


def servidor(registro):
    class Manejador(http.server.BaseHTTPRequestHandler):
        def responder(self, estado, cuerpo=b"", cabeceras=()):
            self.send_response(estado)
            for c in cabeceras:
                self.send_header(*c)
            self.send_header("Content-Length", str(len(cuerpo)))
            self.end_headers()
            self.wfile.write(cuerpo)

        def do_GET(self):
            if self.path == "/registro":
                self.responder(200, json.dumps(registro.todas()).encode(),
                               [("Content-Type", "application/json"), ("Access-Control-Allow-Origin", "*")])
                return
            registro.anotar(self.path)
            if self.path == "/ajena.html":
                self.responder(200, AJENA, [("Content-Type", "text/html")])
            elif self.path == "/redirige":
                self.responder(302, cabeceras=[("Location", "/ajena.html")])
            elif self.path == "/descarga.csv":
                self.responder(200, b"a,b\n1,2\n", [("Content-Type", "text/csv"),
                                                   ("Content-Disposition", 'attachment; filename="descarga-ajena.csv"')])
            else:
                self.responder(404)

        do_POST = do_GET

        def log_message(self, *args):
            pass

    # Another run of this test may hold the port for a while.
    fin = time.monotonic() + 120
    while True:
        try:
            http_ = http.server.ThreadingHTTPServer(("127.0.0.1", PUERTO), Manejador)
            break
        except OSError:
            if time.monotonic() > fin:
                raise
            time.sleep(1)
    http_.daemon_threads = True
    threading.Thread(target=http_.serve_forever, daemon=True).start()
    return http_


def descargados(carpeta):
    return [os.path.join(d, n) for d, _, nombres in os.walk(carpeta) for n in nombres
            if n.startswith(NOMBRES_DESCARGADOS)]


def main():
    registro = Registro()
    http_ = servidor(registro)
    try:
        with tempfile.TemporaryDirectory() as casa:
            # Where the engine would put a download: the user's download folder, or the home folder.
            env = dict(os.environ, HOME=casa)
            for v in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
                env.pop(v, None)
            estado = correr(sys.argv[1], env)
            vistas = registro.todas()
            if vistas:
                print(f"the foreign server was reached: {vistas}", file=sys.stderr)
                estado = 1
            archivos = descargados(casa)
            if archivos:
                print(f"the page downloaded files: {archivos}", file=sys.stderr)
                estado = 1
            return estado
    finally:
        http_.shutdown()
        http_.server_close()


if __name__ == "__main__":
    sys.exit(main())
