// The monitor under connection floods on loopback: connections that send
// nothing and connections that send a header byte now and then (each
// reopened as soon as the monitor closes it, as a flood would) do not keep
// a client that sends its request from being served; WebSocket clients that
// never read are dropped by the stall rule; a large hello to a client that
// reads it slowly is not taken for a stall.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const net = require('node:net');
const http = require('node:http');
const WebSocket = require('ws');
const { startRun, stopRun } = require('./monitor_run.cjs');

const program = process.env.TALVANE_PROGRAM;
const bigLibrary = process.env.TALVANE_BIG_LIBRARY;  // 8000 variables: a hello of about 0.8 MB

// Keeps `count` connections open to `port`, each sending `every(socket)`
// from time to time (or nothing), reopening each one the monitor closes.
function flood(port, count, every) {
  const state = { stopped: false, opened: 0, closedByServer: 0, sockets: new Set() };
  const open = () => {
    if (state.stopped) return;
    const socket = net.connect(port, '127.0.0.1');
    state.sockets.add(socket);
    state.opened += 1;
    let timer = null;
    socket.on('connect', () => {
      if (every) timer = setInterval(() => socket.write(every()), 1000);
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(timer);
      state.sockets.delete(socket);
      if (!state.stopped) {
        state.closedByServer += 1;
        setTimeout(open, 5);
      }
    });
  };
  for (let i = 0; i < count; ++i) open();
  state.stop = () => {
    state.stopped = true;
    for (const s of state.sockets) s.destroy();
  };
  return state;
}

function get(url, path) {
  return new Promise((resolve) => {
    const started = Date.now();
    const req = http.get({ host: '127.0.0.1', port: url.port, path, agent: false, timeout: 10000 }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, body, ms: Date.now() - started }));
    });
    req.on('timeout', () => req.destroy(new Error('timed out')));
    req.on('error', (e) => resolve({ status: 0, error: e.message, ms: Date.now() - started }));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('clients are served while 100 idle and 100 slow-header connections are open', async () => {
  const run = startRun(program, ['--trace-all'], 30);
  const url = await run.address;
  const idle = flood(url.port, 100, null);
  let n = 0;
  const slow = flood(url.port, 100, () => 'GET / HTTP/1.1\r\n'[n++ % 16]);
  try {
    await sleep(1500);  // all 200 open, the monitor's slots as full as the floods can make them
    for (let i = 0; i < 10; ++i) {
      const r = await get(url, '/api/hello');
      assert.strictEqual(r.status, 200, `request ${i}: ${r.error || r.status}`);
      assert.ok(JSON.parse(r.body).variables.length > 0);
      await sleep(300);
    }
    // The floods' connections were closed by their deadline, not held.
    assert.ok(idle.closedByServer >= 100 && slow.closedByServer >= 100,
              `closed: idle ${idle.closedByServer}, slow ${slow.closedByServer}`);
  } finally {
    idle.stop();
    slow.stop();
  }
  const end = await stopRun(run);
  assert.strictEqual(end.code, 0, end.output);
});

test('a WebSocket client that never reads is dropped by the stall rule', async () => {
  // The large table fills the system's buffers within a second or two; the
  // stall rule then drops the client after its limit (5 s). The run's end
  // (by --seconds) tells whether it did.
  const run = startRun(program, ['--library', bigLibrary, '--trace-all', '--quiet'], 12);
  const url = await run.address;
  const ws = new WebSocket(`ws://127.0.0.1:${url.port}/ws`, { perMessageDeflate: false, maxPayload: 64 << 20 });
  await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  ws._socket.pause();  // reads nothing from here on
  const end = await run.exited;
  ws.terminate();
  assert.strictEqual(end.code, 0, end.output);
  assert.match(end.output, /monitor clients\s+1 \(updates \d+, coalesced \d+, dropped 1/);
});

test('a large hello to a client that reads it slowly completes', async () => {
  const run = startRun(program, ['--library', bigLibrary, '--trace-all', '--quiet'], 30);
  const url = await run.address;
  const ws = new WebSocket(`ws://127.0.0.1:${url.port}/ws`, { perMessageDeflate: false, maxPayload: 64 << 20 });
  await new Promise((resolve, reject) => { ws.on('open', resolve); ws.on('error', reject); });
  // What the system buffered, every 250 ms: the hello is on its way across
  // several of the monitor's 100 ms ticks.
  const socket = ws._socket;
  socket.pause();
  const pacer = setInterval(() => {
    socket.resume();
    setImmediate(() => socket.pause());
  }, 250);
  const started = Date.now();
  const outcome = await new Promise((resolve) => {
    ws.on('message', (data) => {
      const message = JSON.parse(data);
      if (message.type === 'hello') resolve({ hello: message, ms: Date.now() - started });
    });
    ws.on('close', () => resolve({ closed: true, ms: Date.now() - started }));
  });
  clearInterval(pacer);
  ws.terminate();
  assert.ok(outcome.hello, `dropped after ${outcome.ms} ms while receiving the hello`);
  assert.strictEqual(outcome.hello.variables.length, 8000);
  assert.ok(outcome.ms > 200, `the hello was read slowly (${outcome.ms} ms)`);
  const end = await stopRun(run);
  assert.match(end.output, /dropped 0/);
});

test('a reading client gets in while clients that never read hold the WebSocket slots', async () => {
  const run = startRun(program, ['--trace-all'], 30);
  const url = await run.address;
  const silent = [];
  for (let i = 0; i < 64; ++i) {
    const ws = new WebSocket(`ws://127.0.0.1:${url.port}/ws`, { perMessageDeflate: false });
    ws.on('open', () => ws._socket.pause());
    ws.on('error', () => {});
    silent.push(ws);
  }
  await sleep(2500);  // they have been silent for two seconds
  const reader = new WebSocket(`ws://127.0.0.1:${url.port}/ws`, { perMessageDeflate: false });
  const got = await new Promise((resolve) => {
    let n = 0;
    reader.on('message', () => {
      reader.send('{"type":"read"}');  // as the page says it read
      if (++n === 5) resolve(n);
    });
    reader.on('error', (e) => resolve(e.message));
    reader.on('close', () => resolve('closed'));
    setTimeout(() => resolve('nothing within 5 s'), 5000);
  });
  reader.terminate();
  for (const ws of silent) ws.terminate();
  assert.strictEqual(got, 5);
  await stopRun(run);
});
