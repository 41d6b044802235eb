// The page's first script: the wall-clock time at which it runs.
'use strict';
console.log(`BANCO primer_script ${(performance.timeOrigin + performance.now()).toFixed(1)} epoch_ms`);
