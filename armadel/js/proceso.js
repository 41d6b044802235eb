// The process facility's bridge: exit with a code, or relaunch the program.
(() => {
  'use strict';
  const puente = window.__ARMADEL__;
  if (!puente) return;
  const invoke = puente.core.invoke;
  puente.process = {
    exit: (code = 0) => invoke('plugin:process|exit', { code }),
    relaunch: () => invoke('plugin:process|restart'),
  };
})();
