/*
 * Replaces the installed program with the matching file from a gzip tar. instalar stats the
 * program for its permission bits. It then scans the entries for the first one whose base name
 * equals the program's base name, and refuses the archive if that entry is not a regular file.
 * escribir_al_lado is called while libarchive is still positioned on that entry. It streams the
 * entry into a hidden temporary in the program's folder through copiar_entrada, sets the mode,
 * syncs, and removes the temporary on any failure. Finally rename puts the temporary over the
 * program and the folder is synced.
 */
#include "actualizador_instalacion.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/descriptor.hpp"
#include "base/error_os.hpp"
#include "base/propio.hpp"
#include "base/ruta.hpp"

namespace armadel::actualizacion {

namespace {

// Cap on the extracted program: 512 MiB.
constexpr int64_t PROGRAMA_MAX = 512ll << 20;
// Used both as the read buffer size and as libarchive's open block size.
constexpr std::size_t BLOQUE = 1 << 16;

std::string error_os(int e) { return base::texto_error_os(e); }

using Archivo = base::Propio<archive, archive_read_free>;

// Copies the current entry's data into fd; the error text on failure.
base::Resultado<void> copiar_entrada(archive* a, int fd) {
  using R = base::Resultado<void>;
  std::vector<char> trozo(BLOQUE);
  int64_t total = 0;
  for (;;) {
    // Reads the entry the reader is positioned on: a positive count is data, 0 is the end of the
    // entry, and a negative value is an error.
    la_ssize_t n = archive_read_data(a, trozo.data(), trozo.size());
    if (n < 0) return R::fallo(std::string("the archive is damaged: ") + archive_error_string(a));
    if (n == 0) return {};
    total += n;
    // The total is checked before the chunk is written, so a chunk that would cross the cap is
    // never written.
    if (total > PROGRAMA_MAX) {
      return R::fallo("the program in the archive is larger than " + std::to_string(PROGRAMA_MAX) + " bytes");
    }
    if (auto e = base::escribir_entero(fd, {trozo.data(), static_cast<std::size_t>(n)}); !e) return e;
  }
}

// Puts the entry beside the program under a temporary name, synced; the
// temporary's path, or the error text.
base::Resultado<std::string> escribir_al_lado(archive* a, const std::string& programa, mode_t modo) {
  const base::PartesDeRuta partes = base::partir_ruta(programa);
  // The temporary sits in the same folder, so the later rename stays within one filesystem.
  // mkostemp replaces the XXXXXX in place.
  std::string temporal = partes.carpeta + "/." + partes.nombre + ".nuevo-XXXXXX";
  base::Descriptor fd(mkostemp(temporal.data(), O_CLOEXEC));
  if (!fd) return base::Resultado<std::string>::fallo(error_os(errno));
  auto hecho = copiar_entrada(a, fd.fd());
  // Each step runs only if the ones before it succeeded, so the first error is the one reported.
  if (hecho && fchmod(fd.fd(), modo) != 0) hecho = base::Resultado<void>::fallo(error_os(errno));
  if (hecho && fsync(fd.fd()) != 0) hecho = base::Resultado<void>::fallo(error_os(errno));
  // A close error is kept only when nothing failed earlier.
  if (auto c = fd.cerrar(); !c && hecho) hecho = c;
  if (!hecho) {
    // Removes the partial temporary so a failed install leaves nothing behind.
    unlink(temporal.c_str());
    return base::Resultado<std::string>::fallo(hecho.error());
  }
  return temporal;
}

}  // namespace

base::Resultado<void> instalar(const std::string& archivo, const std::string& programa) {
  using R = base::Resultado<void>;
  if (programa.empty()) return R::fallo("the installed program's path is unknown");
  struct stat actual;
  // Fails when the program is missing; otherwise gives the mode the new file inherits.
  if (stat(programa.c_str(), &actual) != 0) return R::fallo(error_os(errno));
  const base::PartesDeRuta partes = base::partir_ruta(programa);
  const std::string& nombre = partes.nombre;

  Archivo a(archive_read_new());
  // Only gzip-compressed tar is accepted.
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archivo.c_str(), BLOQUE) != ARCHIVE_OK) {
    return R::fallo(std::string("the archive cannot be read: ") + archive_error_string(a.get()));
  }
  archive_entry* entrada = nullptr;
  for (;;) {
    int r = archive_read_next_header(a.get(), &entrada);
    if (r == ARCHIVE_EOF) return R::fallo("the archive holds no file named " + nombre);
    // A warning still yields a usable header, so only worse results abort.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      return R::fallo(std::string("the archive is damaged: ") + archive_error_string(a.get()));
    }
    const char* ruta = archive_entry_pathname(entrada);
    // Matching ignores folders inside the archive, so an entry nested in any folder can match.
    if (!ruta || base::partir_ruta(ruta).nombre != nombre) continue;
    if (archive_entry_filetype(entrada) != AE_IFREG) {
      return R::fallo("the archive's " + nombre + " is not a regular file");
    }
    break;
  }
  // Only the permission bits carry over; setuid, setgid and sticky bits are dropped.
  auto temporal = escribir_al_lado(a.get(), programa, actual.st_mode & 0777);
  if (!temporal) return R::fallo(temporal.error());
  if (rename(temporal.valor().c_str(), programa.c_str()) != 0) {
    // errno is saved before unlink, which may overwrite it.
    int e = errno;
    unlink(temporal.valor().c_str());
    return R::fallo(error_os(e));
  }
  // The rename itself is made durable with the folder.
  base::Descriptor dir(open(partes.carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed folder sync is ignored, because the rename has already replaced the program.
  if (dir) fsync(dir.fd());
  return {};
}

}  // namespace armadel::actualizacion
