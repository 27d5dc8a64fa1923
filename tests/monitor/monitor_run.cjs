// Starts `talvane run --http 0` on the bell and hands back its address once
// it printed it; the run is bounded by --seconds, so it ends by itself.
'use strict';
const { spawn } = require('node:child_process');

function startRun(program, extra, seconds) {
  const child = spawn(program, ['run', '--http', '0', '--no-python', '--seconds', String(seconds), ...extra], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, output })));
  const address = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /monitor at (http:\/\/\S+)/.exec(output);
      if (found) resolve(new URL(found[1]));
    });
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('exit', () => reject(new Error('talvane ended before it printed the monitor address:\n' + output)));
  });
  return { child, address, exited, output: () => output };
}

// Ends the run as Ctrl-C would and waits for its summary.
async function stopRun(run) {
  run.child.kill('SIGINT');
  return run.exited;
}

module.exports = { startRun, stopRun };
