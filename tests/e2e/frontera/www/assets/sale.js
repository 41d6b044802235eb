// Runs inside a sandboxed frame that tries every way out: itself to a foreign
// page or to about:blank, the top to a foreign page or to about: pages, a new
// window, a form, a download. Before each
// try it tells the page its name; it answers the page's "sigues" with the token
// written in it, so the page knows this same document is still shown.
'use strict';

const AJENA = 'http://127.0.0.1:11434/ajena.html';
const ficha = document.getElementById('ficha').textContent;

window.addEventListener('message', (e) => {
  if (e.data === 'sigues') parent.postMessage({ sigo: ficha }, '*');
});

function enlace(atributos) {
  const a = Object.assign(document.createElement('a'), atributos);
  document.body.append(a);
  a.click();
  a.remove();
}

const INTENTOS = [
  ['el marco a una página ajena', () => { location.href = AJENA; }],
  ['el marco a about:blank', () => { location.href = 'about:blank'; }],
  ['la ventana a una página ajena', () => { top.location.href = AJENA; }],
  ['la ventana a about:srcdoc', () => { top.location.href = 'about:srcdoc'; }],
  ['la ventana a about:blank', () => { top.location.href = 'about:blank'; }],
  ['un enlace a la ventana', () => enlace({ href: AJENA, target: '_top' })],
  ['una ventana nueva', () => window.open(AJENA)],
  ['un enlace a una ventana nueva', () => enlace({ href: AJENA, target: '_blank' })],
  ['un formulario', () => {
    const f = Object.assign(document.createElement('form'), { action: AJENA, method: 'get' });
    document.body.append(f);
    f.submit();
  }],
  ['una descarga', () => enlace({ href: 'data:text/plain,x', download: 'descarga-marco.txt' })],
];

(async () => {
  for (const [nombre, f] of INTENTOS) {
    parent.postMessage({ intento: nombre }, '*');
    try {
      f();
    } catch (e) {
      // A refusal by the engine is as good as one by the window.
    }
    await new Promise((r) => setTimeout(r, 300));
  }
  parent.postMessage({ hecho: ficha }, '*');
})();
