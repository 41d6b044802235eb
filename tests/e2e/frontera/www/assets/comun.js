// What both pages of the boundary checks share besides the test harness.
'use strict';

// The test's loopback server: a foreign origin that the page must never reach
// except by fetch, which the policy's connect-src allows for it.
const AJENO = 'http://127.0.0.1:11434';

// An app page framed by anything reports it, before anything else runs.
if (window.top !== window) fetch(AJENO + '/enmarcada?' + encodeURIComponent(location.href));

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
