// The monitor in a real browser: Debian's chromium, driven by playwright-core
// (no browser of its own), on a running bell.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { chromium } = require('playwright-core');
const http = require('node:http');
const WebSocket = require('ws');
const { startRun, stopRun } = require('./monitor_run.cjs');

const program = process.env.TALVANE_PROGRAM;
const browserPath = process.env.TALVANE_CHROMIUM || '/usr/bin/chromium';
const screenshot = process.env.TALVANE_SCREENSHOT;

const BLINK2 = 'RES0.INSTANCE0.BELL0.BLINK2';
const BELL_OUT = 'RES0.INSTANCE0.BELL_OUT';
const RING_REQUEST = 'RES0.INSTANCE0.RING_REQUEST';
const row = (path) => `#vartable tr.var[data-path="${path}"]`;

// Waits until the function, run in the page, has returned true for every
// value in `wanted` at least once (a value that changes over time).
async function seesValues(page, selector, wanted) {
  await page.waitForFunction(([sel, values]) => {
    const cell = document.querySelector(sel);
    if (!cell) return false;
    window.__seen = window.__seen || {};
    const seen = (window.__seen[sel] = window.__seen[sel] || new Set());
    seen.add(cell.textContent);
    return values.every((v) => seen.has(v));
  }, [selector, wanted], { timeout: 20000, polling: 20 });
}

// Whether the waveform holds both levels of a followed BOOL.
async function waveHasBothLevels(page, path) {
  await page.waitForFunction((p) => {
    const s = window.talvaneMonitor;
    const variable = s.variables.find((v) => v.path === p);
    const column = variable && s.columns.get(variable.field);
    return !!(column && column.includes(0) && column.includes(1) && s.plot && document.querySelector('#plot canvas'));
  }, path, { timeout: 20000 });
}

