"""Time from the browser's return to zr_acceso_esperar's reply, with idle local peers ahead of it.

    python3 bench/acceso/vuelta.py ZR_ORDEN [VECES] [CALLADOS...] [--gotean N]

For each count of idle peers (default 0, 20 and 100) and each run: zr-orden
opens the listener and starts the wait; half a second later, as a browser comes
back well after the wait began, that many connections are opened that send
nothing (with --gotean, N more that each send a byte every 50 ms); then the
return is sent, and the time is taken from just before its connection until
zr-orden writes the wait's reply."""

import argparse
import json
import os
import socket
import statistics
import subprocess
import threading
import time


def gotear(s, parar):
    try:
        while not parar.is_set():
            s.send(b"G")
            time.sleep(0.05)
    except OSError:
        pass


def una_vez(programa, callados, gotean):
    p = subprocess.Popen([programa], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    parar = threading.Event()
    conexiones = []
    try:
        p.stdin.write(b'{"orden": "zr_acceso_escuchar"}\n')
        p.stdin.flush()
        puerto = json.loads(p.stdout.readline())["ok"]["puerto"]
        p.stdin.write(json.dumps({"orden": "zr_acceso_esperar", "args": {"puerto": puerto}, "espera": False}).encode())
        p.stdin.write(b"\n")
        p.stdin.flush()
        time.sleep(0.5)
        for _ in range(gotean):
            conexiones.append(socket.create_connection(("127.0.0.1", puerto)))
            threading.Thread(target=gotear, args=(conexiones[-1], parar), daemon=True).start()
        conexiones += [socket.create_connection(("127.0.0.1", puerto)) for _ in range(callados)]
        inicio = time.monotonic()
        with socket.create_connection(("127.0.0.1", puerto)) as s:
            s.sendall(b"GET /acceso?banco=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            respuesta = json.loads(p.stdout.readline())
        segundos = time.monotonic() - inicio
        if respuesta != {"orden": "zr_acceso_esperar", "ok": "banco=1"}:
            raise SystemExit(f"respuesta inesperada: {respuesta}")
        return segundos
    finally:
        parar.set()
        for c in conexiones:
            c.close()
        p.stdin.close()
        p.wait()


def carga():
    return " ".join(f"{c:.2f}" for c in os.getloadavg())


def main():
    a = argparse.ArgumentParser()
    a.add_argument("programa")
    a.add_argument("veces", nargs="?", type=int, default=10)
    a.add_argument("callados", nargs="*", type=int)
    a.add_argument("--gotean", type=int, default=0)
    args = a.parse_args()
    print(f"carga al empezar: {carga()}")
    for callados in args.callados or [0, 20, 100]:
        ms = [una_vez(args.programa, callados, args.gotean) * 1000 for _ in range(args.veces)]
        print(f"{callados:4d} callados, {args.gotean} gotean: mediana {statistics.median(ms):9.1f} ms  "
              f"mín {min(ms):9.1f}  máx {max(ms):9.1f}  ({args.veces} veces)")
    print(f"carga al terminar: {carga()}")


if __name__ == "__main__":
    main()
