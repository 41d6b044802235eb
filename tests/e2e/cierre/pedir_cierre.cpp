// Asks the top-level windows of one process to close, as a window manager does
// on Alt+F4: a WM_DELETE_WINDOW message to every window of that process that
// takes it. Works without a window manager (under Xvfb).
//
//   pedir-cierre PID     exit 0 when at least one window was asked, 1 otherwise

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool de_proceso(Display* d, Window w, Atom pid_atomo, unsigned long pid) {
  Atom tipo;
  int formato;
  unsigned long n, resto;
  unsigned char* datos = nullptr;
  bool si =
      XGetWindowProperty(d, w, pid_atomo, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto, &datos) == Success &&
      datos && n == 1 && *reinterpret_cast<unsigned long*>(datos) == pid;
  if (datos) XFree(datos);
  return si;
}

bool toma_cierre(Display* d, Window w, Atom borrar) {
  Atom* protocolos = nullptr;
  int n = 0;
  bool si = false;
  if (XGetWMProtocols(d, w, &protocolos, &n)) {
    for (int i = 0; i < n; ++i) si = si || protocolos[i] == borrar;
    XFree(protocolos);
  }
  return si;
}

int pedir(Display* d, Window w, Atom pid_atomo, Atom protocolos, Atom borrar, unsigned long pid) {
  int pedidas = 0;
  if (de_proceso(d, w, pid_atomo, pid) && toma_cierre(d, w, borrar)) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocolos;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(borrar);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    ++pedidas;
  }
  Window raiz, padre, *hijas = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, w, &raiz, &padre, &hijas, &n)) {
    for (unsigned int i = 0; i < n; ++i) pedidas += pedir(d, hijas[i], pid_atomo, protocolos, borrar, pid);
    if (hijas) XFree(hijas);
  }
  return pedidas;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: pedir-cierre PID\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "pedir-cierre: no display\n");
    return 2;
  }
  unsigned long pid = std::strtoul(argv[1], nullptr, 10);
  Atom pid_atomo = XInternAtom(d, "_NET_WM_PID", False);
  Atom protocolos = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom borrar = XInternAtom(d, "WM_DELETE_WINDOW", False);
  int pedidas = pedir(d, DefaultRootWindow(d), pid_atomo, protocolos, borrar, pid);
  XSync(d, False);
  XCloseDisplay(d);
  return pedidas > 0 ? 0 : 1;
}
