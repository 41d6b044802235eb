#pragma once
// The one owner of an object a C library hands out (an OpenSSL context, a
// libarchive reader, a curl handle, a GLib object): a holder that releases it
// once, with the library's own free function, on every way out. Header-only.

#include <memory>

namespace base {

// Calls `Soltar` on the object, as the holder's deleter.
template <auto Soltar>
struct SoltarCon {
  template <class T>
  void operator()(T* p) const noexcept {
    Soltar(p);
  }
};

// An object of type T released by the free function `Soltar`, e.g.
// Propio<EVP_MD_CTX, EVP_MD_CTX_free>. A shared_ptr made from one keeps its release.
template <class T, auto Soltar>
using Propio = std::unique_ptr<T, SoltarCon<Soltar>>;

// For a C function that hands an object out through a pointer argument: the
// holder takes what it put there once the call's full expression ends, e.g.
// f(a, salida(error)) where f takes a GError**. A C function with a variable
// argument list takes salida(x).puntero().
template <class P>
class Salida {
 public:
  explicit Salida(P& propio) : propio_(propio) {}
  Salida(const Salida&) = delete;
  Salida& operator=(const Salida&) = delete;
  ~Salida() { propio_.reset(crudo_); }

  operator typename P::pointer *() { return &crudo_; }
  typename P::pointer* puntero() { return &crudo_; }

 private:
  P& propio_;
  typename P::pointer crudo_ = nullptr;
};

template <class P>
Salida<P> salida(P& propio) {
  return Salida<P>(propio);
}

}  // namespace base
