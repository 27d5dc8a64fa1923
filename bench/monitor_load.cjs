#!/usr/bin/env node
// Load on the web monitor: N clients (20 by default) follow a run of the
// bell with every variable traced, at the full trace rate, for a bounded
// time, beside a few clients that stop reading (stalled). Prints what the
// clients received, what the host missed and how much memory it took.
//   node bench/monitor_load.cjs [--program build/release/talvane] [--clients 20]
//                               [--stalled 2] [--seconds 20]
'use strict';
const { spawn } = require('node:child_process');
const { WebSocket, defaultProgram, option, memoryKb } = require('./monitor_common.cjs');

const program = option('program', defaultProgram);
const clients = +option('clients', 20);
const stalledCount = +option('stalled', 2);
const seconds = +option('seconds', 20);

function memory(pid) {
  const rss = memoryKb(pid, 'VmRSS');
  return rss ? { rss, hwm: memoryKb(pid, 'VmHWM') } : null;
}

(async () => {
  const child = spawn(program, ['run', '--http', '0', '--trace-all', '--no-python', '--seconds', String(seconds + 5)],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const url = await new Promise((resolve, reject) => {
    const timer = setInterval(() => {
      const found = /monitor at (http:\/\/\S+)/.exec(output);
      if (found) { clearInterval(timer); resolve(new URL(found[1])); }
    }, 20);
    child.on('exit', () => reject(new Error('talvane ended:\n' + output)));
  });
  const origin = url.origin;
  const wsUrl = origin.replace('http', 'ws') + '/ws';

  let finishing = false;
  const stats = [];
  const sockets = [];
  const open = (stall) => new Promise((resolve) => {
    const s = { messages: 0, bytes: 0, samples: 0, gaps: 0, holes: 0, lastTick: null, closed: false };
    const ws = new WebSocket(wsUrl, { origin });
    ws.on('open', () => {
      if (stall) ws._socket.pause();  // reads nothing from now on
      resolve();
    });
    ws.on('message', (data) => {
      s.messages += 1;
      s.bytes += data.length;
      const m = JSON.parse(data);
      if (m.type !== 'update') return;
      s.gaps += m.samples.gap;
      for (const t of m.samples.ticks) {
        if (s.lastTick !== null && t !== s.lastTick + 1 && m.samples.gap === 0) s.holes += 1;
        s.lastTick = t;
        s.samples += 1;
      }
    });
    ws.on('close', () => { if (!finishing) s.closed = true; });
    ws.on('error', () => {});
    if (!stall) stats.push(s);
    sockets.push({ ws, s, stall });
  });
  // Every variable followed, so that each update carries every series.
  const token = url.searchParams.get('token');
  const hello = await (await fetch(new URL('/api/hello', url))).json();
  for (const v of hello.variables) {
    if (v.field === null) continue;
    await fetch(new URL('/api/trace', url), {
      method: 'POST', headers: { 'X-Talvane-Token': token, Origin: origin }, body: JSON.stringify({ variable: v.path, traced: true }),
    });
  }
  await Promise.all([...Array(clients)].map(() => open(false)));
  await Promise.all([...Array(stalledCount)].map(() => open(true)));

  const started = Date.now();
  const first = memory(child.pid);
  let peak = first ? first.rss : 0;
  while (Date.now() - started < seconds * 1000) {
    await new Promise((r) => setTimeout(r, 500));
    const m = memory(child.pid);
    if (m) peak = Math.max(peak, m.rss);
  }
  const last = memory(child.pid);
  finishing = true;
  for (const { ws } of sockets) ws.terminate();
  child.kill('SIGINT');
  const code = await ended;

  const sum = (key) => stats.reduce((a, s) => a + s[key], 0);
  const missed = +(/traces missed\s+(\d+)/.exec(output) || [0, -1])[1];
  const received = +(/traces received\s+(\d+)/.exec(output) || [0, -1])[1];
  const monitorLine = (/monitor clients\s+(.*)/.exec(output) || [0, '?'])[1];
  const elapsed = (Date.now() - started) / 1000;
  console.log(`clients ${clients} reading, ${stalledCount} stalled, ${seconds} s, every variable traced and followed`);
  console.log(`host: traces received ${received}, traces missed ${missed}, exit ${code}`);
  console.log(`host: monitor clients ${monitorLine}`);
  console.log(`host memory: RSS ${first && first.rss} kB with the clients connected, ${last && last.rss} kB at the end, ` +
              `peak seen ${peak} kB, high-water ${last && last.hwm} kB`);
  console.log(`reading clients: ${sum('messages')} updates (${(sum('messages') / clients / elapsed).toFixed(1)}/s each), ` +
              `${(sum('bytes') / 1e6).toFixed(1)} MB (${(sum('bytes') / clients / elapsed / 1e3).toFixed(1)} kB/s each), ` +
              `${sum('samples')} samples (${(sum('samples') / clients).toFixed(0)} each), ` +
              `samples lost ${sum('gaps')}, holes ${sum('holes')}`);
  process.exit(missed === 0 && code === 0 && sum('holes') === 0 ? 0 : 1);
})();
