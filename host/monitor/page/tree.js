// The variable table's tree: where a path's rows go. A path is split into
// its steps, each a group of the table: the blocks and structures at its
// points, an array at its first index and a nested array's element at
// each further one, so that RES0.P.A[2].Y sits under RES0, RES0.P,
// RES0.P.A (an array) and RES0.P.A[2] (a structure). Pure functions over
// paths; app.js draws the rows and folds the groups.
window.talvaneTree = (function () {
  'use strict';

  // The steps of a path: { key, label, array }, `key` the path up to and
  // including the step (the group's name), `label` what its row shows,
  // `array` whether the step's children are its elements. The last step is
  // the variable itself.
  function steps(path) {
    const out = [];
    let key = '';
    // Components at the points outside brackets; indexes hold no point.
    for (const component of path.split('.')) {
      const bracket = component.indexOf('[');
      const name = bracket < 0 ? component : component.slice(0, bracket);
      const indexes = bracket < 0 ? [] : component.slice(bracket).match(/\[[^\]]*\]/g) || [];
      key = key ? key + '.' + name : name;
      out.push({ key, label: name, array: indexes.length > 0 });
      indexes.forEach((index, k) => {
        key += index;
        out.push({ key, label: index, array: k + 1 < indexes.length });
      });
    }
    return out;
  }

  // The parts two paths are compared by: names as text, indexes as numbers,
  // so that A[2] comes before A[10] and M[1,2] before M[1,10].
  function parts(path) {
    const out = [];
    for (const step of steps(path)) {
      if (step.label.startsWith('[')) out.push(step.label.slice(1, -1).split(',').map(Number));
      else out.push(step.label);
    }
    return out;
  }

  function compareParts(a, b) {
    for (let i = 0; i < a.length && i < b.length; ++i) {
      const x = a[i], y = b[i];
      if (Array.isArray(x) && Array.isArray(y)) {
        for (let k = 0; k < x.length && k < y.length; ++k) if (x[k] !== y[k]) return x[k] - y[k];
        if (x.length !== y.length) return x.length - y.length;
      } else if (Array.isArray(x) !== Array.isArray(y)) {
        return Array.isArray(x) ? -1 : 1;
      } else if (x !== y) {
        return x < y ? -1 : 1;
      }
    }
    return a.length - b.length;
  }

  // The paths in the table's order: a group's rows together, names in
  // alphabetical order, elements in index order.
  function sort(paths) {
    const keyed = paths.map((p) => [parts(p), p]);
    keyed.sort((a, b) => compareParts(a[0], b[0]));
    return keyed.map((k) => k[1]);
  }

  return { steps, sort };
})();
