// Build-time: turns a PNG into raw 8-bit RGBA pixels placed in the program.
//
//   icono_rgba ENTRADA.png SALIDA SIMBOLO ANCHO ALTO
//
// Writes SALIDA.bin (ANCHO × ALTO × 4 bytes) and SALIDA.S (.incbin of it).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: icono_rgba ENTRADA.png SALIDA SIMBOLO ANCHO ALTO\n");
    return 2;
  }
  int ancho = std::atoi(argv[4]), alto = std::atoi(argv[5]);
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(argv[1], &err);
  if (!pb) {
    std::fprintf(stderr, "icono_rgba: %s\n", err ? err->message : "cannot read");
    return 1;
  }
  if (gdk_pixbuf_get_width(pb) != ancho || gdk_pixbuf_get_height(pb) != alto) {
    GdkPixbuf* escalado = gdk_pixbuf_scale_simple(pb, ancho, alto, GDK_INTERP_BILINEAR);
    g_object_unref(pb);
    pb = escalado;
  }
  if (!gdk_pixbuf_get_has_alpha(pb)) {
    GdkPixbuf* con_alfa = gdk_pixbuf_add_alpha(pb, FALSE, 0, 0, 0);
    g_object_unref(pb);
    pb = con_alfa;
  }
  std::string base = argv[2];
  std::ofstream bin(base + ".bin", std::ios::binary);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  int fila = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < alto; ++y) bin.write(reinterpret_cast<const char*>(px + y * fila), ancho * 4);
  bin.close();
  std::ofstream s(base + ".S");
  s << "  .section .rodata\n  .global " << argv[3] << "\n" << argv[3] << ":\n  .incbin \""
    << std::filesystem::absolute(base + ".bin").string() << "\"\n"
    << "  .section .note.GNU-stack,\"\",@progbits\n";
  g_object_unref(pb);
  return 0;
}
