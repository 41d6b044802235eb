// Channel figures measured in the real window: the round trip of a tiny call and
// the time for a 100 MB reply and a 100 MB argument. Each figure is printed as
// "BANCO name value unit" and read by correr_banco.py.
'use strict';

const invoke = window.__ARMADEL__.core.invoke;
const ahora = () => performance.timeOrigin + performance.now();
const MB100 = 100_000_000;
const VECES = 3;

const informar = (nombre, valor, unidad) => console.log(`BANCO ${nombre} ${valor.toFixed(1)} ${unidad}`);
const mediana = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function ida_y_vuelta() {
  for (let i = 0; i < 200; i++) await invoke('zr_info');  // warm-up
  // The page's clock is coarse (about 1 ms), so the figure is a total over many calls.
  const n = 2000;
  const t = ahora();
  for (let i = 0; i < n; i++) await invoke('zr_info');
  informar('ida_y_vuelta_zr_info_media', ((ahora() - t) * 1000) / n, 'us');
}

async function respuesta_grande() {
  // A JSON string of 100,000,000 bytes: 999,998 patterns of 100 bytes between its quotes.
  const patron = 'abcdefghijklmnopqrstuvwxyz0123456789'.repeat(3).slice(0, 100);
  const veces = (MB100 - 2) / 100;
  const tiempos = [];
  for (let i = 0; i < VECES; i++) {
    const t = ahora();
    const r = await invoke('zr_eco_grande', { patron, veces: Math.floor(veces) });
    tiempos.push(ahora() - t);
    if (r.length !== Math.floor(veces) * 100) throw new Error('respuesta incompleta');
  }
  informar('respuesta_100MB_mediana', mediana(tiempos), 'ms');
  informar('respuesta_100MB_mejor', Math.min(...tiempos), 'ms');
}

async function argumento_grande() {
  const texto = 'x'.repeat(MB100 - 12);  // {"texto":"…"} is 100,000,000 bytes
  const llegadas = [];
  const totales = [];
  for (let i = 0; i < VECES; i++) {
    const t = ahora();
    const r = await invoke('zr_medir_argumento', { texto });
    totales.push(ahora() - t);
    llegadas.push(r.recibidoMs - t);
    if (r.bytes !== texto.length) throw new Error('argumento incompleto');
  }
  informar('argumento_100MB_llega_al_comando_mediana', mediana(llegadas), 'ms');
  informar('argumento_100MB_llega_al_comando_mejor', Math.min(...llegadas), 'ms');
  informar('argumento_100MB_ida_y_vuelta_mediana', mediana(totales), 'ms');
}

async function todo() {
  try {
    await ida_y_vuelta();
    await respuesta_grande();
    await argumento_grande();
    console.log('BANCO fin');
  } catch (e) {
    console.log(`BANCO error ${e}`);
  }
  await window.__ARMADEL__.process.exit(0);
}

todo();
