// Reports what the window's theme query and the page's color scheme say, at
// start, under each zr_tema value and across changes of the desktop's
// preference. Lines read by the test:
//   "E2E estado PASO QUERY/PAGE"  (each "dark" or "light")
//   "E2E espera PASO"              the test changes the desktop's preference now
'use strict';

const puente = window.__ARMADEL__;
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
const pagina = () => (window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');
const consulta = () => puente.core.invoke('plugin:window|theme');

async function hasta(cond, ms) {
  const fin = Date.now() + ms;
  while (Date.now() < fin) {
    if (await cond()) return;
    await esperar(50);
  }
}

// The page's scheme follows the window's settings a moment later.
async function informar(paso) {
  await hasta(async () => (await consulta()) === pagina(), 3000);
  console.log(`E2E estado ${paso} ${await consulta()}/${pagina()}`);
}

async function tras_cambio(paso, ms) {
  const antes = pagina();
  console.log(`E2E espera ${paso}`);
  await hasta(() => pagina() !== antes, ms);
  await informar(paso);
}

async function todo() {
  try {
    await informar('inicio');
    for (const tema of ['claro', 'oscuro', 'auto']) {
      await puente.core.invoke('zr_tema', { tema });
      await informar(tema);
    }
    // The desktop changes its preference: auto follows it.
    await tras_cambio('cambio', 5000);
    // A forced theme stays when the desktop changes again.
    await puente.core.invoke('zr_tema', { tema: pagina() === 'dark' ? 'oscuro' : 'claro' });
    await tras_cambio('forzado', 1500);
    await puente.core.invoke('zr_tema', { tema: 'auto' });
    await informar('vuelta');
  } catch (e) {
    console.log(`E2E error ${e}`);
  }
  console.log('E2E fin');
  await puente.process.exit(0);
}

todo();
