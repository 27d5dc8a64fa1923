#!/usr/bin/env node
// A soak of the web monitor under the three floods, on loopback only,
// bounded in count and time: connections that send nothing, connections
// that send a header byte every 3 s, and WebSocket clients that never read
// (the connections reopened 5 ms after the monitor closes them, the
// WebSocket clients after --ws-reopen-ms). Beside them, a
// legitimate client asks for /api/hello every 200 ms and one WebSocket
// client follows the run. Prints how many legitimate requests were served,
// their latencies, what the reading client received, what the floods got
// and what the host missed. Then, unless --no-large, the large table's runs:
// `--http --trace-all --seconds S` on an 80 000-variable table with no
// client and with one reading client, and a client reading its 10 MB hello
// at 1 MB/s.
//   node bench/monitor_floods.cjs [--program build/release/talvane] [--seconds 30]
//        [--idle 100] [--slow 100] [--silent-ws 64] [--ws-reopen-ms 1000]
//        [--large build/release/bench/libtalvane_big80k.so] [--no-large]
// (scripts/build.sh release talvane_big80k builds the large table.)
'use strict';
const fs = require('node:fs');
const net = require('node:net');
const http = require('node:http');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { WebSocket, defaultProgram, args, option, memoryKb } = require('./monitor_common.cjs');

const program = option('program', defaultProgram);
const seconds = Math.min(+option('seconds', 30), 300);
const idleCount = Math.min(+option('idle', 100), 500);
const slowCount = Math.min(+option('slow', 100), 500);
const silentCount = Math.min(+option('silent-ws', 64), 200);
const wsReopenMs = Math.max(+option('ws-reopen-ms', 1000), 1);  // a never-reading client's next try
const large = option('large', path.join(__dirname, '../build/release/bench/libtalvane_big80k.so'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startRun(extra, runSeconds) {
  const child = spawn(program, ['run', '--http', '0', '--no-python', '--quiet', '--seconds', String(runSeconds), ...extra],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const started = Date.now();
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code, output, ms: Date.now() - started })));
  const address = new Promise((resolve, reject) => {
    const timer = setInterval(() => {
      const found = /monitor at (http:\/\/\S+)/.exec(output);
      if (found) { clearInterval(timer); resolve(new URL(found[1])); }
    }, 10);
    child.on('exit', () => { clearInterval(timer); reject(new Error('talvane ended:\n' + output)); });
  });
  return { child, exited, address, started };
}

function summary(output, label) {
  const m = new RegExp(label + '\\s+(\\d+)').exec(output);
  return m ? +m[1] : -1;
}

// `count` connections kept open, each opened again once the monitor closes it.
function flood(port, count, kind) {
  const s = { stopped: false, opened: 0, closed: 0, sockets: new Set() };
  const open = () => {
    if (s.stopped) return;
    s.opened += 1;
    if (kind === 'ws') {
      const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`, { perMessageDeflate: false, maxPayload: 1 << 30 });
      s.sockets.add(ws);
      ws.on('open', () => ws._socket.pause());  // never reads
      ws.on('error', () => {});
      const again = () => { s.sockets.delete(ws); if (!s.stopped) { s.closed += 1; setTimeout(open, wsReopenMs); } };
      // A paused socket does not see the monitor's close: a ping now and
      // then runs into it (the monitor reads control frames).
      const probe = setInterval(() => { try { ws.ping(); } catch (e) { /* not open yet */ } }, 1000);
      ws.on('close', () => { clearInterval(probe); again(); });
      return;
    }
    const socket = net.connect(port, '127.0.0.1');
    s.sockets.add(socket);
    let timer = null;
    let n = 0;
    socket.on('connect', () => {
      if (kind === 'slow') timer = setInterval(() => socket.write('GET / HTTP/1.1\r\n'[n++ % 16]), 3000);
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      s.sockets.delete(socket);
      if (!s.stopped) { s.closed += 1; setTimeout(open, 5); }
    });
  };
  for (let i = 0; i < count; ++i) open();
  s.stop = () => {
    s.stopped = true;
    for (const x of s.sockets) (x.terminate ? x.terminate() : x.destroy());
  };
  return s;
}

function get(port, target) {
  return new Promise((resolve) => {
    const t0 = process.hrtime.bigint();
    const req = http.get({ host: '127.0.0.1', port, path: target, agent: false, timeout: 10000 }, (res) => {
      res.resume();
      res.on('end', () => resolve({ ok: res.statusCode === 200, ms: Number(process.hrtime.bigint() - t0) / 1e6 }));
    });
    req.on('timeout', () => req.destroy(new Error('timeout')));
    req.on('error', () => resolve({ ok: false, ms: Number(process.hrtime.bigint() - t0) / 1e6 }));
  });
}

const pct = (sorted, p) => sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;

async function floods() {
  const run = startRun(['--trace-all'], seconds + 5);
  const url = await run.address;
  const port = +url.port;
  const idle = flood(port, idleCount, 'idle');
  const slow = flood(port, slowCount, 'slow');
  const silent = flood(port, silentCount, 'ws');
  await sleep(1000);
  // The reading client joins once the floods are on, and tries again
  // (every 500 ms) while it is refused.
  let updates = 0;
  let readerOpens = 0;
  let readerRefused = 0;
  let reader = null;
  let readerOpenMs = 0;
  const floodStart = Date.now();
  const connectReader = () => {
    reader = new WebSocket(`ws://127.0.0.1:${port}/ws`, { perMessageDeflate: false });
    reader.on('open', () => { readerOpens += 1; if (!readerOpenMs) readerOpenMs = Date.now() - floodStart; });
    reader.on('message', () => { updates += 1; reader.send('{"type":"read"}'); });
    reader.on('error', () => {});
    reader.on('close', () => { if (!reader.stopping) { readerRefused += 1; setTimeout(connectReader, 500); } });
  };
  connectReader();
  const latencies = [];
  let failed = 0;
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const r = await get(port, '/api/hello');
    if (r.ok) latencies.push(r.ms); else failed += 1;
    await sleep(200);
  }
  idle.stop(); slow.stop(); silent.stop();
  const hwm = memoryKb(run.child.pid, 'VmHWM');
  reader.stopping = true;
  reader.close();
  run.child.kill('SIGINT');
  const result = await run.exited;
  latencies.sort((a, b) => a - b);
  console.log(`floods for ${seconds} s: ${idleCount} idle, ${slowCount} slow-header, ${silentCount} never-reading WebSockets ` +
              `(reopened after ${wsReopenMs} ms)`);
  console.log(`  legitimate requests  ${latencies.length} served, ${failed} failed; ` +
              `latency p50 ${pct(latencies, 0.5).toFixed(1)} ms, p99 ${pct(latencies, 0.99).toFixed(1)} ms, ` +
              `max ${latencies[latencies.length - 1].toFixed(1)} ms`);
  console.log(`  reading client       ${updates} messages; connected ${(readerOpenMs / 1000).toFixed(1)} s into the floods, ` +
              `${readerOpens} connection(s), ${readerRefused} refused or dropped`);
  console.log(`  flood connections    idle ${idle.opened} opened / ${idle.closed} closed by the monitor, ` +
              `slow ${slow.opened} / ${slow.closed}, never-reading WebSockets ${silent.opened} / ${silent.closed}`);
  const clients = /monitor clients\s+(.*)/.exec(result.output);
  console.log(`  host                 traces ${summary(result.output, 'traces received')}, missed ` +
              `${summary(result.output, 'traces missed')}, peak RSS ${(hwm / 1024).toFixed(0)} MB; monitor clients ${clients ? clients[1] : '?'}`);
}

