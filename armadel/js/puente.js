// The framework's page bridge: the global object through which the page calls
// the host and hears its events. The host puts the per-run key in place of the
// marker below before it injects this script.
(() => {
  'use strict';
  if (window.__ARMADEL__) return;

  const CLAVE = '__ARMADEL_CLAVE_DE_EJECUCION__';
  const ESTADO_OK = 200;
  const manejadores = new Map(); // listener id -> { evento, manejador }

  // The native channel of the web-process extension, when it is loaded: it
  // carries large bodies without the scheme's small reads. Taken out of reach
  // of the page's own scripts.
  const enviar = window.__armadel_enviar;
  delete window.__armadel_enviar;
  const decodificador = new TextDecoder();

  // A successful reply usually arrives already parsed by the engine (analizado).
  function porExtension(orden, cuerpo) {
    return new Promise((resolver) => {
      enviar(orden, CLAVE, cuerpo, (estado, bytes, analizado) =>
        resolver(analizado ? { estado, valor: bytes }
          : { estado, texto: typeof bytes === 'string' ? bytes : decodificador.decode(bytes) }));
    });
  }

  async function porEsquema(orden, cuerpo) {
    const respuesta = await fetch('ipc://localhost/' + encodeURIComponent(orden), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Armadel-Clave': CLAVE },
      body: cuerpo,
    });
    return { estado: respuesta.status, texto: await respuesta.text() };
  }

  async function invoke(orden, args = {}) {
    const cuerpo = JSON.stringify(args ?? {}) ?? '';
    const r = await (typeof enviar === 'function' ? porExtension : porEsquema)(orden, cuerpo);
    if (r.estado === ESTADO_OK) return 'valor' in r ? r.valor : JSON.parse(r.texto);
    throw r.texto;
  }

  async function listen(evento, manejador) {
    const id = await invoke('plugin:event|listen', { event: evento });
    manejadores.set(id, { evento, manejador });
    return () => unlisten(evento, id);
  }

  async function unlisten(evento, id) {
    manejadores.delete(id);
    await invoke('plugin:event|unlisten', { event: evento, eventId: id });
  }

  async function once(evento, manejador) {
    const quitar = await listen(evento, (e) => {
      quitar();
      manejador(e);
    });
    return quitar;
  }

  // Called by the host for every event it sends to the page.
  function emitir(evento, carga) {
    for (const [id, o] of manejadores) {
      if (o.evento !== evento) continue;
      try {
        o.manejador({ event: evento, id, payload: carga });
      } catch (e) {
        console.error(e);
      }
    }
  }

  const consulta = (area, orden) => (args) => invoke(`plugin:${area}|${orden}`, args);

  const ventanaActual = {
    label: 'main',
    innerSize: consulta('window', 'inner_size'),
    outerSize: consulta('window', 'outer_size'),
    innerPosition: consulta('window', 'inner_position'),
    outerPosition: consulta('window', 'outer_position'),
    isMaximized: consulta('window', 'is_maximized'),
    isMinimized: consulta('window', 'is_minimized'),
    isFullscreen: consulta('window', 'is_fullscreen'),
    isFocused: consulta('window', 'is_focused'),
    isVisible: consulta('window', 'is_visible'),
    scaleFactor: consulta('window', 'scale_factor'),
    theme: consulta('window', 'theme'),
    title: consulta('window', 'title'),
    toggleMaximize: consulta('window', 'internal_toggle_maximize'),
  };

  const puente = {
    core: { invoke },
    event: { listen, unlisten, once, emit: (event, payload) => invoke('plugin:event|emit', { event, payload }) },
    app: {
      getName: consulta('app', 'name'),
      getVersion: consulta('app', 'version'),
      getIdentifier: consulta('app', 'identifier'),
      getBundleType: consulta('app', 'bundle_type'),
    },
    window: { getCurrentWindow: () => ventanaActual },
    webviewWindow: { getCurrentWebviewWindow: () => ventanaActual },
    webview: { getCurrentWebview: () => ({ label: 'main' }) },
    path: {
      join: (...paths) => invoke('plugin:path|join', { paths }),
      normalize: (path) => invoke('plugin:path|normalize', { path }),
      basename: (path) => invoke('plugin:path|basename', { path }),
      dirname: (path) => invoke('plugin:path|dirname', { path }),
      extname: (path) => invoke('plugin:path|extname', { path }),
    },
    dpi: {},
    image: {},
    menu: {},
    tray: {},
    mocks: {},
  };
  Object.defineProperty(puente, '__emitir', { value: emitir });
  Object.defineProperty(window, '__ARMADEL__', { value: puente, writable: false, configurable: false });
})();
