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

#include "armadel/glib.hpp"

using Imagen = armadel::glib::Objeto<GdkPixbuf>;

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: icono_rgba ENTRADA.png SALIDA SIMBOLO ANCHO ALTO\n");
    return 2;
  }
  int ancho = std::atoi(argv[4]), alto = std::atoi(argv[5]);
  armadel::glib::Error err;
  // err is filled through base::salida when loading fails, and its message is printed below.
  Imagen pb(gdk_pixbuf_new_from_file(argv[1], base::salida(err)));
  if (!pb) {
    std::fprintf(stderr, "icono_rgba: %s\n", err ? err->message : "cannot read");
    return 1;
  }
  if (gdk_pixbuf_get_width(pb.get()) != ancho || gdk_pixbuf_get_height(pb.get()) != alto) {
    // Scales bilinearly, and only when the size differs from the requested one.
    pb.reset(gdk_pixbuf_scale_simple(pb.get(), ancho, alto, GDK_INTERP_BILINEAR));
  }
  // Adding an alpha channel guarantees 4 bytes per pixel. FALSE means no colour is made
  // transparent.
  if (!gdk_pixbuf_get_has_alpha(pb.get())) pb.reset(gdk_pixbuf_add_alpha(pb.get(), FALSE, 0, 0, 0));
  std::string base = argv[2];
  {
    std::ofstream bin(base + ".bin", std::ios::binary);
    const guchar* px = gdk_pixbuf_read_pixels(pb.get());
    int fila = gdk_pixbuf_get_rowstride(pb.get());
    // Rows are written one by one, because the rowstride may include padding beyond ancho×4 bytes.
    for (int y = 0; y < alto; ++y) bin.write(reinterpret_cast<const char*>(px + y * fila), ancho * 4);
  }
  std::ofstream s(base + ".S");
  // The absolute path lets the assembler find the data from any working directory. The GNU-stack
  // note keeps the stack non-executable.
  s << "  .section .rodata\n  .global " << argv[3] << "\n"
    << argv[3] << ":\n  .incbin \"" << std::filesystem::absolute(base + ".bin").string() << "\"\n"
    << "  .section .note.GNU-stack,\"\",@progbits\n";
  return 0;
}
