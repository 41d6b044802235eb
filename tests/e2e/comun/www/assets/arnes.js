// What every test page shares. Each result is a console line read by the test:
// "E2E ok NAME" or "E2E fallo NAME: DETAIL", and at the end "E2E fin N passed, M failed".
'use strict';

const resultados = [];

async function prueba(nombre, f) {
  try {
    await f();
    resultados.push(true);
    console.log(`E2E ok ${nombre}`);
  } catch (e) {
    resultados.push(false);
    const donde = e && e.stack ? ` ${e.stack.split('\n')[0]}` : '';
    console.log(`E2E fallo ${nombre}: ${String(e).slice(0, 300)}${donde}`);
  }
}

// Equal as JSON; long texts are cut in the message.
function igual(a, b, que) {
  if (a === b) return;
  const ja = JSON.stringify(a), jb = JSON.stringify(b);
  if (ja === jb) return;
  const corto = (x) => (x !== undefined && x.length > 80 ? `${x.slice(0, 80)}… (${x.length})` : x);
  throw new Error(`${que ?? ''} ${corto(ja)} !== ${corto(jb)}`);
}

async function rechazo(promesa) {
  try {
    await promesa;
  } catch (e) {
    return e;
  }
  throw new Error('se esperaba un rechazo');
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

async function terminar() {
  const bien = resultados.filter(Boolean).length;
  console.log(`E2E fin ${bien} passed, ${resultados.length - bien} failed`);
  document.getElementById('estado').textContent = 'hecho';
  await window.__ARMADEL__.process.exit(0);
}
