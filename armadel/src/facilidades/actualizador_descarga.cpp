/*
 * Fetches the updater's manifest and archive with libcurl's easy interface. Each URL is first
 * checked against the policy. transferir then sets protocols, redirect limits, timeouts and a size
 * cap, and streams the body through a Sumidero whose escribir appends to memory or writes to a
 * file. Oversized answers, transport errors and non-2xx statuses each become a failure text.
 */
#include "actualizador_descarga.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "armadel/version.hpp"
#include "base/descriptor.hpp"
#include "base/propio.hpp"

namespace armadel::actualizacion {

namespace {

constexpr long CONEXION_SEGUNDOS = 10;
// A transfer slower than this for that long is given up.
constexpr long LENTO_BYTES_POR_SEGUNDO = 1024;
constexpr long LENTO_SEGUNDOS = 30;
constexpr long REDIRECCIONES_MAX = 5;
constexpr const char* HOST_LOCAL = "127.0.0.1";

struct PartesUrl {
  std::string esquema, host;
};

using TextoCurl = base::Propio<char, curl_free>;

// Uses curl's URL API. If curl cannot parse the URL, or cannot give back its scheme or host, the
// result is nullopt and the address is treated as invalid.
std::optional<PartesUrl> partes(const std::string& url) {
  base::Propio<CURLU, curl_url_cleanup> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  TextoCurl esquema, host;
  bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, base::salida(esquema), 0) == CURLUE_OK &&
            curl_url_get(u.get(), CURLUPART_HOST, base::salida(host), 0) == CURLUE_OK;
  if (!ok) return std::nullopt;
  return PartesUrl{esquema.get(), host.get()};
}

void iniciar_curl() {
  // call_once runs curl_global_init a single time, however many threads start transfers.
  static std::once_flag una;
  std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sumidero {
  std::function<bool(const char*, std::size_t)> escribir;
  std::uint64_t recibidos = 0;
  std::uint64_t maximo = 0;
  bool excedido = false;
};

// Counts bytes before writing them. Once the total passes maximo, excedido is set and 0 is
// returned, which makes curl abort. A failing escribir also returns 0. Example: with a 1 MiB cap,
// the byte that brings the total to 1,048,577 stops the transfer.
std::size_t al_recibir(char* datos, std::size_t, std::size_t n, void* p) {
  auto* s = static_cast<Sumidero*>(p);
  s->recibidos += n;
  if (s->recibidos > s->maximo) {
    s->excedido = true;
    return 0;
  }
  return s->escribir(datos, n) ? n : 0;
}

base::Resultado<void> transferir(const std::string& url, const Politica& p, const Limites& l, Sumidero& s) {
  using R = base::Resultado<void>;
  if (auto r = url_permitida(url, p); !r) return r;
  iniciar_curl();
  base::Propio<CURL, curl_easy_cleanup> c(curl_easy_init());
  if (!c) return R::fallo("could not start a transfer");
  s.maximo = l.bytes_max;
  char error[CURL_ERROR_SIZE] = {0};
  std::string agente = std::string("armadel-updater/") + VERSION;
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only https is allowed, unless the policy admits plain http to the local feed.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, p.http_local ? "http,https" : "https");
  // A redirect never leads to plain HTTP.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, REDIRECCIONES_MAX);
  // Stops curl from using signals for its timeouts, since transfers run on pool threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, CONEXION_SEGUNDOS);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(l.tiempo_max.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, LENTO_BYTES_POR_SEGUNDO);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, LENTO_SEGUNDOS);
  // curl also refuses an answer that announces a larger size up front. Either way the caller gets
  // the same "larger than" text.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(l.bytes_max));
  curl_easy_setopt(h, CURLOPT_USERAGENT, agente.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, al_recibir);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
  CURLcode r = curl_easy_perform(h);
  if (s.excedido || r == CURLE_FILESIZE_EXCEEDED) {
    return R::fallo("the answer is larger than " + std::to_string(l.bytes_max) + " bytes");
  }
  if (r != CURLE_OK) return R::fallo(error[0] ? std::string(error) : std::string(curl_easy_strerror(r)));
  long estado = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &estado);
  // After redirects this is the status of the last answer, and anything outside 200–299 fails.
  if (estado < 200 || estado > 299) return R::fallo("the server answered HTTP " + std::to_string(estado));
  return {};
}

}  // namespace

Politica politica_para(const std::string& feed) {
  auto p = partes(feed);
  // True only for a feed that is http to exactly 127.0.0.1. "localhost" or any other host does not
  // count.
  return Politica{p && p->esquema == "http" && p->host == HOST_LOCAL};
}

base::Resultado<void> url_permitida(const std::string& url, const Politica& p) {
  using R = base::Resultado<void>;
  auto u = partes(url);
  if (!u) return R::fallo("\"" + url + "\" is not a valid address");
  if (u->esquema == "https") return {};
  if (u->esquema == "http" && p.http_local && u->host == HOST_LOCAL) return {};
  return R::fallo("\"" + url + "\" is not an https address");
}

base::Resultado<std::string> descargar_en_memoria(const std::string& url, const Politica& p, const Limites& l) {
  std::string cuerpo;
  Sumidero s;
  s.escribir = [&](const char* datos, std::size_t n) {
    cuerpo.append(datos, n);
    return true;
  };
  if (auto r = transferir(url, p, l, s); !r) return base::Resultado<std::string>::fallo(r.error());
  return cuerpo;
}

base::Resultado<void> descargar_en_archivo(const std::string& url, const Politica& p, const Limites& l, int fd) {
  base::Resultado<void> escrito;
  Sumidero s;
  s.escribir = [&](const char* datos, std::size_t n) {
    escrito = base::escribir_entero(fd, {datos, n});
    return escrito.ok();
  };
  auto r = transferir(url, p, l, s);
  // A failed write is reported in place of curl's own error, which would only say that the write
  // callback stopped the transfer.
  if (!escrito) return escrito;
  return r;
}

}  // namespace armadel::actualizacion
