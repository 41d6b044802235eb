// The stand-in page: shows the host's record, opens a data file from the dialog
// or a drop, follows both passes of the open, shows the profile and saves it.
'use strict';

const puente = window.__ARMADEL__;
const invocar = (orden, args) => puente.core.invoke(orden, args);

// The extensions the host streams; any other file is read whole.
const DELIMITADOS = ['csv', 'tsv', 'txt', 'psv', 'tab', 'dat'];
const PASOS = { huella: 1, tabla: 2 };
const COLUMNAS_PERFIL = ['nombre', 'tipo', 'n', 'faltantes', 'propFaltantes', 'unicos', 'media', 'sd', 'min', 'max'];

let ultimo = null; // { nombre, tabla, huella } of the last open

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

function formatear(valor) {
  if (valor === undefined || valor === null) return '';
  if (typeof valor === 'number' && !Number.isInteger(valor)) return valor.toPrecision(6);
  return valor;
}

function tablaDePerfil(perfil) {
  const tabla = el('table');
  const cabeza = el('tr');
  for (const c of COLUMNAS_PERFIL) cabeza.append(el('th', c));
  tabla.append(el('thead'));
  tabla.tHead.append(cabeza);
  const cuerpo = el('tbody');
  for (const p of perfil) {
    const fila = el('tr');
    for (const c of COLUMNAS_PERFIL) fila.append(el('td', formatear(p[c])));
    cuerpo.append(fila);
  }
  tabla.append(cuerpo);
  return tabla;
}

function mostrarTabla({ tabla, huella }) {
  const destino = document.getElementById('resultado');
  const resumen = el(
    'p',
    `${huella.nombre} · bytes ${tabla.bytes} · filas ${tabla.filas} · filasMuestra ${tabla.filasMuestra}` +
      ` · separador «${tabla.separador === '\t' ? '\\t' : tabla.separador}» · ms ${tabla.ms}`,
  );
  destino.replaceChildren(resumen, tablaDePerfil(tabla.perfil));
}

function mostrarEntero({ nombre, bytes }) {
  document.getElementById('resultado').replaceChildren(el('p', `${nombre} · bytes ${bytes}`));
}

async function abrirRuta(ruta) {
  aviso('');
  lineaDeProgreso('');
  const guardar = document.getElementById('guardar');
  guardar.disabled = true;
  ultimo = null;
  try {
    if (esDelimitado(nombreDe(ruta))) {
      const r = await invocar('zr_abrir', { ruta });
      ultimo = { nombre: r.huella.nombre, tabla: r.tabla, huella: r.huella };
      mostrarTabla(r);
      guardar.disabled = false;
    } else {
      mostrarEntero(await invocar('zr_leer_bytes', { ruta }));
    }
  } catch (e) {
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
  try {
    await invocar('zr_guardar_texto', { nombre: `${base}.perfil.json`, contenido });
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
