// What both pages of the boundary checks share. Each result is a console line
// read by the test: "E2E ok NAME" or "E2E fallo NAME: DETAIL".
'use strict';

// The test's loopback server: a foreign origin that the page must never reach
// except by fetch, which the policy's connect-src allows for it.
const AJENO = 'http://127.0.0.1:11434';
const resultados = [];

// An app page framed by anything reports it, before anything else runs.
if (window.top !== window) fetch(AJENO + '/enmarcada?' + encodeURIComponent(location.href));

async function prueba(nombre, f) {
  try {
    await f();
    resultados.push(true);
    console.log(`E2E ok ${nombre}`);
  } catch (e) {
    resultados.push(false);
    console.log(`E2E fallo ${nombre}: ${e}`);
  }
}

function igual(a, b, que) {
  const ja = JSON.stringify(a), jb = JSON.stringify(b);
  if (ja !== jb) throw new Error(`${que ?? ''} ${ja} !== ${jb}`);
}

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

async function hasta(cond, ms = 3000) {
  const fin = Date.now() + ms;
  while (Date.now() < fin) {
    if (cond()) return;
    await esperar(50);
  }
  throw new Error('tiempo agotado');
}

// The requests the loopback server has seen, besides these queries. A refused
// load that had started may still cancel the page's fetches for a moment.
async function vistoPorElServidor() {
  for (let intentos = 20; ; intentos--) {
    try {
      return await (await fetch(AJENO + '/registro')).json();
    } catch (e) {
      if (intentos === 0) throw e;
      await esperar(200);
    }
  }
}

async function terminar() {
  const bien = resultados.filter(Boolean).length;
  console.log(`E2E fin ${bien} passed, ${resultados.length - bien} failed`);
  document.getElementById('estado').textContent = 'hecho';
  await window.__ARMADEL__.process.exit(0);
}
