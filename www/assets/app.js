// The stand-in page: shows the host's record, opens a data file from the dialog
// or a drop, follows both passes of the open, shows the profile and saves it.
'use strict';

const puente = window.__ARMADEL__;
const invocar = (orden, args) => puente.core.invoke(orden, args);

// The extensions the host streams; any other file is read whole.
const DELIMITADOS = ['csv', 'tsv', 'txt', 'psv', 'tab', 'dat'];
const PASOS = { huella: 1, tabla: 2 };
// Each profile column: its key, its heading, and how its value reads.
const COLUMNAS_PERFIL = [
  ['nombre', 'Columna'],
  ['tipo', 'Tipo'],
  ['n', 'Valores', 'entero'],
  ['faltantes', 'Faltantes', 'entero'],
  ['propFaltantes', 'Faltantes (%)', 'porcentaje'],
  ['unicos', 'Distintos', 'distintos'],
  ['media', 'Media', 'decimal'],
  ['sd', 'Desv. típica', 'decimal'],
  ['min', 'Mínimo', 'decimal'],
  ['max', 'Máximo', 'decimal'],
];
const MB = 1048576;

const ENTERO = new Intl.NumberFormat('es-ES', { maximumFractionDigits: 0, useGrouping: 'always' });
const DECIMAL = new Intl.NumberFormat('es-ES', { maximumSignificantDigits: 6, useGrouping: 'always' });
const UNA_CIFRA = new Intl.NumberFormat('es-ES', { maximumFractionDigits: 1, useGrouping: 'always' });
const PORCENTAJE = new Intl.NumberFormat('es-ES', { style: 'percent', maximumFractionDigits: 1 });

let ultimo = null; // { nombre, tabla, huella } of the last open
let turno = 0; // only the latest open may fill the result

function el(etiqueta, texto) {
  const e = document.createElement(etiqueta);
  if (texto !== undefined) e.textContent = String(texto);
  return e;
}

async function mostrarInfo() {
  const dl = document.getElementById('info');
  const info = await invocar('zr_info');
  for (const [clave, valor] of Object.entries(info)) {
    dl.append(el('dt', clave), el('dd', Array.isArray(valor) ? valor.join(', ') : valor));
  }
}

function aviso(texto) {
  document.getElementById('aviso').textContent = texto ?? '';
}

function lineaDeProgreso(texto) {
  document.getElementById('progreso').textContent = texto ?? '';
}

function nombreDe(ruta) {
  const partes = ruta.split('/').filter((p) => p !== '' && p !== '.');
  return partes.length ? partes[partes.length - 1] : '';
}

function esDelimitado(nombre) {
  const punto = nombre.lastIndexOf('.');
  return punto > 0 && DELIMITADOS.includes(nombre.slice(punto + 1).toLowerCase());
}

function alProgresar(evento) {
  const { fase, rotulo, bytes, total } = evento.payload;
  const paso = PASOS[fase];
  if (!paso) return;
  const porcentaje = total > 0 ? Math.min(100, Math.floor((bytes * 100) / total)) : 100;
  lineaDeProgreso(`Paso ${paso} de 2 · ${rotulo} · ${porcentaje} %`);
}

const megas = (bytes) => `${UNA_CIFRA.format(bytes / MB)} MB`;
const segundos = (ms) => `${UNA_CIFRA.format(ms / 1000)} s`;

function formatear(valor, forma, perfil) {
  if (valor === undefined || valor === null) return '';
  if (typeof valor !== 'number') return String(valor);
  switch (forma) {
    case 'entero':
      return ENTERO.format(valor);
    case 'porcentaje':
      return PORCENTAJE.format(valor);
    case 'distintos':
      // A count that is only a lower bound says so.
      return (perfil.unicosExactos === false ? '≥ ' : '') + ENTERO.format(valor);
    default:
      return DECIMAL.format(valor);
  }
}

function tablaDePerfil(perfil) {
  const tabla = el('table');
  const cabeza = el('tr');
  for (const [, titulo, forma] of COLUMNAS_PERFIL) {
    const th = el('th', titulo);
    if (forma) th.className = 'zr-num';
    cabeza.append(th);
  }
  tabla.append(el('thead'));
  tabla.tHead.append(cabeza);
  const cuerpo = el('tbody');
  for (const p of perfil) {
    const fila = el('tr');
    for (const [clave, , forma] of COLUMNAS_PERFIL) {
      const td = el('td', formatear(p[clave], forma, p));
      if (forma) td.className = 'zr-num';
      fila.append(td);
    }
    cuerpo.append(fila);
  }
  tabla.append(cuerpo);
  const caja = el('div');
  caja.className = 'zr-tabla';
  caja.append(tabla);
  return caja;
}

