#include "iniciar.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "armadel/facilidades.hpp"
#include "armadel/fin.hpp"
#include "autorizadas.hpp"
#include "base/descriptor.hpp"
#include "base/error_os.hpp"
#include "contexto.hpp"
#include "despachar.hpp"

namespace zurvo {

namespace {

struct TrabajoContexto {
  const armadel::ConjuntoRecursos* recursos;
  std::shared_ptr<armadel::Contexto> resultado;
  std::exception_ptr error;
};

void* construir_contexto(void* p) {
  auto* t = static_cast<TrabajoContexto*>(p);
  try {
    t->resultado = std::make_shared<armadel::Contexto>(crear_contexto(*t->recursos));
  } catch (...) {
    t->error = std::current_exception();
  }
  return nullptr;
}

std::shared_ptr<armadel::Contexto> contexto_en_hilo_propio(const armadel::ConjuntoRecursos& recursos) {
  TrabajoContexto t{&recursos, nullptr, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, PILA_CONTEXTO);
  pthread_t hilo;
  int e = pthread_create(&hilo, &attr, construir_contexto, &t);
  pthread_attr_destroy(&attr);
  if (e != 0) throw std::runtime_error("no se pudo crear el hilo del contexto: " + base::texto_error_os(e));
  pthread_join(hilo, nullptr);
  if (t.error) std::rethrow_exception(t.error);
  return t.resultado;
}

}  // namespace

namespace {
constexpr int MMAP_DESDE = 1048576;
}  // namespace

void preparar_proceso() {
  signal(SIGPIPE, SIG_IGN);
  // Blocks of a mebibyte and more (read buffers, replies, decoded arguments)
  // go back to the system when freed. Left to itself the allocator raises
  // this threshold after each large free, and the next large blocks then stay
  // in the heaps of the threads that used them: every open kept its reply.
  mallopt(M_MMAP_THRESHOLD, MMAP_DESDE);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      base::Descriptor nulo(open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
      // The lowest free number is the missing stream itself: it stays open as that stream.
      if (nulo.fd() == fd) {
        nulo.soltar();
      } else if (nulo) {
        dup2(nulo.fd(), fd);
      }
    }
  }
  // After the standard streams: the signals' pipe must not take their numbers.
  armadel::fin::terminar_con_senales();
}

void montar_aplicacion(armadel::Aplicacion& app, const armadel::ConjuntoRecursos& recursos) {
  app.registrar_facilidad(armadel::facilidad_dialogos());
  app.registrar_facilidad(armadel::facilidad_actualizador());
  app.registrar_facilidad(armadel::facilidad_proceso());
  app.gestionar(std::make_shared<Autorizadas>());
  app.al_evento_ventana(autorizar_soltados);
  app.al_recibir_orden(despachar_orden);
  app.fijar_contexto(contexto_en_hilo_propio(recursos));
}

}  // namespace zurvo
