// The updater's bridge: check for a release, then download and install it.
(() => {
  'use strict';
  const puente = window.__ARMADEL__;
  if (!puente) return;
  const invoke = puente.core.invoke;
  puente.updater = {
    check: async (opciones) => {
      const r = await invoke('plugin:updater|check', opciones ?? {});
      if (!r) return null;
      return {
        ...r,
        downloadAndInstall: () => invoke('plugin:updater|download_and_install', { version: r.version }),
      };
    },
  };
})();
