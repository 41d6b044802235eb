// Channel figures measured in the real window: the round trip of a tiny call, a
// 100 MB reply and a 100 MB argument, each beside its floor (what the page alone
// spends converting the same data), and one file read whole against the same
// bytes in 16 MiB blocks, and the open of a delimited file (zr_abrir, call to
// parsed reply). Each figure is printed as "BANCO name value unit" and
// read by correr_banco.py.
'use strict';

const invoke = window.__ARMADEL__.core.invoke;
const ahora = () => performance.timeOrigin + performance.now();
const MB100 = 100_000_000;
const VECES = 3;
const BLOQUE = 16 * 1024 * 1024;

const informar = (nombre, valor, unidad) => console.log(`BANCO ${nombre} ${valor.toFixed(1)} ${unidad}`);
const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function informarSerie(nombre, xs) {
  informar(`${nombre}_mediana`, mediana(xs), 'ms');
  informar(`${nombre}_mejor`, Math.min(...xs), 'ms');
}

async function ida_y_vuelta() {
  for (let i = 0; i < 200; i++) await invoke('zr_info');  // warm-up
  // The page's clock is coarse (about 1 ms), so the figure is a total over many calls.
  const n = 2000;
  const t = ahora();
  for (let i = 0; i < n; i++) await invoke('zr_info');
  informar('ida_y_vuelta_zr_info_media', ((ahora() - t) * 1000) / n, 'us');
}

// The page's floor for a reply: decoding its UTF-8 and parsing it.
function sueloRespuesta(bytes) {
  const t = ahora();
  const v = JSON.parse(new TextDecoder().decode(bytes));
  const ms = ahora() - t;
  if (v === undefined) throw new Error('sin valor');
  return ms;
}

async function respuesta_grande() {
  // A JSON string of 100,000,000 bytes: 999,998 patterns of 100 bytes between its quotes.
  const patron = 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(3).slice(0, 100);
  const veces = Math.floor((MB100 - 2) / 100);
  const llamada = [], canal = [], suelo = [];
  for (let i = 0; i < VECES; i++) {
    const t = ahora();
    let r = await invoke('zr_eco_grande', { patron, veces });
    const fin = ahora();
    llamada.push(fin - t);
    canal.push(fin - (await invoke('zr_eco_listo')).listoMs);
    if (r.length !== veces * 100) throw new Error('respuesta incompleta');
    let bytes = new TextEncoder().encode(JSON.stringify(r));
    r = null;
    suelo.push(sueloRespuesta(bytes));
    bytes = null;
  }
  informarSerie('respuesta_100MB_llamada', llamada);
  informarSerie('respuesta_100MB_desde_el_comando', canal);
  informarSerie('respuesta_100MB_suelo_pagina', suelo);
}

async function argumento_grande() {
  const texto = 'x'.repeat(MB100 - 12);  // {"texto":"…"} is 100,000,000 bytes
  const llegadas = [], totales = [], suelo = [];
  for (let i = 0; i < VECES; i++) {
    const t = ahora();
    const r = await invoke('zr_medir_argumento', { texto });
    totales.push(ahora() - t);
    llegadas.push(r.recibidoMs - t);
    if (r.bytes !== texto.length) throw new Error('argumento incompleto');
    // The page's floor for an argument: serialising it and encoding its UTF-8.
    const s = ahora();
    const b = new TextEncoder().encode(JSON.stringify({ texto }));
    suelo.push(ahora() - s);
    if (b.length !== MB100) throw new Error('suelo mal medido');
  }
  informarSerie('argumento_100MB_llega_al_comando', llegadas);
  informarSerie('argumento_100MB_ida_y_vuelta', totales);
  informarSerie('argumento_100MB_suelo_pagina', suelo);
}

// One file whole (zr_leer_bytes) against the same bytes in 16 MiB blocks (zr_bloque),
// when the run names a file (ZURVO_BANCO_ARCHIVO).
async function archivo_entero_y_en_bloques() {
  const ruta = await invoke('zr_archivo_de_banco');
  if (ruta === null) return;
  const entero = [], bloques = [];
  let bytes = 0;
  for (let i = 0; i < VECES; i++) {
    let t = ahora();
    const r = await invoke('zr_leer_bytes', { ruta });
    entero.push(ahora() - t);
    bytes = r.bytes;
    t = ahora();
    let leidos = 0;
    for (let desde = 0; desde < bytes; desde += BLOQUE) {
      leidos += (await invoke('zr_bloque', { ruta, desde, tam: BLOQUE })).leidos;
    }
    bloques.push(ahora() - t);
    if (leidos !== bytes) throw new Error('bloques incompletos');
  }
  informar('archivo_bytes', bytes, 'B');
  informarSerie('archivo_entero_zr_leer_bytes', entero);
  informarSerie('archivo_en_bloques_zr_bloque', bloques);
}

// zr_abrir of the delimited file the run names (ZURVO_BANCO_CSV), from the call to
// its parsed reply, to set beside the same open through zr-orden.
async function apertura_csv() {
  const ruta = await invoke('zr_archivo_de_banco', { cual: 'csv' });
  if (ruta === null) return;
  const tiempos = [];
  let bytes = 0;
  for (let i = 0; i < VECES; i++) {
    const t = ahora();
    const r = await invoke('zr_abrir', { ruta });
    tiempos.push(ahora() - t);
    bytes = r.huella.bytes;
  }
  informar('csv_bytes', bytes, 'B');
  informarSerie('apertura_csv_zr_abrir', tiempos);
}

async function todo() {
  try {
    await ida_y_vuelta();
    await respuesta_grande();
    await argumento_grande();
    await archivo_entero_y_en_bloques();
    await apertura_csv();
    console.log('BANCO fin');
  } catch (e) {
    console.log(`BANCO error ${e}`);
  }
  await window.__ARMADEL__.process.exit(0);
}

todo();
