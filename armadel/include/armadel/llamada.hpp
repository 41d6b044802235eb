#pragma once
// A command call as the channel delivers it: name, JSON arguments, the calling
// window, and a reply handle that answers exactly once from any thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "armadel/respuesta.hpp"

namespace armadel {

enum class Origen { local, remoto };

// The answer to a call the channel drops before any command sees it.
inline constexpr const char* LLAMADA_DESCARTADA = "call dropped";

// Sends one value of the coming reply to the page ahead of it and returns its
// number, or 0 when it was not sent.
using Adelantar = std::function<uint64_t(std::string json)>;

class Respondedor {
 public:
  explicit Respondedor(std::function<void(Respuesta)> entregar, Adelantar adelantar = {})
      : entregar_(std::move(entregar)), adelantar_(std::move(adelantar)) {}
  // Only the first answer is delivered; later ones are dropped.
  void responder(Respuesta r) {
    if (!respondido_.exchange(true)) entregar_(std::move(r));
  }
  bool respondido() const { return respondido_.load(); }
  // From any thread, before the answer. Only a channel that can take pieces
  // ahead sends any; the others return 0.
  uint64_t adelantar(std::string json) const { return adelantar_ && !respondido() ? adelantar_(std::move(json)) : 0; }
  bool adelanta() const { return static_cast<bool>(adelantar_); }

 private:
  std::function<void(Respuesta)> entregar_;
  Adelantar adelantar_;
  std::atomic<bool> respondido_{false};
};

// Argument text that lives where the channel received it: `legibles` bytes are
// readable from its start (at least the text), and `memoria` keeps them there.
struct TextoArgumentos {
  std::string_view texto;
  std::size_t legibles = 0;
  std::shared_ptr<const void> memoria;
};

struct Llamada {
  std::string nombre;
  std::string args_json;                      // the argument object as JSON text ("{}" when none)
  std::optional<TextoArgumentos> args_fuera;  // when set, the text instead of args_json
  std::string ventana = "main";
  Origen origen = Origen::local;
  std::shared_ptr<Respondedor> respondedor;

  void responder(Respuesta r) const { respondedor->responder(std::move(r)); }
  uint64_t adelantar(std::string json) const { return respondedor->adelantar(std::move(json)); }
  // The argument text, wherever it lives, and how many bytes are readable from its start.
  std::string_view argumentos() const { return args_fuera ? args_fuera->texto : std::string_view(args_json); }
  std::size_t argumentos_legibles() const { return args_fuera ? args_fuera->legibles : args_json.capacity(); }
};

}  // namespace armadel
