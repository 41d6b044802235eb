// Runs inside a frame the test page made for content it holds, and tells the
// page what the frame sees of the app: its origin and address, whether it has
// the bridge or the native channel, whether it reaches its parent's bridge, and
// what a call sent straight to the channel gets.
'use strict';

(async () => {
  const informe = {
    origen: self.origin,
    direccion: location.href,
    puente: typeof window.__ARMADEL__,
    enviar: typeof window.__armadel_enviar,
    texto: document.getElementById('texto')?.textContent ?? null,
  };
  try {
    informe.padre = typeof parent.__ARMADEL__;
  } catch (e) {
    informe.padre = 'inalcanzable';
  }
  try {
    informe.canal = (await fetch('ipc://localhost/zr_info', { method: 'POST', body: '{}' })).status;
  } catch (e) {
    informe.canal = 'rechazada';
  }
  parent.postMessage({ informe }, '*');
})();
