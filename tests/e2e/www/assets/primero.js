// Runs before anything else of the page: records what the page finds at its first script.
'use strict';
window.__primero = {
  puente: typeof window.__ARMADEL__,
  invoke: typeof window.__ARMADEL__?.core?.invoke,
  miembros: window.__ARMADEL__ ? Object.keys(window.__ARMADEL__).sort() : [],
  alertNativo: String(window.alert).includes('[native code]'),
  confirmNativo: String(window.confirm).includes('[native code]'),
};
