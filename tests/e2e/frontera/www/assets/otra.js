// The second page of the boundary checks: a page of the app loads, the
// listeners of the page before are gone, and this page's own hear the host.
'use strict';

const puente = window.__ARMADEL__;

async function todas() {
  await prueba('otra página de la app carga con el puente', () => {
    igual(location.pathname, '/otra.html');
    igual(typeof puente?.core?.invoke, 'function');
  });

  await prueba('los oyentes de la página anterior ya no están', async () => {
    igual(await puente.core.invoke('zr_prueba_oyentes', { evento: 'zr://progreso' }), false);
  });

  await prueba('un progreso llega a los oyentes de esta página', async () => {
    const vistos = [];
    await puente.event.listen('zr://progreso', (e) => vistos.push(e.payload));
    const carga = { bytes: 10, fase: 'tabla', rotulo: 'Leyendo y perfilando', total: 10 };
    await puente.core.invoke('plugin:event|emit', { event: 'zr://progreso', payload: carga });
    await hasta(() => vistos.length > 0);
    await esperar(300);
    igual(vistos, [carga]);
  });

  await prueba('el servidor ajeno sigue sin recibir nada', async () => igual(await vistoPorElServidor(), []));

  await terminar();
}

todas();
