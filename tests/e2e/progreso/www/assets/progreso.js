// The page while a long open runs in the window: when each progress event
// arrives, and when a 10 ms timer ticks, from the call to the reply. Each open
// is printed as "E2E cifras {json}", and the timer's ticks with nothing going on
// as "E2E reposo {json}", for the test to set beside the same open in zr-orden.
'use strict';

const puente = window.__ARMADEL__;
const invoke = puente.core.invoke;
const ahora = () => performance.now();
const TIC = 10;
const VECES = 3;

// The longest wait between one instant and the next.
function mayorHueco(instantes) {
  let mayor = 0;
  for (let i = 1; i < instantes.length; i++) mayor = Math.max(mayor, instantes[i] - instantes[i - 1]);
  return mayor;
}

// Runs f while the timer ticks; gives f's value and the ticks.
async function conTemporizador(f) {
  const ticks = [];
  const id = setInterval(() => ticks.push(ahora()), TIC);
  try {
    return { valor: await f(), ticks };
  } finally {
    clearInterval(id);
  }
}

// The longest wait between the timer's ticks while nothing else runs.
async function reposo(ms) {
  const t0 = ahora();
  const { ticks } = await conTemporizador(() => esperar(ms));
  return mayorHueco([t0, ...ticks]);
}

async function abrir(ruta) {
  const eventos = [];
  const quitar = await puente.event.listen('zr://progreso', (e) => eventos.push({ t: ahora(), ...e.payload }));
  let t0 = 0;
  let t1 = 0;
  const { valor: r, ticks } = await conTemporizador(async () => {
    t0 = ahora();
    const r = await invoke('zr_abrir', { ruta });
    t1 = ahora();
    return r;
  });
  await quitar();
  const ultimo = eventos.length ? eventos[eventos.length - 1] : null;
  const tUltimo = ultimo ? ultimo.t : t0;
  return {
    ms: t1 - t0,
    // The longest the page went without news, from the call to the last event.
    esperaMax: mayorHueco([t0, ...eventos.map((e) => e.t)]),
    // The longest the page's timer was held, from the call to the last event, and
    // then until the reply, whose conversion may hold it once.
    retencionMax: mayorHueco([t0, ...ticks.filter((t) => t > t0 && t < tUltimo), tUltimo]),
    retencionFinal: mayorHueco([tUltimo, ...ticks.filter((t) => t > tUltimo && t < t1), t1]),
    eventos: eventos.length,
    fases: [...new Set(eventos.map((e) => e.fase))],
    ultimoCompleto: ultimo !== null && ultimo.fase === 'tabla' && ultimo.bytes === ultimo.total,
    filas: r.tabla.filas,
    bytes: r.huella.bytes,
  };
}

async function todas() {
  const ruta = await invoke('zr_archivo_de_banco', { cual: 'csv' });
  await prueba('la página tiene el archivo de la prueba', () => igual(typeof ruta, 'string'));
  console.log(`E2E reposo ${JSON.stringify({ retencionMax: await reposo(2000) })}`);
  for (let i = 0; i < VECES; i++) {
    await prueba(`la apertura ${i + 1} en la ventana termina`, async () => {
      const cifras = await abrir(ruta);
      console.log(`E2E cifras ${JSON.stringify(cifras)}`);
      igual(cifras.fases, ['huella', 'tabla'], 'phases');
      igual(cifras.ultimoCompleto, true, 'the last event is the end of pass 2');
    });
  }
  await terminar();
}

todas();
