// The monitor's page: a live view of one run of the talvane host.
// Everything comes over one WebSocket (a hello with the variable table, then
// updates); force, release, trace changes and log notes go out as POST
// requests that carry the run's token from the page's address.
(function () {
  'use strict';

  const token = new URLSearchParams(location.search).get('token') || '';
  const tokenQuery = token ? '?token=' + encodeURIComponent(token) : '';
  const $ = (id) => document.getElementById(id);

  const state = {
    periodS: 0.02,
    variables: [],        // from the hello
    byField: new Map(),   // field -> variable
    rows: new Map(),      // field -> { tr, value, marks, check, input, error, release }
    collapsed: new Set(), // collapsed group paths
    followed: [],
    forced: new Set(),
    // Waveform data: times (s) and, per followed field, values aligned to them.
    times: [],
    columns: new Map(),
    maxPoints: 30000,
    paused: false,
    live: true,
    windowS: 10,
    view: null,           // [min, max] when not live
    plot: null,
    plotFields: '',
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
    release.onclick = () => act('/api/release', { variable: variable.path });
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') force.click(); });
    td.append(input, force, release, error);
    return { td, input, error, release, force };
  }

  function buildTable() {
    const body = document.querySelector('#vartable tbody');
    body.textContent = '';
    state.rows.clear();
    const groups = new Set();
    const sorted = [...state.variables].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
    for (const variable of sorted) {
      const parts = variable.path.split('.');
      for (let depth = 1; depth < parts.length; ++depth) {
        const group = parts.slice(0, depth).join('.');
        if (groups.has(group)) continue;
        groups.add(group);
        const tr = document.createElement('tr');
        tr.className = 'group';
        tr.dataset.path = group;
        tr.dataset.depth = depth - 1;
        const td = document.createElement('td');
        td.colSpan = 7;
        td.style.paddingLeft = (depth - 1) * 12 + 4 + 'px';
        td.textContent = '\u25BE ' + parts[depth - 1];
        tr.appendChild(td);
        tr.onclick = () => {
          if (state.collapsed.has(group)) state.collapsed.delete(group); else state.collapsed.add(group);
          td.textContent = (state.collapsed.has(group) ? '\u25B8 ' : '\u25BE ') + parts[depth - 1];
          applyFilter();
        };
        body.appendChild(tr);
      }
      const tr = document.createElement('tr');
      tr.className = 'var';
      tr.dataset.path = variable.path;
      const name = document.createElement('td');
      name.style.paddingLeft = (parts.length - 1) * 12 + 4 + 'px';
      name.textContent = parts[parts.length - 1];
      name.title = variable.path + ' (index ' + variable.index + ')';
      const type = document.createElement('td');
      type.textContent = variable.type;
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
        check.onchange = async () => {
          const wanted = check.checked;
          try { await post('/api/trace', { variable: variable.path, traced: wanted }); } catch (e) {
            check.checked = !wanted;
            control.error.textContent = e.message;
          }
        };
        traceCell.appendChild(check);
      }
      const control = forceControl(variable);
      tr.append(name, type, location, value, marks, traceCell, control.td);
      body.appendChild(tr);
      if (variable.field !== null) state.rows.set(variable.field, { tr, value, marks, check, ...control });
    }
    applyFilter();
  }

  function applyFilter() {
    const text = $('filter').value.trim().toLowerCase();
    const visibleGroups = new Set();
    const rows = document.querySelectorAll('#vartable tbody tr');
    const hiddenByCollapse = (path) => {
      const parts = path.split('.');
      for (let depth = 1; depth < parts.length; ++depth) {
        if (state.collapsed.has(parts.slice(0, depth).join('.'))) return true;
      }
      return false;
    };
    for (const tr of rows) {
      if (!tr.classList.contains('var')) continue;
      const path = tr.dataset.path;
      const match = text ? path.toLowerCase().includes(text) : !hiddenByCollapse(path);
      tr.hidden = !match;
      if (match) {
        const parts = path.split('.');
        for (let depth = 1; depth < parts.length; ++depth) visibleGroups.add(parts.slice(0, depth).join('.'));
      }
    }
    for (const tr of rows) {
      if (!tr.classList.contains('group')) continue;
      const path = tr.dataset.path;
      tr.hidden = text ? !visibleGroups.has(path) : hiddenByCollapse(path);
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
    }
  }

  function plotFields() {
    return state.followed.filter((f) => {
      const v = state.byField.get(f);
      return v && v.kind !== 'string' && v.kind !== 'opaque';
    });
  }

  function makePlot() {
    const fields = plotFields();
    const key = fields.join(',');
    if (state.plot && state.plotFields === key) return;
    if (state.plot) { state.plot.destroy(); state.plot = null; }
    state.plotFields = key;
    const target = $('plot');
    target.textContent = '';
    if (fields.length === 0) {
      target.innerHTML = '<p class="hint">Tick "trace" beside a variable to follow it here. Drag across the plot to zoom.</p>';
      return;
    }
    const bools = fields.filter((f) => state.byField.get(f).kind === 'bool');
    const palette = ['#2060c0', '#c05010', '#208040', '#8030a0', '#b08000', '#008090', '#a02040', '#506070'];
    const series = [{ label: 's' }];
    fields.forEach((f, n) => {
      const v = state.byField.get(f);
      const isBool = v.kind === 'bool';
      series.push({
        label: v.path.split('.').slice(-2).join('.'),
        scale: isBool ? 'lanes' : 'y',
        stroke: palette[n % palette.length],
        width: 1.5,
        paths: isBool ? uPlot.paths.stepped({ align: 1 }) : undefined,
        spanGaps: false,
        value: (u, val, si, idx) => {
          if (idx == null) return '-';
          const raw = state.columns.get(f)[idx];
          return raw == null ? '-' : isBool ? (raw ? 'TRUE' : 'FALSE') : String(+raw.toPrecision(6));
        },
      });
    });
    const width = Math.max(300, target.clientWidth - 4);
    state.plot = new uPlot({
      width, height: 300,
      scales: {
        x: { time: false },
        lanes: { range: [-0.3, Math.max(1, bools.length) * 1.5] },
      },
      axes: [
        { label: 'time (s)', size: 36 },
        { scale: 'y', label: fields.length > bools.length ? 'value' : '', show: fields.length > bools.length },
        { scale: 'lanes', show: false },
      ],
      cursor: { drag: { x: true, y: false } },
      legend: { live: true },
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
      },
    }, [[]], target);
    state.laneOf = new Map(bools.map((f, n) => [f, n]));
    draw(true);
  }

  function plotData() {
    const fields = plotFields();
    const data = [state.times];
    for (const f of fields) {
      const column = state.columns.get(f) || [];
      const lane = state.laneOf && state.laneOf.get(f);
      if (lane !== undefined) data.push(column.map((v) => (v == null ? null : lane * 1.5 + (v ? 1 : 0))));
      else data.push(column);
    }
    return data;
  }

  function draw(force) {
    if (!state.plot || (state.paused && !force)) return;
    state.plot.setData(plotData(), false);
    const [min, max] = currentView();
    state.plot.setScale('x', { min, max });
    $('window').textContent = (max - min).toFixed(2) + ' s shown' + (state.live ? ', live' : '') + (state.paused ? ', paused' : '');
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
    if (state.plot) state.plot.setSize({ width: Math.max(300, $('plot').clientWidth - 4), height: 300 });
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
      fill.style.width = Math.max(1, Math.round((h[i] / top) * 160)) + 'px';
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
    const changed = update.followed.join(',') !== state.followed.join(',');
    state.followed = update.followed;
    showMarks(update.followed, state.forced);
    addSamples(update.samples, update.followed);
    if (changed) makePlot();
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
