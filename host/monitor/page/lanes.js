// The waveform's lanes, as a logic analyser draws them: every followed
// variable on a band of its own, top to bottom in the watch list's order; a
// BOOL as a 0/1 step in its band, every number scaled to the range it takes
// in the time shown, so that each fills its own band whatever its unit.
// Pure functions over the page's columns; app.js draws with them.
window.talvaneLanes = (function () {
  'use strict';

  // Lane k of n (0 at the top) spans [n-1-k, n-k) on the plot's one y scale.
  const base = (k, n) => n - 1 - k;
  const BOOL_LOW = 0.2, BOOL_SPAN = 0.55;   // a BOOL's 0 and 1 inside its band
  const NUMBER_LOW = 0.12, NUMBER_SPAN = 0.7;

  // [from, to) of the samples whose time lies in [min, max], by bisection
  // (times ascend).
  function visible(times, min, max) {
    const bisect = (t) => {
      let lo = 0, hi = times.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (times[mid] < t) lo = mid + 1; else hi = mid;
      }
      return lo;
    };
    return [Math.max(0, bisect(min) - 1), Math.min(times.length, bisect(max) + 1)];
  }

  // The range of a number's values in [from, to): [lo, hi, constant], never
  // empty (a constant sits in the middle of its band; no values, [0, 1]).
  function range(column, from, to) {
    let lo = Infinity, hi = -Infinity;
    for (let i = from; i < to; ++i) {
      const v = column[i];
      if (v == null) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    if (lo === Infinity) return [0, 1, false];
    if (lo === hi) {
      const pad = Math.abs(lo) / 2 || 1;
      return [lo - pad, hi + pad, true];
    }
    return [lo, hi, false];
  }

  // A column as y values of lane k of n; a gap stays a gap.
  function place(column, isBool, k, n, lo, hi) {
    const b = base(k, n);
    if (isBool) return column.map((v) => (v == null ? null : b + BOOL_LOW + (v ? BOOL_SPAN : 0)));
    const span = hi - lo;
    return column.map((v) => (v == null ? null : b + NUMBER_LOW + NUMBER_SPAN * ((v - lo) / span)));
  }

  // A value as the legend and the cursor show it.
  function format(variable, raw) {
    if (raw == null) return '-';
    switch (variable.kind) {
      case 'bool': return raw ? 'TRUE' : 'FALSE';
      case 'time': return +raw.toFixed(6) + ' s';
      case 'real': return String(+raw.toPrecision(6));
      default: {
        // An enumeration's number by its label, as the table shows it.
        const label = variable.labels && variable.labels.find((l) => l.value === raw);
        return label ? label.name : String(raw);
      }
    }
  }

  // A range for the lane's label: the bottom and top of its band, or the
  // one value of a constant (which range() put in the middle).
  function rangeText(variable, lo, hi, constant) {
    if (variable.kind === 'bool') return '';
    const f = (v) => (variable.kind === 'real' || variable.kind === 'time' ? +v.toPrecision(4) : Math.round(v));
    if (constant) return 'constant ' + f((lo + hi) / 2);
    return f(lo) + ' \u2026 ' + f(hi);
  }

  // The text cut to `width` pixels, with an ellipsis where it was cut.
  function cut(ctx, text, width) {
    if (ctx.measureText(text).width <= width) return text;
    let n = text.length;
    while (n > 1 && ctx.measureText('\u2026' + text.slice(text.length - n)).width > width) --n;
    return '\u2026' + text.slice(text.length - n);  // the end of a path says the most
  }

  // Draws each lane's separator, and its name and range in the gutter left
  // of the plot (a uPlot draw hook; the hidden y axis keeps the gutter).
  function drawLabels(u, lanes) {
    const ctx = u.ctx;
    const n = lanes.length;
    const dpr = window.devicePixelRatio || 1;
    const gutter = u.bbox.left - 8 * dpr;
    ctx.save();
    ctx.textBaseline = 'top';
    ctx.textAlign = 'left';  // the axes leave theirs set
    for (let k = 0; k < n; ++k) {
      const top = u.valToPos(base(k, n) + 1, 'y', true);
      const bottom = u.valToPos(base(k, n), 'y', true);
      if (k > 0) {
        ctx.strokeStyle = '#d8dde5';
        ctx.lineWidth = dpr;
        ctx.beginPath();
        ctx.moveTo(2 * dpr, top);
        ctx.lineTo(u.bbox.left + u.bbox.width, top);
        ctx.stroke();
      }
      const lane = lanes[k];
      ctx.font = 11 * dpr + 'px system-ui, sans-serif';
      ctx.fillStyle = lane.color;
      ctx.fillText(cut(ctx, lane.label, gutter), 4 * dpr, top + 2 * dpr);
      if (lane.range && bottom - top >= 26 * dpr) {
        ctx.font = 10 * dpr + 'px ui-monospace, monospace';
        ctx.fillStyle = '#6b7585';
        ctx.fillText(cut(ctx, lane.range, gutter), 4 * dpr, top + 15 * dpr);
      }
    }
    ctx.restore();
  }

  return { base, visible, range, place, format, rangeText, drawLabels };
})();
