// Runs before the game's main in the page: the storage folder, the command line from the address,
// the bot's finger as the page's own touch events, and the first touch that starts the sound.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  // "?autoplay&levels=1" becomes "--autoplay --levels 1"; the tracker is the one that served the page.
  var args = ['--data-dir', '/data', '--tracker', location.origin + '/tracker'];
  new URLSearchParams(location.search).forEach(function (value, name) {
    args.push('--' + name);
    if (value !== '') args.push(value);
  });
  Module.arguments = args;
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    // The preference store lives in IndexedDB: loaded before main, synced after every commit.
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    if (Module.secretKey) ENV.HUSHVALE_GM_SECRET_KEY = Module.secretKey;
    addRunDependency('storage');
    FS.syncfs(true, function (error) {
      if (error) console.warn('storage: ' + error);
      removeRunDependency('storage');
    });
  });
  var syncing = false, again = false;
  Module.persistFiles = function () {
    // One sync at a time; writes during a sync are taken by one more after it.
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      if (error) console.warn('storage: ' + error);
      syncing = false;
      Module.syncs = (Module.syncs || 0) + 1;
      if (again) { again = false; Module.persistFiles(); }
    });
  };
  // Browsers start sound only after a touch, a click or a key: each one resumes what is suspended. The
  // game's sounds wait in the suspended context meanwhile, so none is lost.
  var resumeAudio = function () {
    if (typeof AL === 'undefined' || !AL.contexts) return;
    for (var id in AL.contexts) {
      var context = AL.contexts[id];
      if (context && context.audioCtx && context.audioCtx.state === 'suspended') context.audioCtx.resume();
    }
  };
  ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
    document.addEventListener(type, resumeAudio, true);
  });
  // The bot's finger: touches dispatched on the canvas, taken by the game like a player's.
  Module.botTouch = function (phase, x, y) {
    var canvas = document.getElementById('canvas');
    var rect = canvas.getBoundingClientRect();
    var touch = new Touch({ identifier: 7, target: canvas, clientX: rect.left + x, clientY: rect.top + y,
                            pageX: rect.left + x + window.scrollX, pageY: rect.top + y + window.scrollY });
    var type = ['touchstart', 'touchmove', 'touchend'][phase];
    var down = phase !== 2 ? [touch] : [];
    canvas.dispatchEvent(new TouchEvent(type, { touches: down, targetTouches: down, changedTouches: [touch],
                                                bubbles: true, cancelable: true }));
  };
})();
