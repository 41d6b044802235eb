// End-to-end checks of large bodies through the real bridge, both ways.
'use strict';

const invoke = window.__ARMADEL__.core.invoke;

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

  await prueba('una respuesta grande tras otra mayor no arrastra restos de la anterior', async () => {
    for (const veces of [1_000_000, 3000, 400_000, 2700, 1_000_001]) {
      const r = await invoke('zr_eco_grande', { patron: PATRON, veces });
      igual(r, PATRON.repeat(veces), `veces=${veces}`);
      const hex = '61ff62';
      const fallo = await rechazo(invoke('zr_fallo_crudo', { hex, veces: 30_000 }));
      igual(fallo, 'a\ufffdb'.repeat(30_000), `fallo tras ${veces}`);
    }
  });

  await prueba('argumentos pequeños y grandes llegan enteros', async () => {
    for (const veces of [0, 1, 2620, 2621, 2622, 1_000_000]) {
      const texto = PATRON.repeat(veces);
      igual(await invoke('zr_eco_argumento', { texto }), texto, `veces=${veces}`);
    }
  });

  await prueba('argumentos sin escapes llegan enteros, con caracteres de varios bytes', async () => {
    // 10 bytes of UTF-8 a pattern: around 64 KiB of JSON and well above it.
    for (const veces of [6552, 6553, 6554, 1_000_000]) {
      const texto = 'añ€𝄞'.repeat(veces);
      igual(await invoke('zr_eco_argumento', { texto }), texto, `veces=${veces}`);
    }
    const texto = 'x'.repeat(300_000);
    const relleno = 'añ"\\'.repeat(50_000);
    igual(await invoke('zr_eco_argumento', { relleno, texto }), texto, 'tras un miembro con escapes');
  });

  await prueba('un argumento grande con un sustituto solitario se rechaza con el mismo mensaje', async () => {
    const motivo = 'invalid args `texto` for command `zr_eco_argumento`: ' +
      'invalid value: string with a lone surrogate `\\ud800`, expected a string';
    for (const n of [10, 300_000]) {
      igual(await rechazo(invoke('zr_eco_argumento', { texto: 'x'.repeat(n) + '\ud800' })), motivo, `n=${n}`);
    }
  });

  await prueba('un argumento grande llega entero a una facilidad del marco', async () => {
    const carga = { texto: PATRON.repeat(40_000), lista: ['ñ'.repeat(100_000), -0, 1.5e300] };
    let recibir;
    const llegada = new Promise((resolver) => { recibir = resolver; });
    await window.__ARMADEL__.event.listen('eco-grande', (e) => recibir(e.payload));
    await window.__ARMADEL__.event.emit('eco-grande', carga);
    igual(JSON.stringify(await llegada), JSON.stringify(carga));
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

  await prueba('cada cuerpo de respuesta da lo que dan el descodificador y JSON.parse de la página', async () => {
    const hex = (t) => [...new TextEncoder().encode(t)].map((b) => b.toString(16).padStart(2, '0')).join('');
    // [bytes of the body as hex, times]: ill-formed UTF-8, escapes, numbers the parse must keep exactly.
    const casos = [
      ['22' + '61ff' + '22', 1],
      ['22' + 'e282' + '61' + 'eda080' + 'f4908080' + 'c0af' + '22', 1],
      ['5b' + '22f09d849e' + 'ff22' + '5d', 1],
      [hex('-0'), 1],
      [hex('1e400'), 1],
      [hex('18446744073709551616'), 1],
      [hex('{"__proto__":{"x":1},"b":[1.5e-7,"\\ud800","\\u00f1\\n"],"b":2}'), 1],
      [hex(' \t\n[1]\n '), 1],
      ['efbbbf' + hex('"bom"'), 1],
      [hex('"sin cerrar'), 1],
      ['22' + (hex('ñ€𝄞') + 'fe' + hex('\\"x\\u20ac') + '80').repeat(40_000) + '22', 1],
      [hex('[') + hex('{"a":-0,"b":"ñ\\u0000"},').repeat(4000) + hex('0]'), 1],
      [hex('{"a":"') + (hex('añ') + 'ff' + 'e282').repeat(30_000) + hex('"}'), 1],
      [hex('"abc"'), 30_000],
    ];
    for (const [h, veces] of casos) {
      const bytes = new Uint8Array(h.repeat(veces).match(/../g).map((b) => parseInt(b, 16)));
      const texto = new TextDecoder().decode(bytes);
      let esperado, error;
      try {
        esperado = JSON.parse(texto);
      } catch (e) {
        error = e;
      }
      const que = `${h.slice(0, 40)}… ×${veces}`;
      if (error) {
        const e = await rechazo(invoke('zr_eco_crudo', { hex: h, veces }));
        igual(e instanceof SyntaxError, true, que);
      } else {
        const r = await invoke('zr_eco_crudo', { hex: h, veces });
        igual(JSON.stringify(r), JSON.stringify(esperado), que);
        igual(Object.is(r, -0), Object.is(esperado, -0), `${que} -0`);
        if (Array.isArray(r) && r.length > 1) igual(Object.is(r[0].a, -0), true, `${que} -0 dentro`);
        if (r && r.__proto__ !== undefined && !Array.isArray(r) && typeof r === 'object') {
          igual(Object.getPrototypeOf(r) === Object.prototype, true, `${que} prototipo`);
          igual(JSON.stringify(Object.keys(r)), JSON.stringify(Object.keys(esperado)), `${que} claves`);
        }
      }
      igual(await rechazo(invoke('zr_fallo_crudo', { hex: h, veces })), texto, `${que} como fallo`);
    }
  });

  await prueba('una respuesta con piezas adelantadas da lo que da JSON.parse de su texto', async () => {
    const lista = (n, f) => JSON.stringify(Array.from({ length: n }, (_, i) => f(i)));
    const A = lista(20_000, (i) => `ñ${i}€"\\`);
    const B = lista(30_000, (i) => i % 3 === 0 ? null : [i, -0, 1.5e-7]);
    const C = JSON.stringify('x'.repeat(70_000) + '𝄞');
    // Objects whose strings hold commas, brackets and escapes, written with whitespace between elements.
    const D = JSON.stringify(Array.from({ length: 8000 }, (_, i) => ({ t: `a,b]${i}[{`, l: [i, '"\\,'] })), null, 1);
    const u8 = (t) => new TextEncoder().encode(t).length;
    // [what, body parts, pieces: [text, index of the part it fills, mode]]. A
    // piece fills its part's bytes; mode "falta" names a piece never sent,
    // "corrido" claims one byte further on, "la-de-antes" names the piece before
    // again instead of sending its own.
    const casos = [
      ['dos piezas en su sitio', ['{"a":', A, ',"b":[1,', B, '],"c":"ñ"}'], [[A, 1], [B, 3]]],
      ['una pieza que es el cuerpo entero', [A], [[A, 0]]],
      ['una pieza con otros bytes', ['{"a":', A, '}'], [[A.replace('ñ0', 'ñ1'), 1]]],
      ['una pieza que no llegó', ['{"a":', A, ',"b":', B, '}'], [[A, 1], [B, 3, 'falta']]],
      ['una pieza que ocupa una clave', ['{', C, ':1}'], [[C, 1]]],
      ['una pieza bajo __proto__', ['{"__proto__":', A, ',"z":2}'], [[A, 1]]],
      ['una pieza bajo una clave repetida', ['{"a":', A, ',"a":1}'], [[A, 1]]],
      ['piezas fuera de orden', ['[', A, ',', B, ']'], [[B, 3], [A, 1]]],
      ['una pieza corrida un byte', ['[', A, ' ]'], [[A, 1, 'corrido']]],
      ['una pieza dentro de una cadena', ['["', C.slice(1, -1), '"]'], [[C.slice(1, -1), 1]]],
      ['una pieza nombrada en dos sitios', ['[', B, ',', B, ']'], [[B, 1], [B, 3, 'la-de-antes']]],
      ['una lista con espacios y con comas y corchetes en sus cadenas', ['{"d":', D, ',"a":', A, '}'], [[D, 1], [A, 3]]],
    ];
    for (const [que, partes, piezas] of casos) {
      const cuerpo = partes.join('');
      const inicio = (k) => u8(partes.slice(0, k).join(''));
      const tramos = piezas.map(([texto, k, modo]) => {
        const desde = inicio(k) + (modo === 'corrido' ? 1 : 0);
        return `${desde}:${desde + u8(texto)}${modo ? `:${modo}` : ''}`;
      });
      const textos = piezas.map(([texto]) => texto);
      const r = await invoke('zr_eco_adelantado', { cuerpo, piezas: textos, tramos });
      const esperado = JSON.parse(cuerpo);
      igual(JSON.stringify(r), JSON.stringify(esperado), que);
      igual(JSON.stringify(Object.keys(r)), JSON.stringify(Object.keys(esperado)), `${que}: claves`);
      igual(Object.getPrototypeOf(r) === Object.getPrototypeOf(esperado), true, `${que}: prototipo`);
      if (Array.isArray(r) && r.length === 2) igual(r[0] !== r[1], true, `${que}: dos valores`);
      const fallo = await rechazo(invoke('zr_eco_adelantado', { cuerpo, piezas: textos, tramos, fallar: true }));
      igual(fallo, cuerpo, `${que}: como fallo`);
    }
    // A list that is not valid JSON, with the fault past the first parts the page parses: the
    // reply is refused as the page's own parse would refuse it. Blanks and values longer than a
    // part make parts of no element of their own.
    const enMedio = A.indexOf(',', A.length / 2);
    const blanco = ' '.repeat(70_000);
    const largo = JSON.stringify('y'.repeat(70_000));
    for (const [que, pieza] of [
      ['una lista a la que le falta un elemento', `${A.slice(0, enMedio)},${A.slice(enMedio)}`],
      ['una lista con elementos en blanco', `${A.slice(0, enMedio)},${blanco},${blanco}${A.slice(enMedio)}`],
      ['una lista con una coma antes del final', `${A.slice(0, -1)},${largo},]`],
    ]) {
      const cuerpo = `{"a":${pieza}}`;
      const e = await rechazo(invoke('zr_eco_adelantado', { cuerpo, piezas: [pieza], tramos: [`5:${5 + u8(pieza)}`] }));
      igual(e instanceof SyntaxError, true, que);
    }
    // The pieces' values are the reply's own: changing one does not change the next reply.
    const r1 = await invoke('zr_eco_adelantado', { cuerpo: `[${A}]`, piezas: [A], tramos: [`1:${1 + u8(A)}`] });
    r1[0][0] = 'cambiado';
    const r2 = await invoke('zr_eco_adelantado', { cuerpo: `[${A}]`, piezas: [A], tramos: [`1:${1 + u8(A)}`] });
    igual(r2[0][0], 'ñ0€"\\', 'una respuesta no comparte valores con la anterior');
  });

  await prueba('la apertura de un archivo mayor que su muestra da lo mismo con piezas adelantadas que sin ellas', async () => {
    const ruta = await invoke('zr_csv_de_prueba', { filas: 60_000 });
    // [muestraMax]: a sample whose lists go ahead (over 64 KiB), one too small to, and the whole file.
    for (const muestraMax of [20_000, 500, 60_000, 59_999]) {
      const con = await invoke('zr_abrir', { ruta, muestraMax });
      const sin = await invoke('zr_abrir_sin_piezas', { ruta, muestraMax });
      igual(con.tabla.filasMuestra, Math.min(60_000, muestraMax), `muestraMax=${muestraMax}: filas de la muestra`);
      con.tabla.ms = sin.tabla.ms = 0;
      igual(JSON.stringify(con), JSON.stringify(sin), `muestraMax=${muestraMax}`);
    }
    await invoke('zr_csv_de_prueba', { filas: 0 });
  });

  await terminar();
}

todas();
