// The page's side of the game, run before the game's code starts (linked with --pre-js).
//
// - The command line is the page's query string: each option by its long name without the
//   dashes, values URL-encoded (?scene=GamePlaySceneFaceSpa&script=qa/facespa.qa&trace=console&fast).
//   A relative script is one of the page's own assets; trace=console writes each trace line as
//   one console.log call.
// - The data folder (settings store, photo, downloads) lives on IndexedDB: /data is read from it
//   before the game starts, and written back a moment after the game writes (one write-back for a
//   burst of writes), when the page is hidden and when it is left.
// - The page's events reach the game as the phone's would: a hidden page is the application
//   going to the background, the browser's back (the phone's back button) is the back key.
// - When the run ends, window.tuftwickExit holds the exit status and the title ends " (exit N)".
var tuftwickPage = (function () {
  var DATA = '/data';
  var SYNC_DELAY_MS = 400;

  function argumentsFromQuery(search) {
    var args = [];
    var query = (search || '').replace(/^\?/, '');
    if (!query) return args;
    query.split('&').forEach(function (part) {
      if (!part) return;
      var eq = part.indexOf('=');
      var decode = function (s) { return decodeURIComponent(s.replace(/\+/g, ' ')); };
      var name = decode(eq < 0 ? part : part.slice(0, eq));
      if (eq < 0) {
        args.push('--' + name);
        return;
      }
      var value = decode(part.slice(eq + 1));
      if (name === 'trace' && value === 'console') value = '-';
      if (name === 'script' && value && value.charAt(0) !== '/') value = '/assets/' + value;
      args.push('--' + name + '=' + value);
    });
    return args;
  }

  // --- the saved data folder ---------------------------------------------------------------
  // Each changed path is written back on its own, in one IndexedDB transaction started at once
  // (the database stays open from the first read), so a page closed right after a write still
  // saves it: the browser finishes a transaction the page started.
  var dirty = new Set(), timer = 0, mounted = false;
  function syncOut() {
    if (timer) clearTimeout(timer);
    timer = 0;
    if (!mounted || dirty.size === 0) return;
    var paths = Array.from(dirty);
    dirty.clear();
    var failed = function (why) {
      paths.forEach(function (p) { dirty.add(p); });
      console.warn('tuftwick: the saved data could not be written to IndexedDB: ' + why);
    };
    IDBFS.getDB(DATA, function (err, db) {
      if (err) return failed(err);
      var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
      var store = tx.objectStore(IDBFS.DB_STORE_NAME);
      tx.onerror = function (e) {
        e.preventDefault();
        failed(tx.error);
      };
      paths.forEach(function (path) {
        if (!FS.analyzePath(path).exists) {
          store.delete(path);
          return;
        }
        IDBFS.loadLocalEntry(path, function (e, entry) {
          if (!e) store.put(entry, path);
        });
      });
      // Committed now, not when the page's task ends (which a closing page may not see).
      if (tx.commit) tx.commit();
    });
  }
  function changed(path) {
    if (!path || String(path).indexOf(DATA + '/') !== 0) return;
    dirty.add(String(path));
    if (!timer) timer = setTimeout(syncOut, SYNC_DELAY_MS);
  }
  // Every change to a file or folder under /data goes through one of these.
  function watchWrites() {
    var byStream = function (s) { return s && s.path; };
    var byFd = function (fd) {
      var s = FS.getStream(fd);
      return s && s.path;
    };
    // A file closed, or moved into place under its name (a PNG is written aside and renamed).
    var closed = function (s) {
      if (s && s.path && String(s.path).indexOf(DATA + '/') === 0 && Module.onDataFileWritten)
        Module.onDataFileWritten(s.path);
      return s && s.path;
    };
    var ops = {
      write: byStream, close: closed, ftruncate: byFd,
      rename: function (a, b) { return closed({ path: b }); }, unlink: String, rmdir: String, mkdir: String,
      mkdirTree: String,
      truncate: String, symlink: function (a, b) { return b; }
    };
    Object.keys(ops).forEach(function (name) {
      var original = FS[name];
      FS[name] = function () {
        var result = original.apply(FS, arguments);
        changed(ops[name].apply(null, arguments));
        if (name === 'rename') changed(arguments[0]);
        return result;
      };
    });
  }
  function mountData() {
    FS.mkdir(DATA);
    FS.mount(IDBFS, {}, DATA);
    // The game's data folder is $XDG_DATA_HOME/tuftwick.
    ENV.XDG_DATA_HOME = DATA;
    addRunDependency('tuftwick-saved-data');
    FS.syncfs(true, function (err) {
      if (err) console.warn('tuftwick: the saved data could not be read from IndexedDB: ' + err);
      mounted = true;
      watchWrites();
      // What an earlier visit saved (the photo) is offered again.
      var saved = DATA + '/tuftwick';
      if (Module.onDataFileWritten && FS.analyzePath(saved).exists) {
        FS.readdir(saved).forEach(function (name) {
          if (name !== '.' && name !== '..') Module.onDataFileWritten(saved + '/' + name);
        });
      }
      removeRunDependency('tuftwick-saved-data');
    });
  }

  // --- the page's events ---------------------------------------------------------------------
  function running() { return typeof runtimeInitialized !== 'undefined' && runtimeInitialized; }
  function listen() {
    if (typeof document === 'undefined') return;
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden') syncOut();
      if (running()) _tuftwick_web_visibility(document.visibilityState === 'hidden' ? 1 : 0);
    });
    window.addEventListener('pagehide', syncOut);
    // The phone's back button walks the browser's history: one entry of our own catches it.
    if (window.history && history.pushState) {
      history.pushState({ tuftwick: true }, '');
      window.addEventListener('popstate', function () {
        history.pushState({ tuftwick: true }, '');
        if (running()) _tuftwick_web_back();
      });
    }
  }

  function ended(status) {
    if (typeof window === 'undefined' || window.tuftwickExit !== undefined) return;
    window.tuftwickExit = status;
    document.title = document.title + ' (exit ' + status + ')';
    syncOut();
    if (Module.onGameEnded) Module.onGameEnded(status);
  }

  Module.arguments = Module.arguments || argumentsFromQuery(typeof location !== 'undefined' ? location.search : '');
  Module.preRun = [].concat(Module.preRun || [], [mountData]);
  Module.onGameExit = ended;
  // exit() (the game's own quit, a failed start) ends here; the page stays.
  Module.quit = function (status, toThrow) {
    ended(status);
    throw toThrow;
  };
  listen();
  return { argumentsFromQuery: argumentsFromQuery, syncOut: syncOut, dirty: dirty };
})();
