// What the monitor's benchmarks share: the WebSocket client of the page's
// packages, the command line's options and the host's memory.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const WebSocket = require(path.join(__dirname, '../host/monitor/page/node_modules/ws'));
const defaultProgram = path.join(__dirname, '../build/release/talvane');

// option('clients', 20): the value after --clients on the command line.
const args = process.argv.slice(2);
function option(name, fallback) {
  const i = args.indexOf('--' + name);
  return i >= 0 ? args[i + 1] : fallback;
}

// A line of /proc/PID/status in kB (VmRSS, VmHWM); 0 when unknown.
function memoryKb(pid, key) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    return +(new RegExp(key + ':\\s+(\\d+)').exec(status) || [0, 0])[1];
  } catch (e) {
    return 0;
  }
}

module.exports = { WebSocket, defaultProgram, args, option, memoryKb };
