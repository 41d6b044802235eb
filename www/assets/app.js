// The stand-in page: shows the host's record, opens a data file from the dialog
// or a drop, follows both passes of the open, shows the profile and saves it.
'use strict';

const puente = window.__ARMADEL__;
const invocar = (orden, args) => puente.core.invoke(orden, args);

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

window.addEventListener('DOMContentLoaded', () => {
  if (!puente || typeof puente.core?.invoke !== 'function') {
    aviso('Esta página necesita el escritorio de Zurvo.');
    return;
  }
  mostrarInfo().catch((e) => aviso(String(e)));
});
