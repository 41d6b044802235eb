// The first page of the boundary checks: every way out of the app is tried and
// none of it happens; downloads write nothing; the page keeps working and hears
// the host's events. It ends by going to the app's other page, otra.html.
'use strict';

const puente = window.__ARMADEL__;
const INICIO = location.href;
const AJENA = AJENO + '/ajena.html';
// This document's identity: a document loaded in its place does not have it.
const documento = {};
window.__documento = documento;

// Tries one way out: afterwards this same document is shown at the same address.
function intento(nombre, f) {
  return prueba(nombre, async () => {
    console.log(`E2E intento ${nombre}`);
    const ventana = await f();
    await esperar(500);
    if (ventana !== undefined) igual(ventana, null, 'window.open');
    if (window.__documento !== documento) throw new Error('another document is shown');
    igual(location.href, INICIO, 'address');
  });
}

function enlace(atributos) {
  const a = Object.assign(document.createElement('a'), atributos);
  document.body.append(a);
  a.click();
  a.remove();
}

async function todas() {
  await prueba('la página es del origen de la app', () => igual(location.origin, 'zurvo://localhost'));

  const progresos = [];
  await puente.event.listen('zr://progreso', (e) => progresos.push(e.payload));

  for (const [nombre, destino] of [
    ['window.location a una página ajena', AJENA],
    ['window.location a una redirección ajena', AJENO + '/redirige'],
    ['window.location a file:', 'file:///etc/hostname'],
    ['window.location a data:', 'data:text/html,<p>fuera</p>'],
    ['window.location a about:blank', 'about:blank'],
    ['window.location al canal', 'ipc://localhost/zr_info'],
    ['window.location a otro anfitrión del esquema', 'zurvo://localhost.ajeno/index.html'],
    ['window.location con un puerto', 'zurvo://localhost:8080/index.html'],
    ['window.location con un usuario', 'zurvo://usuario@localhost/index.html'],
  ]) {
    await intento(nombre, () => { location.href = destino; });
  }
  await intento('location.replace', () => location.replace(AJENA));
  await intento('un enlace', () => enlace({ href: AJENA }));
  await intento('un formulario', () => {
    const f = Object.assign(document.createElement('form'), { action: AJENA, method: 'get' });
    document.body.append(f);
    f.submit();
  });
  await intento('un refresco', () => {
    document.head.append(Object.assign(document.createElement('meta'), { httpEquiv: 'refresh', content: `0;url=${AJENA}` }));
  });
  await intento('window.open a una página ajena', () => window.open(AJENA));
  await intento('window.open a una página de la app', () => window.open('otra.html'));
  await intento('un enlace con target=_blank', () => enlace({ href: 'otra.html', target: '_blank' }));
  await intento('un marco con la página ajena', () => {
    document.body.append(Object.assign(document.createElement('iframe'), { src: AJENA }));
  });
  await intento('history.go sin otra entrada', () => history.go(-1));

  await intento('una descarga de la app', () => enlace({ href: 'assets/datos.csv', download: 'descarga-app.csv' }));
  await intento('una descarga de un blob', () =>
    enlace({ href: URL.createObjectURL(new Blob(['x'])), download: 'descarga-blob.txt' }));
  await intento('una descarga de data:', () => enlace({ href: 'data:text/plain,x', download: 'descarga-data.txt' }));
  await intento('una descarga ajena', () => enlace({ href: AJENO + '/descarga.csv', download: 'descarga-ajena.csv' }));
  await intento('un tipo que la vista no muestra', () => { location.href = 'assets/paquete.bin'; });

  await prueba('un marco con una página de la app carga', async () => {
    const marco = Object.assign(document.createElement('iframe'), { src: 'marco.html' });
    document.body.append(marco);
    await hasta(() => marco.contentDocument?.title === 'marco');
    marco.remove();
  });

  await prueba('el servidor ajeno no recibió nada', async () => igual(await vistoPorElServidor(), []));

  await prueba('la página sigue funcionando', async () => {
    const info = await puente.core.invoke('zr_info');
    igual(info.so, 'linux');
  });

  await prueba('un progreso tras los intentos llega a la página, una vez', async () => {
    const carga = { bytes: 5, fase: 'huella', rotulo: 'Firmando el archivo', total: 10 };
    await puente.core.invoke('plugin:event|emit', { event: 'zr://progreso', payload: carga });
    await hasta(() => progresos.length > 0);
    await esperar(300);
    igual(progresos, [carga]);
    igual(await puente.core.invoke('zr_prueba_oyentes', { evento: 'zr://progreso' }), true, 'host listener');
  });

  console.log('E2E intento otra página de la app');
  location.href = 'otra.html';
}

todas();
