"""Starting without any display fails with the start-up message and a failure status."""

import os
import subprocess
import sys

entorno = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
entorno["GDK_BACKEND"] = "x11"
r = subprocess.run([sys.argv[1]], env=entorno, capture_output=True, text=True, timeout=60)
print(r.stderr)
ok = r.returncode != 0 and r.stderr.startswith("error al arrancar Zurvo")
sys.exit(0 if ok else 1)
