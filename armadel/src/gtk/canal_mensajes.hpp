#pragma once
// What the window and its web-process extension say to each other for one call.
//
// Call (page -> window), message CALL_MENSAJE, parameters "(sst@ay)": the command
// name, the per-run key, the extension's number for the call, and the argument
// object's UTF-8 JSON when it is small.
// A larger argument travels in a memfd (the message's one file descriptor) and the
// byte array is then empty. That memfd holds the text, then RELLENO_LLAMADA zero
// bytes, and is sealed (memfd::SELLOS_FIJOS), so the window can parse the text
// where it lies.
//
// Piece (window -> page, before the reply), message ADELANTO_MENSAJE, parameters
// "(ttt)": the call's number, the piece's number, and its size; the text is in a
// sealed memfd with one NUL byte after it. It is one JSON value of the coming
// reply, which the page parses while the command goes on.
//
// Reply (window -> page), parameters "(utt@aya(ttt))": the status (ESTADO_*), the
// loan number of the reply's memfd, the body's size in it, the body when it is
// small, and the pieces sent ahead (number, and the bytes [from, to) of the body
// they fill). The page puts a parsed piece in its place only when those bytes
// are the piece's own; otherwise it parses the body as it is. The memfd of a successful reply holds one NUL byte after
// the body, so the page's engine can parse it where it lies; it may be longer than that. Once read, a memfd with a loan
// number other than 0 is handed back (DEVOLVER_MENSAJE, parameters "(t)": the number), so that the next large reply is
// written into memory that already exists.
//
// A large body goes through a memfd because WebKit's own channels copy it several
// times into fresh memory (a script-message reply carries no ArrayBuffer, and a
// custom-scheme response is read 8 KiB at a time); the kernel copies a memfd in one
// pass each way.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "memfd.hpp"

namespace armadel::canal_mensajes {

inline constexpr const char* CALL_MENSAJE = "armadel:llamar";
inline constexpr const char* FORMATO_LLAMADA = "(sst@ay)";
inline constexpr const char* TIPO_LLAMADA = "(sstay)";
inline constexpr const char* ADELANTO_MENSAJE = "armadel:adelanto";
inline constexpr const char* TIPO_ADELANTO = "(ttt)";
inline constexpr const char* FORMATO_RESPUESTA = "(utt@ay@a(ttt))";
inline constexpr const char* TIPO_RESPUESTA = "(uttaya(ttt))";
inline constexpr const char* TIPO_PIEZAS = "a(ttt)";
inline constexpr const char* DEVOLVER_MENSAJE = "armadel:devolver";
inline constexpr const char* TIPO_DEVOLVER = "(t)";
// The native function the extension gives to the app page's top frame; the
// bridge takes it and removes it from the window object.
inline constexpr const char* FUNCION_PAGINA = "__armadel_enviar";
// Bodies above this size travel in a memfd; below it, inside the message.
inline constexpr std::size_t UMBRAL_MEMFD = 64 * 1024;
// Readable bytes after a call's argument text in its memfd: the JSON parser's padding.
inline constexpr std::size_t RELLENO_LLAMADA = 64;
// The largest argument text the channel takes, well above what any command
// takes in: a 256 MiB byte save is about 1 GiB of JSON, a project write of 24
// files of 64 MiB about 1.5 GiB.
inline constexpr std::size_t ARGUMENTO_MAX = std::size_t{4} << 30;

inline constexpr uint32_t ESTADO_OK = 200;
inline constexpr uint32_t ESTADO_FALLO = 500;
inline constexpr uint32_t ESTADO_RECHAZO = 403;

// A call's memfd mapped where it lies, or nullptr when it is not one a call
// carries: not sealed for good, shorter than its zero bytes, with holes, or
// longer than ARGUMENTO_MAX and its zero bytes (a memfd that fails the size
// or the holes is never mapped).
inline std::shared_ptr<const memfd::Mapa> mapa_de_llamada(int fd) {
  auto mapa = memfd::Mapa::de_sellado(fd, ARGUMENTO_MAX + RELLENO_LLAMADA);
  return mapa && mapa->tam() >= RELLENO_LLAMADA ? mapa : nullptr;
}

}  // namespace armadel::canal_mensajes
