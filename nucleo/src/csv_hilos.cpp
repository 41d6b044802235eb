#include <algorithm>

#include "csv_interno.hpp"

namespace nucleo::interno {

Distribuidor::Distribuidor(std::vector<AcumuladorColumna>& acumuladores, uint8_t separador, uint64_t muestra_max,
                           unsigned hilos, uint64_t bytes_previstos, AlLlenarMuestra al_llenar_muestra)
    : acumuladores_(acumuladores),
      separador_(separador),
      muestra_max_(muestra_max),
      bytes_previstos_(bytes_previstos),
      al_llenar_muestra_(std::move(al_llenar_muestra)) {
  const size_t columnas = acumuladores.size();
  automatico_ = hilos == 0;
  if (hilos == 0) {
    unsigned hw = std::thread::hardware_concurrency();
    hilos = hw > 1 ? hw - 1 : 1;
  }
  hilos = static_cast<unsigned>(std::min<size_t>(hilos, std::max<size_t>(columnas, 1)));
  // Several groups per thread so that a slow column does not hold back others;
  // few enough that finding work stays cheap with very wide headers.
  size_t n_grupos = hilos <= 1 ? 1 : std::min<size_t>(columnas, size_t{hilos} * 4);
  n_grupos = std::max<size_t>(n_grupos, 1);
  for (size_t g = 0; g < n_grupos; ++g) grupos_.push_back({columnas * g / n_grupos, columnas * (g + 1) / n_grupos});
  n_hilos_ = hilos;
  // Room for the whole sample in every column adds up for very wide tables:
  // then the vectors just grow.
  if (muestra_max <= (uint64_t{1} << 24) / std::max<size_t>(columnas, 1)) reserva_muestra_ = muestra_max;
}

Distribuidor::~Distribuidor() {
  {
    std::lock_guard<std::mutex> l(m_);
    fin_ = true;
    cancelado_ = true;
  }
  hay_trabajo_.notify_all();
  for (auto& h : hilos_)
    if (h.joinable()) h.join();
}

Lote Distribuidor::tomar_lote() {
  std::lock_guard<std::mutex> l(m_);
  if (libres_.empty()) return Lote{};
  Lote lote = std::move(libres_.back());
  libres_.pop_back();
  lote.bytes.clear();
  lote.usados = 0;
  lote.registros.clear();
  lote.filas = 0;
  lote.n_campos = 0;
  lote.primera_fila = 0;
  return lote;
}

void Distribuidor::procesar_grupo(const Grupo& g, const Lote& lote) {
  // The batch that takes the sample's last row.
  const bool llena_la_muestra = al_llenar_muestra_ && muestra_max_ > 0 && lote.primera_fila < muestra_max_ &&
                                lote.primera_fila + lote.registros.size() >= muestra_max_;
  for (size_t j = g.desde; j < g.hasta; ++j) {
    acumuladores_[j].procesar(lote, j, muestra_max_, lote.reserva_muestra);
    if (llena_la_muestra) al_llenar_muestra_(j, acumuladores_[j].muestra);
  }
}

void Distribuidor::publicar(Lote&& lote, bool ultimo) {
  leidos_ += lote.bytes.size();
  // The rows so far and their bytes tell how many the input likely holds, with
  // an eighth to spare; a short guess only means the sample grows.
  const uint64_t filas = lote.primera_fila + lote.filas;
  uint64_t previstas = filas;
  if (!ultimo) {
    previstas = UINT64_MAX;
    if (bytes_previstos_ > 0 && leidos_ > 0) {
      const unsigned __int128 f = static_cast<unsigned __int128>(filas) * bytes_previstos_ / leidos_;
      if (f < UINT64_MAX / 2) previstas = static_cast<uint64_t>(f + f / 8 + 1);
    }
  }
  lote.reserva_muestra = std::min(reserva_muestra_, previstas);
  // Starting threads costs more than reading a small input on this one.
  if (hilos_.empty() && n_hilos_ > 1 && !ultimo && (!automatico_ || leidos_ >= BYTES_PARA_HILOS))
    for (unsigned i = 0; i < n_hilos_; ++i) hilos_.emplace_back([this] { trabajar(); });
  if (hilos_.empty()) {
    dividir_lote(lote, separador_);
    for (const Grupo& g : grupos_) procesar_grupo(g, lote);
    std::lock_guard<std::mutex> l(m_);
    libres_.push_back(std::move(lote));
    return;
  }
  const size_t max_en_vuelo = hilos_.size() + 3;
  {
    std::unique_lock<std::mutex> l(m_);
    // While the pipeline is full the feeding thread works in it too.
    while (en_vuelo_.size() >= max_en_vuelo && !cancelado_)
      if (!ejecutar_una(l)) hay_sitio_.wait(l);
    if (fallo_) std::rethrow_exception(fallo_);
    en_vuelo_.push_back({std::move(lote), grupos_.size()});
    ++publicados_;
  }
  hay_trabajo_.notify_all();
}

bool Distribuidor::ejecutar_una(std::unique_lock<std::mutex>& l) {
  // Splitting gates every group's work on a batch: it goes first, and
  // batches are split in parallel.
  for (auto& ev : en_vuelo_) {
    if (ev.division != EnVuelo::SIN_DIVIDIR) continue;
    ev.division = EnVuelo::DIVIDIENDO;
    l.unlock();
    dividir_lote(ev.lote, separador_);
    l.lock();
    ev.division = EnVuelo::DIVIDIDO;
    hay_trabajo_.notify_all();
    return true;
  }
  Grupo* elegido = nullptr;
  for (size_t t = 0; t < grupos_.size(); ++t) {
    Grupo& g = grupos_[(rotacion_ + t) % grupos_.size()];
    if (!g.ocupado && g.siguiente < publicados_ && en_vuelo_[g.siguiente - base_].division == EnVuelo::DIVIDIDO) {
      elegido = &g;
      break;
    }
  }
  if (!elegido) return false;
  ++rotacion_;
  elegido->ocupado = true;
  // References into a deque survive push_back; this batch cannot be popped
  // before this group is done with it.
  EnVuelo& ev = en_vuelo_[elegido->siguiente - base_];
  l.unlock();
  procesar_grupo(*elegido, ev.lote);
  l.lock();
  ++elegido->siguiente;
  elegido->ocupado = false;
  if (--ev.pendientes == 0) {
    while (!en_vuelo_.empty() && en_vuelo_.front().pendientes == 0) {
      libres_.push_back(std::move(en_vuelo_.front().lote));
      en_vuelo_.pop_front();
      ++base_;
    }
    hay_sitio_.notify_all();
  }
  return true;
}

void Distribuidor::trabajar() {
  std::unique_lock<std::mutex> l(m_);
  while (!cancelado_) {
    try {
      if (ejecutar_una(l)) continue;
    } catch (...) {
      if (!l.owns_lock()) l.lock();
      if (!fallo_) fallo_ = std::current_exception();
      // The results can no longer be right: stop everyone and free the feeder.
      cancelado_ = true;
      hay_sitio_.notify_all();
      hay_trabajo_.notify_all();
      return;
    }
    if (fin_) return;
    hay_trabajo_.wait(l);
  }
}

void Distribuidor::terminar() {
  {
    std::lock_guard<std::mutex> l(m_);
    fin_ = true;
  }
  hay_trabajo_.notify_all();
  for (auto& h : hilos_) h.join();
  hilos_.clear();
  if (fallo_) std::rethrow_exception(fallo_);
}

}  // namespace nucleo::interno
