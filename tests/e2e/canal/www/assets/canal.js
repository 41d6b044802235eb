// End-to-end checks of large bodies through the real bridge, both ways.
// Each result is a console line read by the test: "E2E ok NAME" or "E2E fallo NAME: DETAIL".
'use strict';

const resultados = [];
const invoke = window.__ARMADEL__.core.invoke;

async function prueba(nombre, f) {
  try {
    await f();
    resultados.push(true);
    console.log(`E2E ok ${nombre}`);
  } catch (e) {
    resultados.push(false);
    console.log(`E2E fallo ${nombre}: ${String(e).slice(0, 300)}`);
  }
}

function igual(a, b, que) {
  if (a !== b) {
    const corto = (x) => (typeof x === 'string' && x.length > 80 ? `${x.slice(0, 80)}… (${x.length})` : x);
    throw new Error(`${que ?? ''} ${JSON.stringify(corto(a))} !== ${JSON.stringify(corto(b))}`);
  }
}

async function rechazo(promesa) {
  try {
    await promesa;
  } catch (e) {
    return e;
  }
  throw new Error('se esperaba un rechazo');
}

// Multi-byte characters, a character outside the BMP and characters JSON escapes.
const PATRON = 'añ€𝄞"\\\n\t\u0001x';

async function todas() {
  await prueba('la función nativa del canal no queda al alcance de la página', () => {
    igual(typeof window.__armadel_enviar, 'undefined');
  });

  await prueba('respuestas pequeñas y grandes llegan enteras', async () => {
    // Around 64 KiB of JSON, where a body leaves the message for a memory file (25 bytes a pattern).
    for (const veces of [0, 1, 2620, 2621, 2622, 1_000_000]) {
      const r = await invoke('zr_eco_grande', { patron: PATRON, veces });
      igual(r, PATRON.repeat(veces), `veces=${veces}`);
    }
  });

  await prueba('argumentos pequeños y grandes llegan enteros', async () => {
    for (const veces of [0, 1, 2620, 2621, 2622, 1_000_000]) {
      const texto = PATRON.repeat(veces);
      igual(await invoke('zr_eco_argumento', { texto }), texto, `veces=${veces}`);
    }
  });

  await prueba('llamadas grandes en vuelo a la vez reciben cada una su respuesta', async () => {
    const textos = ['a', 'b', 'c', 'd'].map((l, i) => l.repeat(300_000 + i));
    const r = await Promise.all(textos.map((texto) => invoke('zr_eco_argumento', { texto })));
    r.forEach((t, i) => igual(t, textos[i], `llamada ${i}`));
  });

  await prueba('los mensajes de fallo no cambian con un cuerpo grande', async () => {
    const relleno = 'x'.repeat(200_000);
    igual(await rechazo(invoke('zr_no_existe', { relleno })), 'Command zr_no_existe not found');
    igual(await rechazo(invoke('zr_eco_argumento', { relleno })),
          'invalid args `texto` for command `zr_eco_argumento`: command zr_eco_argumento missing required key texto');
    igual(await rechazo(invoke('zr_eco_argumento', { relleno, texto: 5 })),
          'invalid args `texto` for command `zr_eco_argumento`: invalid type: integer `5`, expected a string');
    igual(await rechazo(invoke('zr_tema', { tema: 'Claro', relleno })),
          '«Claro» no es un tema de Zurvo (auto, claro, oscuro).');
  });

  const bien = resultados.filter(Boolean).length;
  console.log(`E2E fin ${bien} passed, ${resultados.length - bien} failed`);
  document.getElementById('estado').textContent = 'hecho';
  await window.__ARMADEL__.process.exit(0);
}

todas();
