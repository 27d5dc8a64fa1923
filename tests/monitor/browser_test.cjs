// The monitor in a real browser: Debian's chromium, driven by playwright-core
// (no browser of its own), on a running bell.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { chromium } = require('playwright-core');
const http = require('node:http');
const path = require('node:path');
const WebSocket = require('ws');
const { startRun, stopRun } = require('./monitor_run.cjs');

const program = process.env.TALVANE_PROGRAM;
const browserPath = process.env.TALVANE_CHROMIUM || '/usr/bin/chromium';
const screenshot = process.env.TALVANE_SCREENSHOT;

const BLINK2 = 'RES0.INSTANCE0.BELL0.BLINK2';
const BELL_OUT = 'RES0.INSTANCE0.BELL_OUT';
const RING_REQUEST = 'RES0.INSTANCE0.RING_REQUEST';
const FAST_OFF = 'RES0.INSTANCE0.FAST_OFF';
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

let pages = 1;  // the pages the bell's test opened: one connection each

test('the monitor on a running bell', async (t) => {
  assert.ok(program, 'TALVANE_PROGRAM names the talvane program');
  // FAST_OFF set once from the command line: nothing writes it, so it keeps
  // the value, and the monitor releases it after its cycle.
  const run = startRun(program, ['--trace', 'BLINK2', '--set', 'FAST_OFF=T#50ms'], 60);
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
    // The command line's BLINK2 and FAST_OFF head the watch list once an
    // update said so (in table order).
    await page.waitForFunction((p) => window.talvaneMonitor.watch.join(',') === p, [BLINK2, FAST_OFF].join(','));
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

  await t.test('every lane has its band: BOOLs as 0/1 steps, a number scaled to its own', async () => {
    const ET = 'RES0.INSTANCE0.BELL0.OFF_TMR1.ET';
    await page.check(row(ET) + ' input[type=checkbox]');
    await page.waitForFunction((p) => window.talvaneMonitor.lanes.some((l) => l.variable.path === p), ET);
    await page.waitForTimeout(1500);  // the timer runs a while
    const bands = await page.evaluate(() => {
      const s = window.talvaneMonitor;
      const n = s.lanes.length;
      return s.lanes.map((lane, k) => {
        const ys = s.plot.data[k + 1].filter((y) => y != null);
        return { path: lane.variable.path, kind: lane.variable.kind, base: n - 1 - k,
                 min: Math.min(...ys), max: Math.max(...ys), count: ys.length, range: lane.range };
      });
    });
    assert.deepEqual(bands.map((b) => b.path), [BLINK2, FAST_OFF, BELL_OUT, ET], 'the lanes in the watch list\'s order');
    for (const b of bands) {
      assert.ok(b.count > 0, b.path);
      assert.ok(b.min >= b.base && b.max < b.base + 1, `${b.path} stays in its band: ${JSON.stringify(b)}`);
    }
    const blink2 = bands[0];
    assert.ok(Math.abs(blink2.max - blink2.min - 0.55) < 1e-9, 'a BOOL steps between its two levels');
    const et = bands[3];
    assert.ok(et.max - et.min > 0.6, 'a number fills its band: ' + JSON.stringify(et));
    assert.match(et.range, /\u2026/);
  });

  await t.test('the cursor shows its time and every lane\'s value then; off the plot, the newest', async () => {
    await page.click('#pause');  // the data holds still under the cursor
    const box = await page.locator('#plot .u-over').boundingBox();
    // Late in the run: every lane has values there (OFF_TMR1.ET from its tick on).
    await page.mouse.move(box.x + box.width * 0.95, box.y + box.height / 2);
    await page.waitForFunction(() => document.querySelector('#cursor').textContent.startsWith('cursor at '));
    const seen = await page.evaluate(() => {
      const s = window.talvaneMonitor;
      const idx = s.cursorIdx;
      return { idx, time: s.times[idx], text: document.querySelector('#cursor').textContent,
               values: s.lanes.map((l) => [l.valueCell.textContent, window.talvaneLanes.format(l.variable, s.columns.get(l.field)[idx])]) };
    });
    assert.ok(seen.idx !== null);
    assert.equal(seen.text, 'cursor at ' + seen.time.toFixed(3) + ' s');
    for (const [shown, wanted] of seen.values) assert.equal(shown, wanted);
    assert.ok(seen.values.every(([shown]) => shown !== '-'), JSON.stringify(seen.values));
    await page.mouse.move(5, 5);
    await page.click('#live');
    await page.waitForFunction(() => document.querySelector('#cursor').textContent.startsWith('newest '));
    const live = await page.evaluate(() => {
      const s = window.talvaneMonitor;
      const last = s.times.length - 1;
      return s.lanes.map((l) => [l.valueCell.textContent, window.talvaneLanes.format(l.variable, s.columns.get(l.field)[last])]);
    });
    for (const [shown, wanted] of live) assert.notEqual(shown, '-');
    assert.equal(live.length, 4);
  });

  await t.test('the watch list is in the address: its order, and a bookmark opens the same lanes', async () => {
    const watched = () => new URL(page.url()).searchParams.get('watch');
    const ET = 'RES0.INSTANCE0.BELL0.OFF_TMR1.ET';
    await page.waitForFunction(() => /watch=/.test(location.search));
    assert.equal(watched(), [BLINK2, FAST_OFF, BELL_OUT, ET].join(','));
    assert.ok(new URL(page.url()).searchParams.get('token'), 'the token stays');
    await page.click(`#lanes li[data-path="${ET}"] button[title="move up"]`);
    assert.equal(watched(), [BLINK2, FAST_OFF, ET, BELL_OUT].join(','));
    const order = await page.$$eval('#lanes li', (items) => items.map((li) => li.dataset.path));
    assert.deepEqual(order, [BLINK2, FAST_OFF, ET, BELL_OUT]);
    await page.click(`#lanes li[data-path="${ET}"] button[title="stop watching"]`);
    await page.waitForFunction((p) => !window.talvaneMonitor.lanes.some((l) => l.variable.path === p), ET);
    assert.equal(watched(), [BLINK2, FAST_OFF, BELL_OUT].join(','));
    // The bookmark: another order, and a variable nobody follows yet; what
    // the run follows besides (FAST_OFF, from the command line) joins last.
    const BLINK1 = 'RES0.INSTANCE0.BELL0.BLINK1';
    const bookmark = new URL(page.url());
    bookmark.searchParams.set('watch', [BELL_OUT, BLINK1, BLINK2].join(','));
    await page.goto(bookmark.href);
    pages += 1;
    await page.waitForFunction((n) => window.talvaneMonitor.lanes.length === n, 4, { timeout: 10000 });
    const lanes = await page.$$eval('#lanes li', (items) => items.map((li) => li.dataset.path));
    assert.deepEqual(lanes, [BELL_OUT, BLINK1, BLINK2, FAST_OFF]);
    // The page traced it: the run's updates say so.
    await page.waitForFunction((sel) => document.querySelector(sel).checked, row(BLINK1) + ' input[type=checkbox]',
                               { timeout: 10000 });
  });

  await t.test('Set writes once: an input keeps the value, the force ends after a cycle', async () => {
    const FAST_ON = 'RES0.INSTANCE0.FAST_ON';
    const control = row(FAST_ON) + ' td.force';
    await page.fill(control + ' input', 'T#40ms');
    await page.click(control + ' button:text("Set")');
    await page.waitForFunction((sel) => document.querySelector(sel).textContent === 'T#40ms', row(FAST_ON) + ' td.value',
                               { timeout: 10000 });
    // Released: no force mark (a mark of the forced cycle may have shown).
    await page.waitForFunction((sel) => !document.querySelector(sel + ' .mark.f'), row(FAST_ON), { timeout: 10000 });
    await page.waitForTimeout(500);
    assert.equal(await page.textContent(row(FAST_ON) + ' td.value'), 'T#40ms', 'nothing writes FAST_ON: it keeps the value');
    assert.equal(await page.$(row(FAST_ON) + ' .mark.f'), null);
    assert.equal(await page.isDisabled(control + ' button:text("Release")'), true);
    assert.equal(await page.textContent(row(FAST_OFF) + ' td.value'), 'T#50ms', '--set FAST_OFF=T#50ms');
    assert.equal(await page.$(row(FAST_OFF) + ' .mark.f'), null, 'released after its cycle');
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
  assert.equal(Number(clients[1]) - Number(clients[2]), pages, ended.output);
});

// A run of `library` with its monitor, and a page of the given size that
// collects its errors; both end with the test.
async function openRun(t, library, viewport) {
  const run = startRun(program, ['--library', library], 60);
  const url = await run.address;
  const browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
  t.after(async () => {
    await browser.close();
    if (run.child.exitCode === null) run.child.kill('SIGKILL');
  });
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { run, url, page, errors };
}

// Arrays, structures and an enumeration (tests/host_program/tree/tree.st): the
// tree folds them, the enumeration shows and takes its labels, and an
// element is traced and forced on its own while the program writes its
// neighbours.
test('the tree folds arrays and structures; an enumeration shows its labels', async (t) => {
  const library = process.env.TALVANE_TREE;
  assert.ok(library, 'TALVANE_TREE names the tree test application');
  const { run, url, page, errors } = await openRun(t, library, { width: 1400, height: 900 });
  await page.goto(url.href);
  const P = 'RES0.INSTANCE0.';
  const group = (p) => `#vartable tr.group[data-path="${p}"]`;
  const shown = (paths) => page.evaluate((ps) => ps.map((p) => {
    const tr = document.querySelector(`#vartable tr[data-path="${p}"]`);
    return tr ? !tr.hidden : null;
  }), paths);
  await page.waitForSelector(row(P + 'STEP'));

  // STEP goes IDLE, RUN, DONE: the table shows each by its label.
  await seesValues(page, row(P + 'STEP') + ' td.value', ['IDLE', 'RUN', 'DONE']);

  // Arrays start folded, structures open; the array's group is in view.
  assert.deepEqual(await shown([P + 'A', P + 'A[3]', P + 'S', P + 'S.X', P + 'M', P + 'M[1,2]', P + 'PTS', P + 'PTS[1]']),
                   [true, false, true, true, true, false, true, false]);
  // An array's group counts its elements.
  const groupText = (p) => page.textContent(group(p));
  assert.deepEqual([await groupText(P + 'A'), await groupText(P + 'M'), await groupText(P + 'PTS')],
                   ['\u25B8 A (10)', '\u25B8 M (6)', '\u25B8 PTS (2)']);
  // Opened by a click: the elements in index order, named by their index.
  await page.click(group(P + 'A'));
  const elements = await page.$$eval('#vartable tr.var', (rows) =>
    rows.filter((r) => !r.hidden && r.dataset.path.includes('.A[')).map((r) => [r.dataset.path, r.cells[0].textContent]));
  assert.deepEqual(elements, Array.from({ length: 10 }, (_, k) => [`${P}A[${k}]`, `[${k}]`]));
  // Two dimensions under one group; a structure's members under its element.
  await page.click(group(P + 'M'));
  await page.click(group(P + 'PTS'));
  assert.deepEqual(await shown([P + 'M[1,2]', P + 'M[2,3]', P + 'PTS[1]', P + 'PTS[1].Y']), [true, true, true, true]);
  const depth = (p) => page.$eval(`#vartable tr[data-path="${p}"] td`, (td) => parseInt(td.style.paddingLeft, 10));
  assert.ok((await depth(P + 'PTS[1].Y')) > (await depth(P + 'PTS[1]')), 'a member sits deeper than its element');
  assert.ok((await depth(P + 'PTS[1]')) > (await depth(P + 'PTS')), 'an element deeper than its array');
  // Closed again by a click, at any depth.
  await page.click(group(P + 'PTS[1]'));
  assert.deepEqual(await shown([P + 'PTS[1]', P + 'PTS[1].X', P + 'PTS[0].X']), [true, false, true]);
  await page.click(group(P + 'S'));
  assert.deepEqual(await shown([P + 'S.X', P + 'S.Y']), [false, false]);

  // An element forced on its own keeps its value; its neighbour, traced, counts on.
  const A3 = P + 'A[3]', A2 = P + 'A[2]';
  await page.fill(row(A3) + ' td.force input', '500');
  await page.click(row(A3) + ' td.force button:text("Force")');
  await page.waitForSelector(row(A3) + ' .mark.f', { timeout: 10000 });
  await page.check(row(A2) + ' input[type=checkbox]');
  await page.waitForSelector(row(A2) + ' .mark.t', { timeout: 10000 });
  const before = Number(await page.textContent(row(A2) + ' td.value'));
  await page.waitForFunction(([sel, n]) => Number(document.querySelector(sel).textContent) > n + 5,
                             [row(A2) + ' td.value', before], { timeout: 10000 });
  assert.equal(await page.textContent(row(A3) + ' td.value'), '500');
  assert.equal(await page.$(row(A2) + ' .mark.f'), null);

  // An enumeration's labels are offered, and a label forces.
  await page.click(group(P + 'MODES'));
  const M1 = P + 'MODES[1]';
  const offered = await page.$$eval(row(M1) + ' td.force datalist option', (os) => os.map((o) => [o.value, o.label]));
  assert.deepEqual(offered, [['IDLE', '0'], ['RUN', '10'], ['DONE', '11']]);
  await page.fill(row(M1) + ' td.force input', 'done');
  await page.click(row(M1) + ' td.force button:text("Force")');
  await page.waitForFunction((sel) => document.querySelector(sel).textContent === 'DONE', row(M1) + ' td.value',
                             { timeout: 10000 });

  // A traced enumeration's lane is named by its labels too; a path with a
  // comma stays one entry of the watch list in the address.
  await page.check(row(P + 'STEP') + ' input[type=checkbox]');
  await page.check(row(P + 'M[1,2]') + ' input[type=checkbox]');
  await page.waitForFunction((p) => window.talvaneMonitor.lanes.some((l) => l.variable.path === p), P + 'M[1,2]',
                             { timeout: 10000 });
  await page.waitForFunction((p) => {
    const lane = window.talvaneMonitor.lanes.find((l) => l.variable.path === p);
    return lane && ['IDLE', 'RUN', 'DONE'].includes(lane.valueCell.textContent);
  }, P + 'STEP', { timeout: 10000 });
  const watched = await page.evaluate(() => window.talvaneWatch.read(location.search));
  assert.deepEqual(watched, [A2, P + 'STEP', P + 'M[1,2]']);
  // Reloaded from the address: the same lanes.
  await page.goto(page.url());
  await page.waitForFunction((n) => window.talvaneMonitor.lanes.length === n, 3, { timeout: 10000 });
  assert.deepEqual(errors, []);
  const ended = await stopRun(run);
  assert.equal(ended.code, 0, ended.output);
});

// The layout with the variables of a real program (100) and of a large one
// (1 000) at 1 280 x 900: the table scrolls inside its panel, the waveform,
// Cycle and Log panels stay in view, and a row's controls fit its panel.
for (const [variables, library] of [[100, process.env.TALVANE_WIDE100], [1000, process.env.TALVANE_WIDE1000]]) {
  test(`the layout with ${variables} variables`, async (t) => {
    assert.ok(library, 'TALVANE_WIDE' + variables + ' names the wide test application');
    const { run, url, page, errors } = await openRun(t, library, { width: 1280, height: 900 });
    // Lanes of both kinds from the address: square waves, counters, levels.
    const lane = (k, name) => `RES0.INSTANCE0.L${k}.${name}`;
    url.searchParams.set('watch', [lane(0, 'Q'), lane(1, 'Q'), lane(2, 'Q'), lane(0, 'COUNT'), lane(3, 'LEVEL'),
                                   lane(4, 'ON_TIME'), lane(5, 'Q')].join(','));
    await page.goto(url.href);
    await page.waitForFunction((n) => document.querySelectorAll('#vartable tr.var').length === n, variables,
                               { timeout: 30000 });
    await page.waitForFunction(() => window.talvaneMonitor.lanes.length === 7 && window.talvaneMonitor.times.length > 100,
                               null, { timeout: 30000 });
    const layout = await page.evaluate(() => {
      const box = (sel) => document.querySelector(sel).getBoundingClientRect().toJSON();
      const scroll = document.querySelector('#variables .scroll');
      const rows = [...document.querySelectorAll('#vartable tr.var')];
      const deepest = rows.reduce((a, r) => (r.dataset.path.split('.').length > a.dataset.path.split('.').length ? r : a));
      return {
        height: innerHeight, width: innerWidth, pageHeight: document.documentElement.scrollHeight,
        pageWidth: document.documentElement.scrollWidth,
        cycle: box('#cycle'), log: box('#log'), waveform: box('#waveform'), variables: box('#variables'),
        tableScrolls: scroll.scrollHeight > scroll.clientHeight, tableFits: scroll.scrollWidth <= scroll.clientWidth,
        release: deepest.querySelector('button:last-of-type').getBoundingClientRect().toJSON(),
        releaseText: deepest.querySelector('td.force button:last-of-type').textContent,
      };
    });
    const where = JSON.stringify(layout);
    assert.ok(layout.pageHeight <= layout.height, 'the page itself does not scroll: ' + where);
    assert.ok(layout.pageWidth <= layout.width, where);
    assert.ok(layout.tableScrolls, 'the table scrolls inside its panel: ' + where);
    assert.ok(layout.tableFits, 'no row needs a horizontal scroll: ' + where);
    for (const panel of ['cycle', 'log', 'waveform']) {
      assert.ok(layout[panel].top >= 0 && layout[panel].top < layout.height - 100, `${panel} in view: ${where}`);
    }
    assert.ok(layout.cycle.bottom <= layout.height, 'the whole Cycle panel in view: ' + where);
    assert.equal(layout.releaseText, 'Release');
    assert.ok(layout.release.right <= layout.variables.right, 'Release fits its panel: ' + where);
    if (screenshot) {
      await page.waitForTimeout(1000);
      await page.screenshot({ path: path.join(path.dirname(screenshot), `monitor-${variables}.png`) });
    }
    assert.deepEqual(errors, []);
    const ended = await stopRun(run);
    assert.equal(ended.code, 0, ended.output);
  });
}
