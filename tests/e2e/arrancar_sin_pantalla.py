"""scripts/arrancar on a machine without a display says so and stops before it
installs or builds anything (a cmake or apt-get of its own on PATH records any call)."""

import os
import subprocess
import sys
import tempfile

arrancar = sys.argv[1]
with tempfile.TemporaryDirectory() as d:
    registro = os.path.join(d, "llamadas")
    for nombre in ("cmake", "apt-get", "dpkg-query", "sudo"):
        with open(os.path.join(d, nombre), "w") as f:
            f.write(f'#!/bin/sh\necho {nombre} >> "{registro}"\n')
        os.chmod(os.path.join(d, nombre), 0o755)
    entorno = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    entorno["PATH"] = d + os.pathsep + entorno.get("PATH", "")
    r = subprocess.run([arrancar], env=entorno, capture_output=True, text=True, timeout=60)
    llamadas = open(registro).read().split() if os.path.exists(registro) else []
print(r.stderr)
ok = r.returncode == 1 and r.stderr.startswith("No hay pantalla") and "xvfb-run" in r.stderr and not llamadas
if llamadas:
    print("called before the display check:", llamadas)
sys.exit(0 if ok else 1)
