// Starts the work the test asks for and says when it is under way; the test
// then asks the window to close.
'use strict';

const invoke = window.__ARMADEL__.core.invoke;
const aviso = (texto) => invoke('zr_prueba_aviso', { texto });
// The work is under way once the first of these events arrives.
const avisar_al_primero = (evento) => {
  let dicho = false;
  return window.__ARMADEL__.event.listen(evento, () => {
    if (!dicho) {
      dicho = true;
      aviso('en curso');
    }
  });
};

(async () => {
  const e = await invoke('zr_prueba_escenario');
  if (e.progreso) await avisar_al_primero('zr://progreso');
  if (e.sinPausa) invoke('zr_prueba_sin_pausa');
  for (const c of e.llamadas ?? []) invoke(c.orden, c.args).catch(() => {});
  // The content to write, too long to come through the environment.
  if (e.relleno) e.bucle.args.archivos[0].contenido = 'x'.repeat(e.relleno);
  if (e.bucle) {
    (async () => {
      for (let vuelta = 0; ; ++vuelta) {
        await invoke(e.bucle.orden, e.bucle.args);
        if (vuelta === 0) aviso('en curso');
      }
    })();
  }
  if (e.acceso) {
    const { puerto } = await invoke('zr_acceso_escuchar');
    await aviso(`puerto ${puerto}`);
    invoke('zr_acceso_esperar', { puerto }).catch(() => {});
  }
  if (e.guardar) {
    // Numbered lines, so that the reader of the destination can tell what it got.
    const lineas = Array.from({ length: e.guardar }, (_, i) => `${String(i).padStart(7, '0')}\n`);
    invoke('zr_guardar_texto', { nombre: 'x.txt', contenido: lineas.join('') }).catch(() => {});
  }
  if (e.pregunta) window.confirm('¿Seguro?');
  if (e.tras !== undefined) setTimeout(() => aviso('en curso'), e.tras);
})();