test('the monitor on a running bell', async (t) => {
  assert.ok(program, 'TALVANE_PROGRAM names the talvane program');
  const run = startRun(program, ['--trace', 'BLINK2'], 60);
  const url = await run.address;
  const browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
  t.after(async () => {
    // What the host said, when it reported a fault (a sanitizer, an error).
    if (/Sanitizer|runtime error|talvane: /.test(run.output().replace(/talvane: (monitor at|running) .*/g, ''))) {
      console.error(run.output());
    }
    await browser.close();
    if (run.child.exitCode === null) run.child.kill('SIGKILL');
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url.href);

  await t.test('forcing RING_REQUEST from the page rings the bell: BLINK2 and BELL_OUT change', async () => {
    // The blinkers run only while the bell is asked to ring.
    await page.waitForSelector(row(RING_REQUEST) + ' td.force select');
    await page.check(row(BELL_OUT) + ' input[type=checkbox]');
    await page.selectOption(row(RING_REQUEST) + ' td.force select', 'TRUE');
    await page.click(row(RING_REQUEST) + ' td.force button:text("Force")');
    await page.waitForSelector(row(RING_REQUEST) + ' .mark.f', { timeout: 10000 });
    await seesValues(page, row(BLINK2) + ' td.value', ['TRUE', 'FALSE']);
    await waveHasBothLevels(page, BLINK2);
    await seesValues(page, row(BELL_OUT) + ' td.value', ['TRUE', 'FALSE']);
    await waveHasBothLevels(page, BELL_OUT);
  });

  await t.test('a value that does not parse is refused beside its input', async () => {
    const control = row('RES0.INSTANCE0.SLOW_ON') + ' td.force';
    await page.fill(control + ' input', 'T#5 parsecs');
    await page.click(control + ' button:text("Force")');
    await page.waitForFunction((sel) => document.querySelector(sel + ' .error').textContent.length > 0, control);
    assert.equal(await page.$(row('RES0.INSTANCE0.SLOW_ON') + ' .mark.f'), null);
  });

  await t.test('a log record the test wrote is shown', async () => {
    const note = 'browser test note ' + process.pid;
    await page.fill('#note-text', note);
    await page.click('#note button[type=submit]');
    await page.waitForFunction((text) => document.querySelector('#records').textContent.includes(text), note,
                               { timeout: 10000 });
  });

  await t.test('the filter narrows the table', async () => {
    await page.fill('#filter', 'bell_out');
    const visible = await page.$$eval('#vartable tr.var', (rows) => rows.filter((r) => !r.hidden).map((r) => r.dataset.path));
    assert.deepEqual(visible, [BELL_OUT]);
    await page.fill('#filter', '');
  });

  await t.test('the cycle statistics and the downloads', async () => {
    await page.waitForFunction(() => document.querySelector('#figures').textContent.includes('traces received'));
    const csv = await page.evaluate(async () => (await fetch(document.querySelector('#dl-csv').href)).text());
    assert.match(csv.split('\n')[0], /^tick,RES0\.INSTANCE0\.BELL0\.EN,/);
    const vcd = await page.evaluate(async () => (await fetch(document.querySelector('#dl-vcd').href)).text());
    assert.match(vcd, /\$enddefinitions/);
  });

  await t.test('a foreign origin or a missing token is refused and changes nothing', async () => {
    const api = new URL('/api/force', url);
    const body = JSON.stringify({ variable: 'RING_REQUEST', value: 'FALSE' });
    const token = url.searchParams.get('token');
    const cases = [
      { name: 'no token', headers: {}, status: 401 },
      { name: 'wrong token', headers: { 'X-Talvane-Token': 'f'.repeat(32) }, status: 401 },
      { name: 'foreign origin', headers: { 'X-Talvane-Token': token, Origin: 'http://example.com' }, status: 403 },
    ];
    for (const c of cases) {
      const response = await fetch(api, { method: 'POST', headers: { 'Content-Type': 'application/json', ...c.headers }, body });
      assert.equal(response.status, c.status, c.name);
      assert.ok((await response.json()).error, c.name);
    }
    // A name that resolves to the loopback but is not the monitor's (DNS
    // rebinding); fetch cannot set Host, so a plain request.
    const rebound = await new Promise((resolve, reject) => {
      const req = http.request({ host: url.hostname, port: url.port, path: '/api/force', method: 'POST',
                                 headers: { Host: 'rebound.example:' + url.port, 'X-Talvane-Token': token } },
                               (res) => { res.resume(); resolve(res.statusCode); });
      req.on('error', reject);
      req.end(body);
    });
    assert.equal(rebound, 403);
    // From the page itself, without the token.
    const status = await page.evaluate(async (b) => (await fetch('/api/force', { method: 'POST', body: b })).status, body);
    assert.equal(status, 401);
    // A WebSocket opened by a foreign page.
    const refused = await new Promise((resolve) => {
      const ws = new WebSocket(new URL('/ws', url).href.replace('http', 'ws'), { origin: 'http://example.com' });
      ws.on('unexpected-response', (req, res) => resolve(res.statusCode));
      ws.on('open', () => { ws.close(); resolve('open'); });
      ws.on('error', () => {});
    });
    assert.equal(refused, 403);
    // RING_REQUEST is still forced TRUE.
    await page.waitForTimeout(300);
    const value = await page.textContent(row(RING_REQUEST) + ' td.value');
    assert.equal(value, 'TRUE');
  });

  if (screenshot) {
    // The bell's own variables in view: the timers' groups folded.
    for (const timer of ['OFF_TMR1', 'ON_TMR1', 'OFF_TMR2', 'ON_TMR2']) {
      await page.click(`#vartable tr.group[data-path="RES0.INSTANCE0.BELL0.${timer}"]`);
    }
    await page.waitForTimeout(1500);
    await page.screenshot({ path: screenshot, fullPage: true });
  }
  assert.deepEqual(errors, []);
  const ended = await stopRun(run);
  assert.equal(ended.code, 0, ended.output);
  // One page: one connection, and under load perhaps more, when the host
  // dropped the page's connection as stalled and the page connected again.
  const clients = ended.output.match(/monitor clients\s+(\d+) \(.*dropped (\d+)/);
  assert.ok(clients, ended.output);
  assert.equal(Number(clients[1]) - Number(clients[2]), 1, ended.output);
});
