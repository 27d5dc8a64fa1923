// The monitor's page: a live view of one run of the talvane host.
// Everything comes over one WebSocket (a hello with the variable table, then
// updates); force, set, release, trace changes and log notes go out as POST
// requests that carry the run's token from the page's address. The
// waveform's lanes (lanes.js) follow the watch list (watch.js), which the
// page's address keeps.
(function () {
  'use strict';

  const token = new URLSearchParams(location.search).get('token') || '';
  const tokenQuery = token ? '?token=' + encodeURIComponent(token) : '';
  const $ = (id) => document.getElementById(id);

  const state = {
    periodS: 0.02,
    variables: [],        // from the hello
    byField: new Map(),   // field -> variable
    byPath: new Map(),    // path -> variable
    rows: new Map(),      // field -> { tr, value, marks, check, input, error, release }
    collapsed: new Set(), // collapsed group paths
    groupsSeen: new Set(), // every group the table has had (arrays start folded once)
    tableRows: [],        // per table row: { tr, path, ancestors (group paths), variable }
    followed: [],
    forced: new Set(),
    // The watch list: the paths of the lanes, in their order (watch.js).
    watch: talvaneWatch.read(location.search),
    watchPending: new Map(),  // path -> { wanted, at }: trace requests on their way
    cursorIdx: null,          // the sample under the plot's cursor; null: the newest
    // Waveform data: times (s) and, per followed field, values aligned to them.
    times: [],
    columns: new Map(),
    maxPoints: 30000,
    paused: false,
    live: true,
    windowS: 10,
    view: null,           // [min, max] when not live
    plot: null,
    plotFields: null,
    lanes: [],            // per lane: field, variable, colour, label, its range
    log: [],
    lastTick: 0,
    updates: 0,
  };
  window.talvaneMonitor = state;  // for the browser test and the curious

  // ---- Requests ----------------------------------------------------------

  async function post(path, body) {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Talvane-Token': token },
      body: JSON.stringify(body),
    });
    let answer = {};
    try { answer = await response.json(); } catch (e) { /* no body */ }
    if (!response.ok) throw new Error(answer.error || response.statusText);
    return answer;
  }

  // A STRING typed as plain text becomes an IEC literal; everything else is
  // passed as typed and parsed by the host exactly as --force parses it.
  function literal(variable, text) {
    if (variable.type === 'STRING' && !/^['"]/.test(text)) {
      return "'" + text.replace(/\$/g, '$$$$').replace(/'/g, "$'") + "'";
    }
    return text;
  }

  // ---- The variable table ------------------------------------------------

  const placeholders = {
    BOOL: '', TIME: 'T#100ms', REAL: '1.5', LREAL: '1.5', STRING: 'text',
  };

  function forceControl(variable) {
    const td = document.createElement('td');
    td.className = 'force';
    if (variable.field === null) return { td };
    let input;
    if (variable.type === 'BOOL') {
      input = document.createElement('select');
      for (const v of ['TRUE', 'FALSE']) {
        const option = document.createElement('option');
        option.textContent = v;
        input.appendChild(option);
      }
    } else if (variable.labels) {
      // An enumeration: its labels to pick from; a number still goes.
      input = document.createElement('input');
      const list = document.createElement('datalist');
      list.id = 'labels-' + variable.index;
      for (const label of variable.labels) {
        const option = document.createElement('option');
        option.value = label.name;
        option.label = String(label.value);
        list.appendChild(option);
      }
      input.setAttribute('list', list.id);
      input.placeholder = variable.labels.length ? variable.labels[0].name : '';
      td.appendChild(list);
    } else {
      input = document.createElement('input');
      input.placeholder = placeholders[variable.type] || (variable.kind === 'opaque' ? '' : '42 or 16#FF');
      if (variable.kind === 'int' || variable.kind === 'uint') input.inputMode = 'numeric';
      if (variable.kind === 'real') input.inputMode = 'decimal';
    }
    input.setAttribute('aria-label', 'value for ' + variable.path);
    const force = document.createElement('button');
    force.type = 'button';
    force.textContent = 'Force';
    // Set: written once, forced for one cycle and released after it, so
    // that an input keeps the value and an output takes the program's again.
    const set = document.createElement('button');
    set.type = 'button';
    set.textContent = 'Set';
    set.title = 'write once: forced for one cycle, then released';
    const release = document.createElement('button');
    release.type = 'button';
    release.textContent = 'Release';
    release.disabled = true;
    const error = document.createElement('span');
    error.className = 'error';
    const act = async (path, body) => {
      error.textContent = '';
      try { await post(path, body); } catch (e) { error.textContent = e.message; }
    };
    force.onclick = () => act('/api/force', { variable: variable.path, value: literal(variable, input.value.trim()) });
    set.onclick = () => act('/api/set', { variable: variable.path, value: literal(variable, input.value.trim()) });
    release.onclick = () => act('/api/release', { variable: variable.path });
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') force.click(); });
    td.append(input, force, set, release, error);
    return { td, input, error, release, force, set };
  }

  // The tree's groups: blocks and structures start open, arrays folded (an
  // array of a thousand elements would bury the rest); a group keeps what
  // the user made of it when the run's hello comes again.
  function groupRow(step, depth, body, size) {
    if (!state.groupsSeen.has(step.key)) {
      state.groupsSeen.add(step.key);
      if (step.array) state.collapsed.add(step.key);
    }
    const tr = document.createElement('tr');
    tr.className = 'group' + (step.array ? ' array' : '');
    tr.dataset.path = step.key;
    tr.dataset.depth = depth;
    const td = document.createElement('td');
    td.colSpan = 7;
    td.style.paddingLeft = depth * 12 + 4 + 'px';
    // An array's group says how many elements it holds, folded or not.
    const count = step.array ? ' (' + size + ')' : '';
    const show = () => { td.textContent = (state.collapsed.has(step.key) ? '\u25B8 ' : '\u25BE ') + step.label + count; };
    show();
    tr.appendChild(td);
    tr.onclick = () => {
      if (state.collapsed.has(step.key)) state.collapsed.delete(step.key); else state.collapsed.add(step.key);
      show();
      applyFilter();
    };
    body.appendChild(tr);
    return tr;
  }

  function buildTable() {
    const body = document.querySelector('#vartable tbody');
    // The location column only for a program that has located variables:
    // the row's controls keep the room otherwise.
    $('vartable').classList.toggle('unlocated', !state.variables.some((v) => v.location));
    body.textContent = '';
    state.rows.clear();
    state.tableRows = [];
    const groups = new Set();
    const paths = talvaneTree.sort(state.variables.map((v) => v.path));
    const stepsOf = paths.map((p) => talvaneTree.steps(p));
    // The elements of every array: the distinct steps right under it.
    const children = new Map();
    for (const steps of stepsOf) {
      for (let k = 1; k < steps.length; ++k) {
        if (!steps[k - 1].array) continue;
        if (!children.has(steps[k - 1].key)) children.set(steps[k - 1].key, new Set());
        children.get(steps[k - 1].key).add(steps[k].key);
      }
    }
    paths.forEach((path, n) => {
      const variable = state.byPath.get(path);
      const steps = stepsOf[n];
      // The groups the row lies in, outermost first.
      const ancestors = steps.slice(0, -1).map((s) => s.key);
      steps.slice(0, -1).forEach((step, depth) => {
        if (groups.has(step.key)) return;
        groups.add(step.key);
        const tr = groupRow(step, depth, body, step.array ? children.get(step.key).size : 0);
        state.tableRows.push({ tr, path: step.key, ancestors: ancestors.slice(0, depth) });
      });
      const tr = document.createElement('tr');
      tr.className = 'var';
      tr.dataset.path = variable.path;
      const name = document.createElement('td');
      name.style.paddingLeft = (steps.length - 1) * 12 + 4 + 'px';
      name.textContent = steps[steps.length - 1].label;
      name.title = variable.path + ' (index ' + variable.index + ')';
      const type = document.createElement('td');
      type.textContent = variable.type;
      // An enumeration's values, which its row shows by name.
      if (variable.labels) {
        type.title = variable.labels.map((l) => l.name + ' = ' + l.value).join(', ');
        type.classList.add('enumeration');
      }
      // Where a located variable sits in the process image (%QX0.0), as
      // Modbus clients and the program's declaration name it.
      const location = document.createElement('td');
      location.className = 'location';
      location.textContent = variable.location || '';
      const value = document.createElement('td');
      value.className = 'value';
      value.textContent = variable.field === null ? '' : '-';
      const marks = document.createElement('td');
      marks.className = 'marks';
      // A variable without a trace field gets no updates: its one mark, set
      // by the names file, is drawn here once.
      if (variable.field === null && variable.retained) addMark(marks, 'r', 'R', 'retained');
      const traceCell = document.createElement('td');
      let check = null;
      if (variable.field !== null) {
        check = document.createElement('input');
        check.type = 'checkbox';
        check.setAttribute('aria-label', 'trace ' + variable.path);
        check.onchange = () => setWatched(variable.path, check.checked, control.error);
        traceCell.appendChild(check);
      }
      const control = forceControl(variable);
      tr.append(name, type, location, value, marks, traceCell, control.td);
      body.appendChild(tr);
      state.tableRows.push({ tr, path: variable.path, ancestors, variable: true });
      if (variable.field !== null) state.rows.set(variable.field, { tr, value, marks, check, ...control });
    });
    applyFilter();
  }

  // Shows the rows that the filter matches (and their groups), or, without
  // a filter, the rows that no folded group hides.
  function applyFilter() {
    const text = $('filter').value.trim().toLowerCase();
    const visibleGroups = new Set();
    const folded = (row) => row.ancestors.some((g) => state.collapsed.has(g));
    for (const row of state.tableRows) {
      if (!row.variable) continue;
      const match = text ? row.path.toLowerCase().includes(text) : !folded(row);
      row.tr.hidden = !match;
      if (match) for (const g of row.ancestors) visibleGroups.add(g);
    }
    for (const row of state.tableRows) {
      if (row.variable) continue;
      row.tr.hidden = text ? !visibleGroups.has(row.path) : folded(row);
    }
  }

  function addMark(cell, cls, letter, title) {
    const span = document.createElement('span');
    span.className = 'mark ' + cls;
    span.textContent = letter;
    span.title = title;
    cell.appendChild(span);
  }

  function showMarks(followed, forced) {
    const followedSet = new Set(followed);
    for (const [field, row] of state.rows) {
      const isForced = forced.has(field), isFollowed = followedSet.has(field);
      const variable = state.byField.get(field);
      row.marks.textContent = '';
      const mark = (cls, letter, title) => addMark(row.marks, cls, letter, title);
      if (isForced) mark('f', 'F', 'forced');
      if (isFollowed) mark('t', 'T', 'traced');
      if (variable.retained) mark('r', 'R', 'retained');
      row.tr.classList.toggle('forced', isForced);
      if (row.check && document.activeElement !== row.check) row.check.checked = isFollowed;
      if (row.release) row.release.disabled = !isForced;
    }
  }

  // ---- The watch list ----------------------------------------------------

  // Pending trace requests of this page: path -> { wanted, at }. Until the
  // run's updates agree (or a few seconds passed), they decide over what the
  // updates say the run follows.
  const WATCH_PENDING_MS = 3000;

  function keepWatchInAddress() {
    const next = talvaneWatch.address(location.href, state.watch);
    if (next !== location.pathname + location.search + location.hash) history.replaceState(null, '', next);
  }

  function wantedPending() {
    const out = new Map();
    for (const [path, p] of state.watchPending) out.set(path, p.wanted);
    return out;
  }

  // Puts a variable into the watch list or takes it out, and asks the run
  // to follow it or not; `error`: where a refusal is shown.
  async function setWatched(path, wanted, error) {
    const before = state.watch;
    if (wanted && !state.watch.includes(path)) state.watch = state.watch.concat([path]);
    if (!wanted) state.watch = state.watch.filter((p) => p !== path);
    state.watchPending.set(path, { wanted, at: Date.now() });
    keepWatchInAddress();
    makePlot();
    draw(true);
    try {
      await post('/api/trace', { variable: path, traced: wanted });
    } catch (e) {
      state.watchPending.delete(path);
      state.watch = before;
      keepWatchInAddress();
      makePlot();
      const variable = state.byPath.get(path);
      const row = variable && state.rows.get(variable.field);
      if (row && row.check) row.check.checked = !wanted;
      if (error) error.textContent = e.message;
    }
  }

  // At the hello: the variables the address's watch list names are followed
  // (names that this run does not have, or cannot trace, leave the list).
  function applyWatch() {
    state.watch = state.watch.filter((p) => {
      const v = state.byPath.get(p);
      return v && v.field !== null;
    });
    keepWatchInAddress();
    for (const path of state.watch) {
      state.watchPending.set(path, { wanted: true, at: Date.now() });
      post('/api/trace', { variable: path, traced: true }).catch(() => state.watchPending.delete(path));
    }
  }

  // An update says what the run follows: the list keeps its order, loses
  // what is no longer followed and gains what is newly followed (by the
  // command line, or another page).
  function followWatch(followedFields) {
    const followed = followedFields.map((f) => state.byField.get(f)).filter(Boolean).map((v) => v.path);
    const now = Date.now(), followedSet = new Set(followed);
    for (const [path, p] of state.watchPending) {
      if (followedSet.has(path) === p.wanted || now - p.at > WATCH_PENDING_MS) state.watchPending.delete(path);
    }
    const merged = talvaneWatch.merge(state.watch, followed, wantedPending());
    if (merged.join(',') !== state.watch.join(',')) {
      state.watch = merged;
      keepWatchInAddress();
    }
  }

  // ---- The waveform ------------------------------------------------------

  function addSamples(samples, followed) {
    const period = state.periodS;
    for (const field of followed) {
      if (!state.columns.has(field)) state.columns.set(field, new Array(state.times.length).fill(null));
    }
    if (samples.gap > 0 && state.times.length > 0 && samples.ticks.length > 0) {
      // Samples this page was too slow to get: a break in every line.
      state.times.push((samples.ticks[0] - 0.5) * period);
      for (const column of state.columns.values()) column.push(null);
    }
    for (let i = 0; i < samples.ticks.length; ++i) {
      state.times.push(samples.ticks[i] * period);
      for (const [field, column] of state.columns) {
        const series = samples.series[field];
        column.push(series !== undefined ? series[i] : null);
      }
    }
    const excess = state.times.length - state.maxPoints;
    if (excess > 0) {
      state.times.splice(0, excess);
      for (const column of state.columns.values()) column.splice(0, excess);
      if (state.cursorIdx !== null) state.cursorIdx = Math.max(0, state.cursorIdx - excess);
    }
  }

  // The fields of the lanes, in the watch list's order: those with a number
  // (a STRING is shown in the table only).
  function laneFields() {
    return state.watch.map((p) => state.byPath.get(p))
      .filter((v) => v && v.field !== null && v.kind !== 'string' && v.kind !== 'opaque')
      .map((v) => v.field);
  }

  const palette = ['#2060c0', '#c05010', '#208040', '#8030a0', '#b08000', '#008090', '#a02040', '#506070'];
  const LANE_PX = 40;        // a lane's height
  const MAX_LANES_TALL = 12; // more lanes share that height (the legend scrolls)

  function plotHeight(n) {
    const lanes = Math.max(2, n);
    return Math.round(Math.min(lanes * LANE_PX, MAX_LANES_TALL * LANE_PX)) + 40;
  }

  function laneLabel(v) { return v.path.split('.').slice(-2).join('.'); }

  // The legend: a row a lane with its colour, name, value (at the cursor,
  // or the newest) and the buttons that order the list or take a lane out.
  function buildLegend() {
    const list = $('lanes');
    list.textContent = '';
    state.lanes.forEach((lane, k) => {
      const li = document.createElement('li');
      li.dataset.path = lane.variable.path;
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = lane.color;
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = lane.label;
      name.title = lane.variable.path;
      const value = document.createElement('span');
      value.className = 'value';
      lane.valueCell = value;
      const button = (text, title, onclick, disabled) => {
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = text;
        b.title = title;
        b.disabled = disabled;
        b.onclick = onclick;
        return b;
      };
      const reorder = (delta) => () => {
        state.watch = talvaneWatch.move(state.watch, lane.variable.path, delta);
        keepWatchInAddress();
        makePlot();
        draw(true);
      };
      li.append(swatch, name, value,
                button('\u25B2', 'move up', reorder(-1), k === 0),
                button('\u25BC', 'move down', reorder(1), k === state.lanes.length - 1),
                button('\u00D7', 'stop watching', () => setWatched(lane.variable.path, false), false));
      list.appendChild(li);
    });
  }

  // The time and the values at the cursor; off the plot, the newest.
  function showCursor() {
    const n = state.times.length;
    const atCursor = state.cursorIdx !== null && state.cursorIdx < n;
    const idx = atCursor ? state.cursorIdx : n - 1;
    $('cursor').textContent = idx < 0 ? '' : (atCursor ? 'cursor at ' : 'newest ') + state.times[idx].toFixed(3) + ' s';
    for (const lane of state.lanes || []) {
      const column = state.columns.get(lane.field);
      const text = talvaneLanes.format(lane.variable, idx >= 0 && column ? column[idx] : null);
      if (lane.valueCell && lane.valueCell.textContent !== text) lane.valueCell.textContent = text;
    }
  }

  function makePlot() {
    const fields = laneFields();
    const key = fields.join(',');
    if (state.plotFields === key && (state.plot || !fields.length)) return;
    if (state.plot) { state.plot.destroy(); state.plot = null; }
    state.plotFields = key;
    state.cursorIdx = null;
    state.lanes = fields.map((f, k) => {
      const variable = state.byField.get(f);
      return { field: f, variable, color: palette[k % palette.length], label: laneLabel(variable), range: '', lo: 0, hi: 1 };
    });
    buildLegend();
    const target = $('plot');
    target.textContent = '';
    if (fields.length === 0) {
      target.innerHTML = '<p class="hint">Tick "trace" beside a variable to follow it here. Drag across the plot to zoom.</p>';
      return;
    }
    const n = fields.length;
    const series = [{ label: 'time', value: (u, v) => (v == null ? '-' : v.toFixed(3) + ' s') }];
    for (const lane of state.lanes) {
      series.push({
        label: lane.label,
        scale: 'y',
        stroke: lane.color,
        width: 1.5,
        // A value holds for its cycle: steps, as a logic analyser draws.
        paths: uPlot.paths.stepped({ align: 1 }),
        spanGaps: false,
      });
    }
    state.plot = new uPlot({
      width: Math.max(300, target.clientWidth - 4), height: plotHeight(n),
      scales: { x: { time: false }, y: { range: [0, n] } },
      // The y axis draws nothing: it keeps the gutter where the lanes'
      // names and ranges go.
      axes: [{ label: 'time (s)', size: 36 },
             { scale: 'y', size: 130, splits: () => [], values: () => [], grid: { show: false }, ticks: { show: false } }],
      cursor: { drag: { x: true, y: false }, points: { show: false } },
      legend: { show: false },
      series,
      hooks: {
        setSelect: [(u) => {
          if (u.select.width > 2) {
            const min = u.posToVal(u.select.left, 'x'), max = u.posToVal(u.select.left + u.select.width, 'x');
            state.live = false;
            state.view = [min, max];
            state.windowS = max - min;
            u.setSelect({ width: 0, height: 0 }, false);
            draw(true);
          }
        }],
        setCursor: [(u) => {
          state.cursorIdx = u.cursor.idx == null || u.cursor.left < 0 ? null : u.cursor.idx;
          showCursor();
        }],
        draw: [(u) => talvaneLanes.drawLabels(u, state.lanes)],
      },
    }, [[]], target);
    draw(true);
  }

  // The plot's data: each lane's column placed in its band, the numbers
  // scaled to their range in the time shown.
  function plotData() {
    const [min, max] = currentView();
    const [from, to] = talvaneLanes.visible(state.times, min, max);
    const n = state.lanes.length;
    const data = [state.times];
    state.lanes.forEach((lane, k) => {
      const column = state.columns.get(lane.field) || [];
      const isBool = lane.variable.kind === 'bool';
      if (!isBool) {
        const [lo, hi, constant] = talvaneLanes.range(column, from, to);
        lane.lo = lo;
        lane.hi = hi;
        lane.range = talvaneLanes.rangeText(lane.variable, lo, hi, constant);
      }
      data.push(talvaneLanes.place(column, isBool, k, n, lane.lo, lane.hi));
    });
    return data;
  }

  function draw(force) {
    if (state.plot && (!state.paused || force)) {
      state.plot.setData(plotData(), false);
      const [min, max] = currentView();
      state.plot.setScale('x', { min, max });
      $('window').textContent = (max - min).toFixed(2) + ' s shown' + (state.live ? ', live' : '') + (state.paused ? ', paused' : '');
    }
    showCursor();
  }

  // The time range shown: live, the newest windowS seconds (from the first
  // sample on while the run is younger than that); else the chosen range.
  function currentView() {
    const n = state.times.length;
    const last = n ? state.times[n - 1] : 0;
    if (!state.live && state.view) return state.view;
    return [n ? Math.max(state.times[0], last - state.windowS) : last - state.windowS, last];
  }

  $('pause').onclick = () => {
    state.paused = !state.paused;
    $('pause').classList.toggle('on', state.paused);
    draw(true);
  };
  $('live').onclick = () => { state.live = true; state.view = null; state.paused = false; $('pause').classList.remove('on'); draw(true); };
  const zoom = (factor) => {
    const [min, max] = currentView();
    const centre = state.live ? max : (min + max) / 2;
    state.windowS = Math.max(state.periodS * 4, (max - min) * factor);
    if (!state.live) state.view = [centre - state.windowS / 2, centre + state.windowS / 2];
    draw(true);
  };
  $('zoom-in').onclick = () => zoom(0.5);
  $('zoom-out').onclick = () => zoom(2);
  const pan = (direction) => {
    const [min, max] = currentView();
    const step = (max - min) / 2 * direction;
    state.live = false;
    state.view = [min + step, max + step];
    draw(true);
  };
  $('pan-left').onclick = () => pan(-1);
  $('pan-right').onclick = () => pan(1);
  window.addEventListener('resize', () => {
    if (state.plot) state.plot.setSize({ width: Math.max(300, $('plot').clientWidth - 4), height: plotHeight(state.lanes.length) });
  });

  // ---- Cycle statistics --------------------------------------------------

  function figure(list, name, value) {
    const dt = document.createElement('dt');
    dt.textContent = name;
    const dd = document.createElement('dd');
    dd.textContent = value;
    list.append(dt, dd);
  }

  function histogram(target, times) {
    target.textContent = '';
    if (!times || !times.count) { target.textContent = 'no cycles timed yet'; return; }
    const h = times.histogram;
    let first = h.findIndex((n) => n > 0), last = h.length - 1 - [...h].reverse().findIndex((n) => n > 0);
    const top = Math.max(...h);
    const floor = (i) => (i === 0 ? 0 : 2 ** (i - 1));
    const unit = (us) => (us >= 1000 ? us / 1000 + ' ms' : us + ' us');
    for (let i = first; i <= last; ++i) {
      const bar = document.createElement('div');
      bar.className = 'bar';
      const label = document.createElement('span');
      label.textContent = i === h.length - 1 ? '\u2265 ' + unit(floor(i)) : unit(floor(i)) + '\u2013';
      const fill = document.createElement('i');
      // A share of the panel's width, so that the bars fit however narrow it is.
      fill.style.width = Math.max(1, Math.round((h[i] / top) * 50)) + '%';
      const count = document.createElement('span');
      count.textContent = h[i];
      bar.append(label, fill, count);
      target.appendChild(bar);
    }
  }

  function showStats(stats) {
    const list = $('figures');
    list.textContent = '';
    const us = (v) => v.toFixed(1) + ' us';
    figure(list, 'cycles run', stats.cycles);
    figure(list, 'traces received', stats.traces);
    figure(list, 'traces missed', stats.missed);
    if (stats.latency) {
      figure(list, 'overruns', stats.overruns);
      figure(list, 'wake-up mean', us(stats.latency.mean_us));
      figure(list, 'wake-up max', us(stats.latency.max_us));
      figure(list, 'execution mean', us(stats.execution.mean_us));
      figure(list, 'execution max', us(stats.execution.max_us));
    }
    histogram($('hist-latency'), stats.latency);
    histogram($('hist-execution'), stats.execution);
  }

  // ---- The log -----------------------------------------------------------

  function showLog() {
    const level = +$('log-level').value;
    const list = $('records');
    list.textContent = '';
    for (const record of state.log) {
      if (record.level > level) continue;
      const li = document.createElement('li');
      li.className = 'l' + record.level;
      li.textContent = record.time + ' ' + record.level_name.padEnd(8) + ' tick ' + record.tick + '  ' + record.text;
      list.appendChild(li);
    }
  }
  $('log-level').onchange = showLog;
  $('note').onsubmit = async (e) => {
    e.preventDefault();
    $('note-error').textContent = '';
    try {
      await post('/api/log', { level: +$('note-level').value, text: $('note-text').value });
      $('note-text').value = '';
    } catch (err) { $('note-error').textContent = err.message; }
  };

  // ---- The connection ----------------------------------------------------

  function onHello(hello) {
    state.periodS = hello.period_ns / 1e9;
    state.variables = hello.variables;
    state.byField = new Map(hello.variables.filter((v) => v.field !== null).map((v) => [v.field, v]));
    state.byPath = new Map(hello.variables.map((v) => [v.path, v]));
    $('library').textContent = hello.library;
    $('period').textContent = 'cycle ' + +(hello.period_ns / 1e6).toFixed(3) + ' ms';
    for (const kind of ['vcd', 'csv']) {
      const link = $('dl-' + kind);
      link.hidden = !hello.downloads[kind];
      link.href = '/download/trace.' + kind + tokenQuery;
      link.setAttribute('download', 'talvane.' + kind);
    }
    state.times = [];
    state.columns = new Map();
    buildTable();
    applyWatch();
  }

  function onUpdate(update) {
    state.updates += 1;
    state.lastTick = update.tick;
    $('tick').textContent = 'tick ' + update.tick + ' (' + (update.tick * state.periodS).toFixed(2) + ' s)';
    update.values.forEach((value, field) => {
      const row = state.rows.get(field);
      if (row && value !== null && row.value.textContent !== value) row.value.textContent = value;
    });
    state.forced = new Set(update.forced);
    state.followed = update.followed;
    showMarks(update.followed, state.forced);
    followWatch(update.followed);
    addSamples(update.samples, update.followed);
    makePlot();
    draw(false);
    if (update.log.length) {
      for (const record of update.log) state.log.unshift(record);
      state.log.splice(1000);
      showLog();
    }
    showStats(update.stats);
  }

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    const socket = new WebSocket(scheme + location.host + '/ws' + tokenQuery);
    socket.onopen = () => { $('status').textContent = 'live'; $('status').className = 'status ok'; };
    socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.type === 'hello') onHello(message);
      else if (message.type === 'update') onUpdate(message);
      // Tells the monitor this page reads: while its slots are full, a
      // client that never says so gives way to a new one.
      if (socket.readyState === WebSocket.OPEN) socket.send('{"type":"read"}');
    };
    socket.onclose = () => {
      $('status').textContent = 'disconnected (the run may have ended)';
      $('status').className = 'status bad';
      setTimeout(connect, 2000);
    };
  }

  $('filter').addEventListener('input', applyFilter);
  connect();
})();
