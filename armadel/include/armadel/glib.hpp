#pragma once
// The one owner of what GLib and the libraries built on it (GIO, GTK, WebKit,
// libsecret) hand out: base::Propio over the library's own release, one name
// per kind. Only GLib's object system is included, so code that uses no GTK
// or WebKit (the keychain) holds its objects the same way.

#include <glib-object.h>

#include <memory>

#include "base/propio.hpp"

namespace armadel::glib {

// One reference to a GObject of type T (a widget, a web view, a JSCValue, a D-Bus connection...).
template <class T>
using Objeto = base::Propio<T, g_object_unref>;
using Variante = base::Propio<GVariant, g_variant_unref>;
using Bytes = base::Propio<GBytes, g_bytes_unref>;
using Error = base::Propio<GError, g_error_free>;
using Texto = base::Propio<gchar, g_free>;
// A NULL-terminated array of strings, each freed with it.
using Textos = base::Propio<gchar*, g_strfreev>;
using Tabla = base::Propio<GHashTable, g_hash_table_unref>;
// A list whose elements are not freed with it (their owners are elsewhere).
using Lista = base::Propio<GList, g_list_free>;
using ListaSimple = base::Propio<GSList, g_slist_free>;

// A new reference to `o`, held.
template <class T>
Objeto<T> referencia(T* o) {
  return Objeto<T>(static_cast<T*>(g_object_ref(o)));
}

// A floating reference (a new widget) made a full one, held.
template <class T>
Objeto<T> hundir(T* o) {
  return Objeto<T>(static_cast<T*>(g_object_ref_sink(o)));
}

inline void soltar_en_el_hilo_principal(gpointer o) {
  // Called at once on the thread that runs the default main context, posted to it from any other.
  g_main_context_invoke(
      nullptr,
      [](gpointer p) -> gboolean {
        g_object_unref(p);
        return G_SOURCE_REMOVE;
      },
      o);
}

// A reference that closures running on any thread share, for an object only
// the main loop's thread may touch (a request or a message still to be
// answered): whichever closure goes last, on whatever thread, the reference is
// given back on the main loop's thread.
template <class T>
std::shared_ptr<T> compartir_con_el_hilo_principal(Objeto<T> o) {
  return std::shared_ptr<T>(base::Propio<T, soltar_en_el_hilo_principal>(o.release()));
}

// An object owned elsewhere (a window GTK owns, a widget its parent owns), for
// the thread that works with it: it reads as the object's pointer, and as null
// from the moment the object is disposed.
template <class T>
class Ajeno {
 public:
  Ajeno() = default;
  ~Ajeno() { olvidar(); }
  Ajeno(const Ajeno&) = delete;
  Ajeno& operator=(const Ajeno&) = delete;
  Ajeno& operator=(T* o) {
    olvidar();
    p_ = o;
    if (p_) g_object_add_weak_pointer(G_OBJECT(p_), reinterpret_cast<gpointer*>(&p_));
    return *this;
  }

  operator T*() const { return p_; }
  T* get() const { return p_; }

 private:
  void olvidar() {
    if (p_) g_object_remove_weak_pointer(G_OBJECT(p_), reinterpret_cast<gpointer*>(&p_));
    p_ = nullptr;
  }
  T* p_ = nullptr;
};

// A reference that does not keep the object alive: empty once it is gone.
template <class T>
class Debil {
 public:
  explicit Debil(T* o) { g_weak_ref_init(&ref_, o); }
  ~Debil() { g_weak_ref_clear(&ref_); }
  Debil(const Debil&) = delete;
  Debil& operator=(const Debil&) = delete;

  // The object with a new reference, or nothing when it is gone.
  Objeto<T> tomar() const { return Objeto<T>(static_cast<T*>(g_weak_ref_get(&ref_))); }

 private:
  mutable GWeakRef ref_;
};

}  // namespace armadel::glib
