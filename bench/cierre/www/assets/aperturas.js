// Opens one file again and again, says after each reply, and pauses so the
// bench can read the resident sizes before the next open starts.
//   {ruta, veces, guardar, pausa}: guardar keeps every reply alive in the page.
'use strict';

const invoke = window.__ARMADEL__.core.invoke;
const aviso = (texto) => invoke('zr_prueba_aviso', { texto });
const pausa = (ms) => new Promise((listo) => setTimeout(listo, ms));

(async () => {
  const e = await invoke('zr_prueba_escenario');
  const guardadas = [];
  await aviso('listo');
  await pausa(e.pausa);
  try {
    for (let i = 1; i <= e.veces; ++i) {
      const r = await invoke('zr_abrir', { ruta: e.ruta });
      if (e.guardar) guardadas.push(r);
      await aviso(`abierto ${i} filas ${r?.tabla?.filas ?? '?'}`);
      await pausa(e.pausa);
    }
    await aviso('fin');
  } catch (err) {
    await aviso(`fallo ${err}`);
  }
})();