async function largeRun(withClient) {
  const runSeconds = 6;
  const run = startRun(['--library', large, '--trace-all'], runSeconds);
  const url = await run.address;
  const setUpMs = Date.now() - run.started;
  let ws = null;
  let bytes = 0;
  let messages = 0;
  if (withClient) {
    ws = new WebSocket(`ws://127.0.0.1:${url.port}/ws`, { perMessageDeflate: false, maxPayload: 1 << 30 });
    ws.on('message', (d) => { bytes += d.length; messages += 1; });
    ws.on('error', () => {});
  }
  const result = await run.exited;
  if (ws) ws.terminate();
  const stopped = /stopped \(([^)]*)\) after ([\d.]+ s)/.exec(result.output);
  console.log(`  ${withClient ? 'one client' : 'no client '}  run ${stopped ? stopped[2] : '?'} (--seconds ${runSeconds}), ` +
              `set-up ${(setUpMs / 1000).toFixed(2)} s, traces ${summary(result.output, 'traces received')}, ` +
              `missed ${summary(result.output, 'traces missed')}` +
              (withClient ? `; the client got ${messages} messages, ${(bytes / 1e6).toFixed(1)} MB` : ''));
}

async function slowHello(rateBytesPerSecond) {
  const run = startRun(['--library', large, '--trace-all'], 40);
  const url = await run.address;
  const ws = new WebSocket(`ws://127.0.0.1:${url.port}/ws`, { perMessageDeflate: false, maxPayload: 1 << 30 });
  await new Promise((resolve) => ws.on('open', resolve));
  const socket = ws._socket;
  // Reads at the given rate: resumes for as long as it takes to read a
  // slice, then pauses until the rate allows the next.
  let readBytes = 0;
  socket.on('data', (d) => { readBytes += d.length; });
  socket.pause();
  const t0 = Date.now();
  const pacer = setInterval(() => {
    const allowed = (Date.now() - t0) / 1000 * rateBytesPerSecond;
    if (readBytes < allowed) { socket.resume(); setImmediate(() => socket.pause()); }
  }, 10);
  const outcome = await new Promise((resolve) => {
    ws.on('message', (data) => {
      if (data.length > 1000000) resolve({ hello: data.length, ms: Date.now() - t0 });
    });
    ws.on('close', () => resolve({ ms: Date.now() - t0 }));
    setTimeout(() => resolve({ ms: Date.now() - t0, timeout: true }), 35000);
  });
  clearInterval(pacer);
  ws.terminate();
  run.child.kill('SIGINT');
  await run.exited;
  console.log(`  hello at ${(rateBytesPerSecond / 1e6).toFixed(1)} MB/s: ` +
              (outcome.hello ? `${(outcome.hello / 1e6).toFixed(1)} MB received in ${(outcome.ms / 1000).toFixed(1)} s`
                             : `NOT received (${outcome.timeout ? 'timed out' : 'dropped'} after ${outcome.ms} ms)`));
}

(async () => {
  await floods();
  if (args.includes('--no-large')) return;
  if (!fs.existsSync(large)) {
    console.log(`no large table at ${large}: scripts/build.sh release talvane_big80k`);
    return;
  }
  console.log('80 000-variable table, --http --trace-all:');
  await largeRun(false);
  await largeRun(true);
  await slowHello(1e6);
})().catch((e) => { console.error(e); process.exit(1); });
