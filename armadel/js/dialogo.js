// The dialog facility's bridge: native message and question boxes, open and save
// dialogs; the page's alert and confirm become the native boxes.
(() => {
  'use strict';
  const puente = window.__ARMADEL__;
  if (!puente) return;
  const invoke = puente.core.invoke;

  const opciones = (o) => (typeof o === 'string' ? { title: o } : o ?? {});

  puente.dialog = {
    message: (mensaje, o) => invoke('plugin:dialog|message', { ...opciones(o), message: String(mensaje) }),
    ask: (mensaje, o) =>
      invoke('plugin:dialog|message', {
        okLabel: 'Sí',
        cancelLabel: 'No',
        ...opciones(o),
        message: String(mensaje),
      }),
    confirm: (mensaje, o) =>
      invoke('plugin:dialog|message', {
        okLabel: 'Aceptar',
        cancelLabel: 'Cancelar',
        ...opciones(o),
        message: String(mensaje),
      }),
    open: (o) => invoke('plugin:dialog|open', o ?? {}),
    save: (o) => invoke('plugin:dialog|save', o ?? {}),
  };

  // alert shows the box and returns at once; confirm answers a promise of true or false.
  // Both carry the application's name as title.
  window.alert = (mensaje) => {
    invoke('plugin:dialog|message', { message: String(mensaje ?? '') }).catch(() => {});
  };
  window.confirm = (mensaje) =>
    invoke('plugin:dialog|confirm', { message: String(mensaje ?? '') });
})();
