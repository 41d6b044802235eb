// End-to-end checks of the real bridge, the served files and their policy.
'use strict';

const puente = window.__ARMADEL__;

async function todas() {
  await prueba('el puente existe antes del primer script', () => {
    const p = window.__primero;
    igual(p.puente, 'object');
    igual(p.invoke, 'function');
    for (const m of ['app', 'core', 'dialog', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'process',
                     'tray', 'updater', 'webview', 'webviewWindow', 'window']) {
      if (!p.miembros.includes(m)) throw new Error('falta ' + m);
    }
    igual(p.alertNativo, false, 'alert');
    igual(p.confirmNativo, false, 'confirm');
  });

  await prueba('zr_info por el canal', async () => {
    const info = await puente.core.invoke('zr_info');
    igual(Object.keys(info), ['armadel', 'arquitectura', 'escritorio', 'formatos', 'formatosEnteros', 'llavero',
                              'nucleo', 'so']);
    igual(info.so, 'linux');
  });

  await prueba('nombres fuera de la tabla', async () => {
    igual(await rechazo(puente.core.invoke('zr_Info')), 'Command zr_Info not found');
    igual(await rechazo(puente.core.invoke('zr_info ')), 'Command zr_info  not found');
  });

  await prueba('argumentos inválidos', async () => {
    igual(await rechazo(puente.core.invoke('zr_tema', {})),
          'invalid args `tema` for command `zr_tema`: command zr_tema missing required key tema');
    igual(await rechazo(puente.core.invoke('zr_tema', { tema: 'Claro' })),
          '«Claro» no es un tema de Zurvo (auto, claro, oscuro).');
  });

  await prueba('una llamada sin la clave no llega', async () => {
    const r = await fetch('ipc://localhost/zr_info', { method: 'POST', body: '{}' });
    if (r.status === 200) throw new Error('la llamada sin clave fue atendida');
  });

  await prueba('la página lleva la política con los hashes', async () => {
    const r = await fetch('/index.html');
    const csp = r.headers.get('Content-Security-Policy') ?? '';
    if (!csp.includes("frame-ancestors 'none'")) throw new Error(csp);
    const scriptSrc = csp.split(';').map((d) => d.trim()).find((d) => d.startsWith('script-src '));
    const hashes = scriptSrc.split(' ').filter((s) => s.startsWith("'sha256-"));
    igual(hashes.length, 4, 'un hash por script');
    igual(r.headers.get('Access-Control-Allow-Origin'), 'zurvo://localhost');
  });

  await prueba('sólo el HTML lleva la política', async () => {
    const r = await fetch('/assets/pruebas.js');
    igual(r.headers.get('Content-Security-Policy'), null);
    igual(r.headers.get('Content-Type')?.split(';')[0], 'text/javascript');
  });

  await prueba('los respaldos sirven la página', async () => {
    for (const ruta of ['/data/guides/no-existe.json', '/', '/assets/pruebas.js/']) {
      const r = await fetch(ruta);
      igual(r.status, 200, ruta);
    }
    const t = await (await fetch('/data/guides/no-existe.json')).text();
    if (!t.includes('<title>Zurvo: pruebas del puente</title>')) throw new Error(t.slice(0, 80));
  });

  await prueba('un script en línea queda bloqueado', async () => {
    const s = document.createElement('script');
    s.textContent = 'window.__enLinea = true;';
    document.head.append(s);
    await esperar(100);
    igual(window.__enLinea, undefined);
  });

  await prueba('eventos del anfitrión llegan a los oyentes', async () => {
    const vistos = [];
    const quitar = await puente.event.listen('prueba:eco', (e) => vistos.push(e.payload));
    await puente.core.invoke('plugin:event|emit', { event: 'prueba:eco', payload: { n: 1 } });
    await hasta(() => vistos.length === 1);
    igual(vistos[0], { n: 1 });
    await quitar();
    await puente.core.invoke('plugin:event|emit', { event: 'prueba:eco', payload: { n: 2 } });
    await esperar(200);
    igual(vistos.length, 1, 'tras unlisten');
  });

  await prueba('la puerta rechaza lo que no está concedido', async () => {
    igual(await rechazo(puente.core.invoke('plugin:window|set_title', { value: 'x' })),
          'Command plugin:window|set_title not allowed by ACL');
  });

  await prueba('zr_tema cambia el esquema de color de la página', async () => {
    const oscuro = () => window.matchMedia('(prefers-color-scheme: dark)').matches;
    const inicial = oscuro();
    await puente.core.invoke('zr_tema', { tema: 'oscuro' });
    await hasta(() => oscuro());
    await puente.core.invoke('zr_tema', { tema: 'claro' });
    await hasta(() => !oscuro());
    await puente.core.invoke('zr_tema', { tema: 'auto' });
    await hasta(() => oscuro() === inicial);
  });

  await prueba('la ventana abre a 1360 × 900', () => {
    igual([window.innerWidth, window.innerHeight], [1360, 900]);
  });

  await terminar();
}

todas();
