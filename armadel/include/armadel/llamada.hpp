#pragma once
// A command call as the channel delivers it: name, JSON arguments, the calling
// window, and a reply handle that answers exactly once from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "armadel/respuesta.hpp"

namespace armadel {

enum class Origen { local, remoto };

// The answer to a call the channel drops before any command sees it.
inline constexpr const char* LLAMADA_DESCARTADA = "call dropped";

class Respondedor {
 public:
  explicit Respondedor(std::function<void(Respuesta)> entregar) : entregar_(std::move(entregar)) {}
  // Only the first answer is delivered; later ones are dropped.
  void responder(Respuesta r) {
    if (!respondido_.exchange(true)) entregar_(std::move(r));
  }
  bool respondido() const { return respondido_.load(); }

 private:
  std::function<void(Respuesta)> entregar_;
  std::atomic<bool> respondido_{false};
};

struct Llamada {
  std::string nombre;
  std::string args_json;  // the argument object as JSON text ("{}" when none)
  std::string ventana = "main";
  Origen origen = Origen::local;
  std::shared_ptr<Respondedor> respondedor;

  void responder(Respuesta r) const { respondedor->responder(std::move(r)); }
};

}  // namespace armadel
