#include <algorithm>

#include "csv_interno.hpp"

namespace nucleo::interno {

Distribuidor::Distribuidor(std::vector<AcumuladorColumna>& acumuladores, uint8_t separador, uint64_t muestra_max,
                           unsigned hilos, AlLlenarMuestra al_llenar_muestra)
    : acumuladores_(acumuladores),
      separador_(separador),
      muestra_max_(muestra_max),
      al_llenar_muestra_(std::move(al_llenar_muestra)),
      sin_distintos_(new std::atomic<bool>[acumuladores.size()]),
      cierres_distintos_(new std::mutex[acumuladores.size()]) {
  const size_t columnas = acumuladores.size();
  for (size_t j = 0; j < columnas; ++j) sin_distintos_[j] = false;
  automatico_ = hilos == 0;
  if (hilos == 0) {
    unsigned hw = std::thread::hardware_concurrency();
    hilos = hw > 1 ? hw - 1 : 1;
  }
  // Several groups per thread so that a slow column does not hold back others;
  // few enough that finding work stays cheap with very wide headers.
  size_t n_grupos = hilos <= 1 ? 1 : std::min<size_t>(columnas, size_t{hilos} * 4);
  n_grupos = std::max<size_t>(n_grupos, 1);
  for (size_t g = 0; g < n_grupos; ++g) {
    grupos_.push_back({columnas * g / n_grupos, columnas * (g + 1) / n_grupos});
    almacenes_.push_back(std::make_shared<AlmacenTextos>());
  }
  n_hilos_ = hilos;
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
  lote.filas = 0;
  lote.n_campos = 0;
  lote.primera_fila = 0;
  return lote;
}

void Distribuidor::preparar_grupo(const Grupo& g, Lote& lote) {
  for (size_t j = g.desde; j < g.hasta; ++j)
    AcumuladorColumna::preparar(lote, j, muestra_max_, !sin_distintos_[j].load(std::memory_order_relaxed),
                                lote.parciales[j]);
}

void Distribuidor::plegar_grupo(const Grupo& g, Lote& lote, bool de_una_vez) {
  const std::shared_ptr<AlmacenTextos>& almacen = almacenes_[static_cast<size_t>(&g - grupos_.data())];
  // The batch that takes the sample's last row.
  const bool llena_la_muestra = al_llenar_muestra_ && muestra_max_ > 0 && lote.primera_fila < muestra_max_ &&
                                lote.primera_fila + lote.filas >= muestra_max_;
  for (size_t j = g.desde; j < g.hasta; ++j) {
    AcumuladorColumna& a = acumuladores_[j];
    if (de_una_vez) {
      std::lock_guard<std::mutex> cierre(cierres_distintos_[j]);
      a.procesar(lote, j, muestra_max_, almacen);
      if (a.desbordada) sin_distintos_[j].store(true, std::memory_order_relaxed);
    } else {
      a.plegar(lote.parciales[j], lote.filas, almacen);
      if (!lote.parciales[j].mezclado) mezclar(j, lote.parciales[j], true);
    }
    if (llena_la_muestra) al_llenar_muestra_(j, a.muestra);
  }
}

void Distribuidor::mezclar(size_t j, ParcialColumna& p, bool esperar) {
  std::unique_lock<std::mutex> cierre(cierres_distintos_[j], std::defer_lock);
  if (esperar)
    cierre.lock();
  else if (!cierre.try_lock())
    return;
  acumuladores_[j].mezclar(p);
  if (acumuladores_[j].desbordada) sin_distintos_[j].store(true, std::memory_order_relaxed);
}

void Distribuidor::publicar(Lote&& lote, bool ultimo) {
  leidos_ += lote.bytes.size();
  if (lote.parciales.size() != acumuladores_.size()) lote.parciales.resize(acumuladores_.size());
  // Starting threads costs more than reading a small input on this one.
  if (hilos_.empty() && n_hilos_ > 1 && !ultimo && (!automatico_ || leidos_ >= BYTES_PARA_HILOS))
    for (unsigned i = 0; i < n_hilos_; ++i) hilos_.emplace_back([this] { trabajar(); });
  if (hilos_.empty()) {
    dividir_lote(lote, separador_);
    for (const Grupo& g : grupos_) plegar_grupo(g, lote, true);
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
    en_vuelo_.push_back(
        {std::move(lote), grupos_.size(), EnVuelo::SIN_DIVIDIR, std::vector<Parte>(grupos_.size(), Parte::PENDIENTE)});
    ++publicados_;
  }
  hay_trabajo_.notify_one();
}

void Distribuidor::grupo_plegado(Grupo& g, EnVuelo& ev) {
  ++g.siguiente;
  g.ocupado = false;
  if (--ev.pendientes == 0) {
    while (!en_vuelo_.empty() && en_vuelo_.front().pendientes == 0) {
      libres_.push_back(std::move(en_vuelo_.front().lote));
      en_vuelo_.pop_front();
      ++base_;
    }
    hay_sitio_.notify_all();
  }
  hay_trabajo_.notify_one();
}

// A finished task wakes one idle thread for what it made possible (the
// thread that ran it looks for more itself); a split, which can open work
// for every group, wakes them all. Waking every thread for each task costs
// more than the tasks of a narrow file.
bool Distribuidor::ejecutar_una(std::unique_lock<std::mutex>& l) {
  // References into a deque survive push_back, and a batch is not popped
  // before every group has folded it.
  const size_t n_grupos = grupos_.size();
  for (size_t t = 0; t < n_grupos; ++t) {
    const size_t gi = (rotacion_ + t) % n_grupos;
    Grupo& g = grupos_[gi];
    if (g.ocupado || g.siguiente >= publicados_) continue;
    EnVuelo& ev = en_vuelo_[g.siguiente - base_];
    if (ev.partes[gi] != Parte::PREPARADA) continue;
    ++rotacion_;
    g.ocupado = true;
    l.unlock();
    plegar_grupo(g, ev.lote, false);
    l.lock();
    grupo_plegado(g, ev);
    return true;
  }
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
  for (size_t t = 0; t < n_grupos; ++t) {
    const size_t gi = (rotacion_ + t) % n_grupos;
    Grupo& g = grupos_[gi];
    if (g.ocupado || g.siguiente >= publicados_) continue;
    EnVuelo& ev = en_vuelo_[g.siguiente - base_];
    if (ev.division != EnVuelo::DIVIDIDO || ev.partes[gi] != Parte::PENDIENTE) continue;
    ++rotacion_;
    g.ocupado = true;
    ev.partes[gi] = Parte::PREPARANDO;
    l.unlock();
    plegar_grupo(g, ev.lote, true);
    l.lock();
    ev.partes[gi] = Parte::PREPARADA;
    grupo_plegado(g, ev);
    return true;
  }
  // A part prepared ahead costs more than the same work in one pass (its set
  // is merged again, its numbers stored and read back): with as many groups
  // as threads there is always a whole batch to work instead, and otherwise
  // only the groups furthest behind, which hold the others back, get parts.
  if (n_grupos >= n_hilos_) return false;
  uint64_t atrasado = UINT64_MAX;
  for (const Grupo& g : grupos_) atrasado = std::min(atrasado, g.siguiente);
  for (auto& ev : en_vuelo_) {
    if (ev.division != EnVuelo::DIVIDIDO) continue;
    for (size_t gi = 0; gi < n_grupos; ++gi) {
      if (ev.partes[gi] != Parte::PENDIENTE || grupos_[gi].siguiente != atrasado) continue;
      ev.partes[gi] = Parte::PREPARANDO;
      Grupo& g = grupos_[gi];
      l.unlock();
      preparar_grupo(g, ev.lote);
      for (size_t j = g.desde; j < g.hasta; ++j) mezclar(j, ev.lote.parciales[j], false);
      l.lock();
      ev.partes[gi] = Parte::PREPARADA;
      // A part that is now next in its group's order is folded at once, by
      // the thread that has it in cache, rather than waiting for another.
      if (!g.ocupado && g.siguiente < publicados_ && &en_vuelo_[g.siguiente - base_] == &ev) {
        g.ocupado = true;
        l.unlock();
        plegar_grupo(g, ev.lote, false);
        l.lock();
        grupo_plegado(g, ev);
      } else {
        hay_trabajo_.notify_one();
      }
      return true;
    }
  }
  return false;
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
