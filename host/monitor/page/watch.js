// The page's watch list: the variables the waveform shows and their order,
// kept in the page's address (`watch=PATH,PATH,...`) beside the token, so
// that a bookmark opens the same lanes. Pure functions over paths; app.js
// traces what the list names and follows what the run follows.
window.talvaneWatch = (function () {
  'use strict';

  // The list an address holds (paths in their order, each once). A comma
  // inside brackets is an element's (M[1,2]), not the list's.
  function read(search) {
    const text = new URLSearchParams(search).get('watch') || '';
    const seen = new Set();
    return text.split(/,(?![^[\]]*\])/).map((p) => p.trim()).filter((p) => p && !seen.has(p) && seen.add(p));
  }

  // The address with the list in it; the other parameters stay as they were.
  function address(href, list) {
    const url = new URL(href);
    if (list.length) url.searchParams.set('watch', list.join(','));
    else url.searchParams.delete('watch');
    // Paths are letters, digits, '_', '.' and an element's [1,2]: the
    // commas may stay readable (read tells the two kinds apart).
    return url.pathname + url.search.replace(/%2C/gi, ',') + url.hash;
  }

  // The list after an update of what the run follows: what stopped being
  // followed leaves, what is newly followed joins at the end. `pending` maps
  // the paths whose trace request is still on its way to what it asked
  // (true: follow), which decides for them.
  function merge(list, followed, pending) {
    const now = new Set(followed.filter((p) => pending.get(p) !== false));
    for (const [p, wanted] of pending) if (wanted) now.add(p);
    const kept = list.filter((p) => now.has(p));
    const inList = new Set(kept);
    return kept.concat(followed.filter((p) => now.has(p) && !inList.has(p)));
  }

  // The list with `path` moved up (-1) or down (+1) by one.
  function move(list, path, delta) {
    const at = list.indexOf(path), to = at + delta;
    if (at < 0 || to < 0 || to >= list.length) return list;
    const out = list.slice();
    out.splice(at, 1);
    out.splice(to, 0, path);
    return out;
  }

  return { read, address, merge, move };
})();
