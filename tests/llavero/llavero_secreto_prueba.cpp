// The Secret Service entries against a real keyring (run inside con_llavero.sh):
// data stored by other tools under the same attributes.

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include "llavero_secreto.hpp"

namespace {

// The tests act on this entry. The helpers below pass the same two strings, "Zurvo" and "openai",
// as the service and account attribute values, so a change to one must be made in both places.
const zurvo::EntradaLlavero ENTRADA{"Zurvo", "openai", "Zurvo: clave de openai"};

// How another tool stores an item: its own schema name, the same two attributes.
const SecretSchema* esquema_ajeno() {
  // The lambda builds the schema once, on the first call. Every caller then gets the address of
  // that same object. Because `s{}` zero-fills the attribute table, the list ends after the two
  // entries set here.
  static const SecretSchema e = [] {
    SecretSchema s{};
    s.name = "org.example.OtraHerramienta";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &e;
}

void guardar_ajeno(const char* datos, gsize largo) {
  // The value is stored as bytes with an explicit length, so it need not be NUL-terminated or
  // valid UTF-8. DatosQueNoSonUtf8 relies on this.
  SecretValue* v = secret_value_new(datos, static_cast<gssize>(largo), "application/octet-stream");
  GError* error = nullptr;
  // The item goes into the default collection under the foreign schema with the label "ajena". The
  // variadic attribute list must end with nullptr.
  bool ok = secret_password_store_binary_sync(esquema_ajeno(), SECRET_COLLECTION_DEFAULT, "ajena", v, nullptr, &error,
                                              "service", "Zurvo", "account", "openai", nullptr);
  secret_value_unref(v);
  // A failed ASSERT returns only from this helper, so the calling test keeps running and its later
  // checks fail instead.
  ASSERT_TRUE(ok) << (error ? error->message : "");
}

// Items with service Zurvo and account openai, whoever made them.
int items_de_la_entrada() {
  // The search uses a copy of the foreign schema with name matching turned off. It therefore
  // counts items stored under any schema with these attribute values, including items written by
  // the code under test.
  SecretSchema cualquiera = *esquema_ajeno();
  cualquiera.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  GError* error = nullptr;
  // SECRET_SEARCH_ALL returns every match rather than only the first, so a duplicate item shows up
  // as a count above 1.
  GList* items = secret_password_search_sync(&cualquiera, SECRET_SEARCH_ALL, nullptr, &error, "service", "Zurvo",
                                             "account", "openai", nullptr);
  EXPECT_EQ(error, nullptr);
  int n = static_cast<int>(g_list_length(items));
  // The list holds a reference to each item, and g_object_unref releases them together with the
  // list.
  g_list_free_full(items, g_object_unref);
  return n;
}

class Secreto : public ::testing::Test {
 protected:
  // Each test starts with no item for the entry. Deleting an entry that is absent must still
  // report success, or the test stops here.
  void SetUp() override { ASSERT_TRUE(zurvo::borrar_entrada(ENTRADA).ok()); }
};

TEST_F(Secreto, UnaEntradaAjenaConLosMismosAtributosSeLeeYSeBorra) {
  // 7 is the length of "de otro" without its terminator.
  guardar_ajeno("de otro", 7);
  auto leido = zurvo::leer_texto(ENTRADA);
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(leido.valor(), std::optional<std::string>("de otro"));
  EXPECT_TRUE(zurvo::borrar_entrada(ENTRADA).ok());
  // After the delete, reading still succeeds and gives an empty optional rather than an error.
  leido = zurvo::leer_texto(ENTRADA);
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(leido.valor(), std::nullopt);
}

TEST_F(Secreto, FijarSobreUnaEntradaAjenaLaReemplazaSinDuplicarla) {
  guardar_ajeno("vieja", 5);
  ASSERT_TRUE(zurvo::fijar_texto(ENTRADA, "nueva").ok());
  // A count of exactly one shows that the write replaced the foreign item instead of adding a
  // second item beside it.
  EXPECT_EQ(items_de_la_entrada(), 1);
  auto leido = zurvo::leer_texto(ENTRADA);
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(leido.valor(), std::optional<std::string>("nueva"));
}

TEST_F(Secreto, DatosQueNoSonUtf8) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the read must fail with the exact message
  // checked below.
  const char datos[] = {'k', '\xff', '\xfe', 'x'};
  guardar_ajeno(datos, sizeof datos);
  auto leido = zurvo::leer_texto(ENTRADA);
  ASSERT_FALSE(leido.ok());
  EXPECT_EQ(leido.error(), "Data is not UTF-8 encoded");
}

TEST_F(Secreto, FijarCreaYLuegoReemplaza) {
  ASSERT_TRUE(zurvo::fijar_texto(ENTRADA, "uno").ok());
  // The explicit length of 8 keeps the embedded NUL and "tres". This checks that the value
  // round-trips as bytes and is not cut short as a C string.
  ASSERT_TRUE(zurvo::fijar_texto(ENTRADA, std::string("dos\0tres", 8)).ok());
  auto leido = zurvo::leer_texto(ENTRADA);
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(leido.valor(), std::optional<std::string>(std::string("dos\0tres", 8)));
  // Two writes to the entry still leave a single item.
  EXPECT_EQ(items_de_la_entrada(), 1);
}

}  // namespace
