"""zr_abrir: the streaming open, its progress events, its gate and its answer."""

import hashlib
import os
import threading
import time

from orden import Orden
from temporal import ConCarpeta

NO_AUTORIZADA = "Zurvo sólo abre archivos que hayas elegido en el diálogo o soltado en la ventana."
VACIO = "El archivo está vacío."


def no_es_delimitado(ruta):
    return (
        "El núcleo nativo sólo recorre texto delimitado en streaming (.csv, .tsv, .txt, .psv, .tab, .dat), "
        f"y «{ruta}» no lo es. Zurvo SÍ abre este archivo, por la otra puerta: los formatos binarios y columnares "
        "—.parquet, .arrow, .xlsx, .dta, .sav, .rds, .json— se leen enteros y los descodifica la aplicación. "
        "Si has llegado aquí es que el reparto de `P.vaEntero` no lo mandó por donde debía."
    )


def progreso(eventos):
    """The progress events as (fase, bytes, total), checking their shape."""
    out = []
    for e in eventos:
        assert e["evento"] == "zr://progreso", e
        c = e["carga"]
        rotulo = {"huella": "Firmando el archivo", "tabla": "Leyendo y perfilando"}[c["fase"]]
        assert c == {"bytes": c["bytes"], "fase": c["fase"], "rotulo": rotulo, "total": c["total"]}, c
        out.append((c["fase"], c["bytes"], c["total"]))
    return out