function mostrarTabla({ tabla, huella }) {
  const separador = tabla.separador === '\t' ? 'tabulador' : `«${tabla.separador}»`;
  const partes = [
    huella.nombre,
    megas(tabla.bytes),
    `${ENTERO.format(tabla.filas)} filas`,
    `separador ${separador}`,
    `leído en ${segundos(tabla.ms)}`,
  ];
  const notas = [];
  if (tabla.muestreada) {
    notas.push(`Las filas de muestra son las primeras ${ENTERO.format(tabla.filasMuestra)} de ` +
               `${ENTERO.format(tabla.filas)}; el perfil cuenta todas.`);
  }
  if (tabla.perfil.some((p) => p.unicosExactos === false)) {
    notas.push('«≥» marca un número de valores distintos que es sólo un mínimo: hay más de los que se cuentan.');
  }
  const destino = document.getElementById('resultado');
  destino.replaceChildren(el('p', partes.join(' · ')), ...notas.map((n) => nota(n)), tablaDePerfil(tabla.perfil));
}

function nota(texto) {
  const p = el('p', texto);
  p.className = 'zr-nota';
  return p;
}

function mostrarEntero({ nombre, bytes }) {
  document.getElementById('resultado').replaceChildren(el('p', `${nombre} · ${megas(bytes)}`));
}

function guardado(texto) {
  document.getElementById('guardado').textContent = texto ?? '';
}

async function abrirRuta(ruta) {
  const mio = ++turno;
  aviso('');
  guardado('');
  lineaDeProgreso(`Abriendo ${nombreDe(ruta)}…`);
  document.getElementById('resultado').replaceChildren();
  const guardar = document.getElementById('guardar');
  guardar.disabled = true;
  ultimo = null;
  try {
    if (esDelimitado(nombreDe(ruta))) {
      const r = await invocar('zr_abrir', { ruta });
      if (mio !== turno) return;
      ultimo = { nombre: r.huella.nombre, tabla: r.tabla, huella: r.huella };
      mostrarTabla(r);
      guardar.disabled = false;
    } else {
      const r = await invocar('zr_leer_bytes', { ruta });
      if (mio !== turno) return;
      mostrarEntero(r);
    }
    lineaDeProgreso('');
  } catch (e) {
    if (mio !== turno) return;
    lineaDeProgreso('');
    aviso(String(e));
  }
}

async function abrirDesdeDialogo() {
  try {
    const ruta = await invocar('zr_elegir_archivo');
    if (ruta !== null) await abrirRuta(ruta);
  } catch (e) {
    aviso(String(e));
  }
}

async function guardarPerfil() {
  if (!ultimo) return;
  const contenido = JSON.stringify({ origen: ultimo.huella, perfil: ultimo.tabla.perfil }, null, 2);
  const base = ultimo.nombre.replace(/\.[^.]*$/, '') || 'datos';
  guardado('');
  try {
    const destino = await invocar('zr_guardar_texto', { nombre: `${base}.perfil.json`, contenido });
    if (destino !== null) guardado(`Perfil guardado en ${destino}`);
  } catch (e) {
    aviso(String(e));
  }
}

window.addEventListener('DOMContentLoaded', () => {
  if (!puente || typeof puente.core?.invoke !== 'function') {
    aviso('Esta página necesita el escritorio de Zurvo.');
    return;
  }
  mostrarInfo().catch((e) => aviso(String(e)));
  puente.event.listen('zr://progreso', alProgresar).catch((e) => aviso(String(e)));
  puente.event
    .listen('armadel://drag-drop', (e) => {
      const [primera] = e.payload?.paths ?? [];
      if (primera) abrirRuta(primera);
    })
    .catch((e) => aviso(String(e)));
  document.getElementById('abrir').addEventListener('click', abrirDesdeDialogo);
  document.getElementById('guardar').addEventListener('click', guardarPerfil);
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'o') {
      e.preventDefault();
      abrirDesdeDialogo();
    }
  });
  // A file dropped outside the host's drop target must not replace the page.
  for (const tipo of ['dragover', 'drop']) document.addEventListener(tipo, (e) => e.preventDefault());
});
