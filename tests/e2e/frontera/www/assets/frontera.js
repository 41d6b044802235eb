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

// The first message of the frame's document that has the key, once it comes.
function mensajeDe(marco, clave) {
  return new Promise((resolver) => {
    const oir = (e) => {
      if (e.source !== marco.contentWindow || !e.data || !(clave in e.data)) return;
      window.removeEventListener('message', oir);
      resolver(e.data[clave]);
    };
    window.addEventListener('message', oir);
  });
}

// Generous: a loaded machine can take seconds to make a frame and run its script.
function aTiempo(promesa, que, ms = 15000) {
  return Promise.race([promesa, esperar(ms).then(() => { throw new Error(`tiempo agotado: ${que}`); })]);
}

const CONTENIDO = '<p id="texto">contenido propio</p><script src="assets/contenido.js"></script>';

// Frames the page makes for content it holds load and run; a sandboxed one has an
// opaque origin and no way to the bridge; none can take the window out of the app.
async function marcosDeContenido() {
  // In the order contenido.js reports them.
  const informe = (origen, direccion, padre, canal) =>
    ({ origen, direccion, puente: 'undefined', enviar: 'undefined', texto: 'contenido propio', padre, canal });
  for (const [nombre, atributos, esperado] of [
    ['un marco srcdoc aislado carga con origen opaco y sin puente', { sandbox: 'allow-scripts', srcdoc: CONTENIDO },
      informe('null', 'about:srcdoc', 'inalcanzable', 'rechazada')],
    ['un marco srcdoc carga con el origen de la app', { srcdoc: CONTENIDO },
      informe('zurvo://localhost', 'about:srcdoc', 'object', 403)],
  ]) {
    await prueba(nombre, async () => {
      const marco = Object.assign(document.createElement('iframe'), atributos);
      const llegado = mensajeDe(marco, 'informe');
      document.body.append(marco);
      igual(await aTiempo(llegado, 'informe'), esperado);
      marco.remove();
    });
  }

  await prueba('un marco about:blank que escribe la página carga y corre', async () => {
    // With no address, and with about:blank named: the page writes the same empty document.
    for (const atributos of [{}, { src: 'about:blank' }]) {
      const marco = Object.assign(document.createElement('iframe'), atributos);
      document.body.append(marco);
      await esperar(300);
      const doc = marco.contentDocument;
      igual(doc.location.href, 'about:blank', JSON.stringify(atributos));
      const llegado = mensajeDe(marco, 'informe');
      doc.body.append(Object.assign(doc.createElement('p'), { id: 'texto', textContent: 'contenido propio' }));
      doc.body.append(Object.assign(doc.createElement('script'), { src: 'assets/contenido.js' }));
      igual(await aTiempo(llegado, 'informe'), informe('zurvo://localhost', 'about:blank', 'object', 403),
            JSON.stringify(atributos));
      marco.remove();
    }
  });

  for (const sandbox of ['allow-scripts', 'allow-scripts allow-top-navigation allow-popups allow-downloads allow-forms']) {
    await prueba(`un marco aislado que intenta salir se queda donde está (${sandbox})`, async () => {
      const ficha = `ficha-${Math.random()}`;
      const marco = Object.assign(document.createElement('iframe'), {
        sandbox,
        srcdoc: `<p id="ficha">${ficha}</p><script src="assets/sale.js"></script>`,
      });
      const hecho = mensajeDe(marco, 'hecho');
      const oirIntentos = (e) => {
        if (e.source === marco.contentWindow && e.data?.intento) console.log(`E2E intento en el marco ${e.data.intento}`);
      };
      window.addEventListener('message', oirIntentos);
      document.body.append(marco);
      try {
        igual(await aTiempo(hecho, 'los intentos del marco'), ficha);
        await esperar(500);
        if (window.__documento !== documento) throw new Error('another document is shown');
        igual(location.href, INICIO, 'address');
        const sigo = mensajeDe(marco, 'sigo');
        marco.contentWindow.postMessage('sigues', '*');
        igual(await aTiempo(sigo, 'el marco'), ficha, 'the frame');
      } finally {
        window.removeEventListener('message', oirIntentos);
        marco.remove();
      }
    });
  }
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
    ['window.location a about:srcdoc', 'about:srcdoc'],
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

  await marcosDeContenido();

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