class Abrir(ConCarpeta):
    def abrir(self, o, ruta, **args):
        o.soltar([ruta])
        return o.llamar("zr_abrir", {"ruta": ruta, **args})

    def test_respuesta_completa(self):
        contenido = b"x,y,nombre\n1,2.5,ana\n3,NA,luis\n"
        p = self.escribir("datos.csv", contenido)
        with Orden() as o:
            eventos, r = self.abrir(o, p)
        self.assertEqual(progreso(eventos), [("huella", 31, 31), ("tabla", 31, 31)])
        ok = r["ok"]
        self.assertEqual(set(ok), {"tabla", "huella"})
        h, t = ok["huella"], ok["tabla"]
        self.assertEqual((h["ruta"], h["nombre"], h["bytes"]), (p, "datos.csv", 31))
        self.assertEqual(h["sha256"], hashlib.sha256(contenido).hexdigest())
        self.assertEqual(
            set(t), {"separador", "filas", "filasMuestra", "muestreada", "columnas", "perfil", "bytes", "ms"}
        )
        self.assertEqual((t["separador"], t["filas"], t["filasMuestra"], t["muestreada"], t["bytes"]), (",", 2, 2, False, 31))
        self.assertEqual(t["columnas"], [{"nombre": "x", "valores": ["1", "3"]}, {"nombre": "y", "valores": ["2.5", "NA"]},
                                         {"nombre": "nombre", "valores": ["ana", "luis"]}])
        self.assertEqual([c["nombre"] for c in t["perfil"]], ["x", "y", "nombre"])
        self.assertEqual(t["perfil"][1]["faltantes"], 1)
        self.assertIsInstance(t["ms"], int)

    def test_muestra_max(self):
        p = self.escribir("filas.csv", "v\n" + "1\n" * 1_000_003)
        casos = [({}, 200_000), ({"muestraMax": None}, 200_000), ({"muestraMax": 5_000_000}, 1_000_000),
                 ({"muestraMax": 0}, 0), ({"muestraMax": 7}, 7), ({"muestraMax": 2_000_000_000_000}, 1_000_000)]
        with Orden() as o:
            o.soltar([p])
            for args, limite in casos:
                with self.subTest(args=args):
                    t = o.ok("zr_abrir", {"ruta": p, **args})["tabla"]
                    self.assertEqual((t["filas"], t["filasMuestra"], t["muestreada"]), (1_000_003, limite, True))
                    self.assertEqual(len(t["columnas"][0]["valores"]), limite)
                    self.assertEqual(t["perfil"][0]["n"], 1_000_003)

    def test_muestra_max_no_valida(self):
        p = self.escribir("d.csv", "a\n1\n")
        casos = [
            (2.5, "invalid type: floating point `2.5`, expected u64"),
            (-1, "invalid value: integer `-1`, expected u64"),
            ("x", 'invalid type: string "x", expected u64'),
            (True, "invalid type: boolean `true`, expected u64"),
            ([1], "invalid type: sequence, expected u64"),
        ]
        with Orden() as o:
            o.soltar([p])
            for valor, detalle in casos:
                with self.subTest(valor=valor):
                    eventos, r = o.llamar("zr_abrir", {"ruta": p, "muestraMax": valor})
                    self.assertEqual(eventos, [])
                    self.assertEqual(r["error"], f"invalid args `muestraMax` for command `zr_abrir`: {detalle}")

    def test_fin_de_linea_lf_crlf_cr_dan_la_misma_tabla(self):
        filas = ['a,b,"c d"', '1,x,"dos\nlineas"', "2,y,z", "", "3,,w"]
        with Orden() as o:
            tablas = []
            for nombre, fin in [("lf.csv", "\n"), ("crlf.csv", "\r\n"), ("cr.csv", "\r")]:
                texto = fin.join(f.replace("\n", fin) for f in filas) + fin
                _, r = self.abrir(o, self.escribir(nombre, texto))
                t = r["ok"]["tabla"]
                tablas.append((t["columnas"], t["perfil"], t["filas"]))
        self.assertEqual(tablas[0], tablas[1])
        self.assertEqual(tablas[0], tablas[2])
        self.assertEqual(tablas[0][0][2]["valores"][0], "dos\nlineas")

    def test_retorno_en_el_borde_de_la_cabeza_y_de_los_bloques(self):
        # The head is 65,536 bytes; the buffered read then gives a block ending at
        # 262,144 and the next one at 524,288. A CR LF split there is one line end.
        for borde in [65536, 262144, 524288]:
            with self.subTest(borde=borde):
                relleno = "a,b\n"
                cuerpo = []
                largo = len(relleno)
                fila = 0
                while largo < borde - 20:
                    linea = f"{fila},{'x' * 5}\r\n"
                    cuerpo.append(linea)
                    largo += len(linea)
                    fila += 1
                ultima = f"{fila}," + "y" * (borde - largo - len(str(fila)) - 2) + "\r\n"
                crlf = relleno + "".join(cuerpo) + ultima + "9,z\r\n"
                self.assertEqual(crlf.encode()[borde - 1 : borde + 1], b"\r\n")
                lf = crlf.replace("\r\n", "\n")
                with Orden() as o:
                    t1 = self.abrir(o, self.escribir("crlf.csv", crlf))[1]["ok"]["tabla"]
                    t2 = self.abrir(o, self.escribir("lf.csv", lf))[1]["ok"]["tabla"]
                self.assertEqual((t1["filas"], t1["columnas"], t1["perfil"]), (t2["filas"], t2["columnas"], t2["perfil"]))
                self.assertEqual(t1["filas"], fila + 2)

    def test_separador(self):
        casos = [
            ('"a;b",c\n1,2\n', ","),
            ("a;b,c;d\n1;2,3;4\n", ";"),
            ("a,b;c\n1,2;3\n", ","),
            ("a\tb\tc|d|e\n1\t2\t3|4|5\n", "\t"),
            ("a|b|c\n1|2|3\n", "|"),
            ("abc\n1\n", ","),
            ("\na;b\n", ","),
            ("\ufeffa;b\n1;2\n", ";"),
            ('"x"";y";z;w\n1;2;3\n', ";"),
        ]
        with Orden() as o:
            for i, (texto, sep) in enumerate(casos):
                with self.subTest(texto=texto):
                    eventos, r = self.abrir(o, self.escribir(f"s{i}.csv", texto))
                    if "ok" in r:
                        self.assertEqual(r["ok"]["tabla"]["separador"], sep)
                    else:
                        # A first line that is empty gives no header to read.
                        self.assertEqual(sep, ",")

    def test_primer_registro_mas_largo_que_la_cabeza(self):
        # Inside the head: 3 semicolons; past it: many commas.
        cabecera = "a;b;c;d" + "e" * (65536 - 7) + "," * 100
        with Orden() as o:
            t = self.abrir(o, self.escribir("largo.csv", cabecera + "\n1;2;3;4\n"))[1]["ok"]["tabla"]
        self.assertEqual(t["separador"], ";")

    def test_archivos_vacios_y_con_solo_bom(self):
        with Orden() as o:
            eventos, r = self.abrir(o, self.escribir("vacio.csv", b""))
            self.assertEqual(progreso(eventos), [("tabla", 0, 0)])
            self.assertEqual(r["error"], VACIO)
            eventos, r = self.abrir(o, self.escribir("bom.csv", b"\xef\xbb\xbf"))
            self.assertEqual(progreso(eventos), [("huella", 3, 3), ("tabla", 3, 3)])
            self.assertEqual(r["error"], VACIO)

    def test_bom_se_salta_y_cuenta(self):
        with Orden() as o:
            eventos, r = self.abrir(o, self.escribir("bom.csv", "\ufeffa,b\n1,2\n"))
        self.assertEqual(progreso(eventos), [("huella", 11, 11), ("tabla", 11, 11)])
        self.assertEqual([c["nombre"] for c in r["ok"]["tabla"]["columnas"]], ["a", "b"])

    def test_archivo_de_65536_bytes(self):
        texto = "v\n" + "1\n" * 32767
        self.assertEqual(len(texto), 65536)
        with Orden() as o:
            eventos, r = self.abrir(o, self.escribir("justo.csv", texto))
        self.assertEqual(progreso(eventos), [("huella", 65536, 65536), ("tabla", 65536, 65536)])
        self.assertEqual(r["ok"]["tabla"]["filas"], 32767)

    def test_progreso_de_un_archivo_grande(self):
        texto = "a,b\n" + "".join(f"{i},{i * 7}\n" for i in range(1_500_000))
        total = len(texto)
        with Orden() as o:
            eventos, r = self.abrir(o, self.escribir("grande.csv", texto))
        self.assertIn("ok", r)
        p = progreso(eventos)
        huella = [b for f, b, _ in p if f == "huella"]
        tabla = [b for f, b, _ in p if f == "tabla"]
        self.assertEqual([f for f, _, _ in p], ["huella"] * len(huella) + ["tabla"] * len(tabla))
        self.assertTrue(all(t == total for _, _, t in p))
        self.assertEqual(huella[0], 262144)
        self.assertEqual(huella[-1], total)
        self.assertEqual(tabla[0], 65536)
        self.assertEqual(tabla[-1], total)
        self.assertEqual(huella, sorted(huella))
        self.assertEqual(tabla, sorted(tabla))
        # The throttle keeps far fewer events than reads.
        self.assertLess(len(p), total // 262144)

    def test_errores_del_lector_sin_prefijo(self):
        casos = [
            ('a,b\n1,"2\n', "El CSV termina dentro de un campo entrecomillado."),
            ("a,a\n1,2\n", "La cabecera del CSV contiene nombres de columna duplicados."),
        ]
        with Orden() as o:
            for i, (texto, mensaje) in enumerate(casos):
                with self.subTest(texto=texto):
                    self.assertEqual(self.abrir(o, self.escribir(f"e{i}.csv", texto))[1]["error"], mensaje)

    def test_puerta_de_extensiones(self):
        aceptados = ["DATOS.CSV", "notas.Txt", "a.tsv", "b.psv", "c.TAB", "d.dat", "con espacio ñ.csv"]
        rechazados = ["datos.csv.gz", "datos", "datos.", ".csv", "tabla.parquet", "x.json"]
        with Orden() as o:
            for nombre in aceptados:
                with self.subTest(nombre=nombre):
                    _, r = self.abrir(o, self.escribir(nombre, "a\n1\n"))
                    self.assertEqual(r["ok"]["huella"]["nombre"], nombre)
            for nombre in rechazados:
                with self.subTest(nombre=nombre):
                    p = self.escribir(nombre, "a\n1\n")
                    eventos, r = self.abrir(o, p)
                    self.assertEqual(eventos, [])
                    self.assertEqual(r["error"], no_es_delimitado(p))
            # The gate looks at the name, before the file is touched.
            falta = self.ruta("no-existe.bin")
            o.soltar([falta])
            self.assertEqual(o.error("zr_abrir", {"ruta": falta}), no_es_delimitado(falta))

    def test_enlaces_se_juzgan_por_su_destino(self):
        binario = self.escribir("x.bin", "a\n1\n")
        os.symlink(binario, self.ruta("x.csv"))
        datos = self.escribir("real.csv", "a\n1\n")
        os.symlink(datos, self.ruta("enlace.txt.gz"))
        with Orden() as o:
            self.assertEqual(self.abrir(o, self.ruta("x.csv"))[1]["error"], no_es_delimitado(binario))
            h = self.abrir(o, self.ruta("enlace.txt.gz"))[1]["ok"]["huella"]
            self.assertEqual((h["ruta"], h["nombre"]), (datos, "real.csv"))

    def test_rutas_rechazadas_y_fallos_del_sistema(self):
        carpeta = self.ruta("carpeta.csv")
        os.mkdir(carpeta)
        se_fue = self.escribir("se-fue.csv", "a\n")
        with Orden() as o:
            o.soltar([carpeta, se_fue])
            os.remove(se_fue)
            casos = [
                (self.ruta("nunca.csv"), NO_AUTORIZADA),
                (self.escribir("sin-conceder.csv", "a\n"), NO_AUTORIZADA),
                (se_fue, "No such file or directory (os error 2)"),
                (carpeta, "Is a directory (os error 21)"),
            ]
            for ruta, mensaje in casos:
                with self.subTest(ruta=ruta):
                    eventos, r = o.llamar("zr_abrir", {"ruta": ruta})
                    self.assertEqual(eventos, [])
                    self.assertEqual(r["error"], mensaje)

    def test_el_archivo_crece_durante_la_lectura(self):
        # Rows appended once pass 1 has begun: sizes stay those of the open, the rows do not.
        filas = 4_000_000
        p = self.escribir("crece.csv", "a,b\n" + "1,2\n" * filas)
        tam = os.path.getsize(p)
        with Orden() as o:
            o.soltar([p])
            o.enviar({"orden": "zr_abrir", "args": {"ruta": p}})
            eventos, anadido = [], False
            while True:
                r = o.siguiente()
                if "evento" not in r:
                    break
                eventos.append(r)
                if not anadido:
                    with open(p, "ab") as f:
                        f.write(b"3,4\n" * 1000)
                    anadido = True
        self.assertIn("ok", r, r)
        t, h = r["ok"]["tabla"], r["ok"]["huella"]
        self.assertEqual((h["bytes"], t["bytes"]), (tam, tam))
        self.assertEqual(t["filas"], filas + 1000)
        p = progreso(eventos)
        self.assertEqual(p[0][2], tam)
        self.assertEqual(p[-1], ("tabla", tam + 4000, tam))

    def test_una_fifo_se_lee_una_sola_vez(self):
        # A FIFO gives its bytes once: they make the fingerprint and the table in
        # one pass, reported as the table's, with no size known beforehand.
        fifo = self.ruta("tubo.csv")
        os.mkfifo(fifo)
        contenido = b"a\n1\n2\n"

        def escribir_tarde():
            time.sleep(0.4)
            with open(fifo, "wb") as f:
                f.write(contenido)

        with Orden() as o:
            hilo = threading.Thread(target=escribir_tarde, daemon=True)
            hilo.start()
            eventos, r = self.abrir(o, fifo)
        hilo.join(10)
        self.assertIn("ok", r, r)
        t, h = r["ok"]["tabla"], r["ok"]["huella"]
        self.assertEqual((h["bytes"], h["sha256"]), (6, hashlib.sha256(contenido).hexdigest()))
        self.assertEqual((t["bytes"], t["filas"], [c["nombre"] for c in t["columnas"]]), (6, 2, ["a"]))
        self.assertEqual(progreso(eventos), [("tabla", 6, 0)])

    def test_reescrito_entre_dos_llamadas(self):
        p = self.escribir("d.csv", "a\n1\n")
        with Orden() as o:
            o.soltar([p])
            primera = o.ok("zr_abrir", {"ruta": p})
            self.escribir("d.csv", "a;b\n1;2\n3;4\n")
            segunda = o.ok("zr_abrir", {"ruta": p})
        self.assertEqual((primera["tabla"]["filas"], primera["tabla"]["bytes"]), (1, 4))
        self.assertEqual((segunda["tabla"]["filas"], segunda["tabla"]["bytes"], segunda["tabla"]["separador"]), (2, 12, ";"))


if __name__ == "__main__":
    import unittest

    unittest.main()
