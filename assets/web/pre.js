// Runs inside the game's module before main: the data folder is IndexedDB's, read in full before
// the first frame; every change the game makes is written back as one IndexedDB transaction.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('pinpick-data');
  FS.syncfs(true, function (err) {
    // The game then starts on an empty folder and tells the player that it cannot keep a save.
    if (err) Module['pinpickStorageFault'] = String(err);
    removeRunDependency('pinpick-data');
  });
});

// One sync at a time; a change during one is written by the next, right after it.
(function () {
  var running = false;
  var again = false;
  var waiting = [];
  Module['pinpickPersist'] = function () {
    if (running) {
      again = true;
      return;
    }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      // A file that went between the listing and its reading, or storage that is full for now:
      // tried again a second later, and told once.
      if (err) {
        if (!Module['pinpickWriteFault']) {
          console.warn('pinpick: writing to the browser\'s storage failed, trying again: ' + err);
        }
        Module['pinpickWriteFault'] = String(err);
        running = true;
        setTimeout(function () {
          running = false;
          Module['pinpickPersist']();
        }, 1000);
        return;
      }
      Module['pinpickWriteFault'] = '';
      if (again) {
        again = false;
        Module['pinpickPersist']();
        return;
      }
      Module['pinpickWrites'] = (Module['pinpickWrites'] || 0) + 1;
      var done = waiting;
      waiting = [];
      done.forEach(function (resolve) { resolve(); });
    });
  };
  // Resolves once every change made so far is in IndexedDB (the page's tests wait on it).
  Module['pinpickPersisted'] = function () {
    return new Promise(function (resolve) {
      if (!running && !again) resolve();
      else waiting.push(resolve);
    });
  };
})();

// Sound starts at the first tap or key, as browsers require: OpenAL's context is resumed then
// (touchstart, which OpenAL listens for itself, does not count as one on every browser).
['pointerup', 'touchend', 'click', 'keydown'].forEach(function (type) {
  window.addEventListener(type, function () {
    var ctx = typeof AL !== 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx;
    if (ctx && ctx.state === 'suspended') ctx.resume();
  }, true);
});

// The browser's back gesture is the game's back key while the game has a use for it (a panel
// to close): an entry of our own in the history takes the gesture, and is put back after each.
// Where the game has none (the main menu), the gesture leaves the page as usual.
(function () {
  var guarded = false;
  function guard() {
    if (guarded) return;
    guarded = true;
    history.pushState({pinpick: true}, '');
  }
  // Browsers skip history entries made before the player has touched the page.
  window.addEventListener('pointerup', guard, true);
  window.addEventListener('keydown', guard, true);
  window.addEventListener('popstate', function () {
    if (!guarded) return;
    guarded = false;
    if (Module['_pinpick_back']) Module['_pinpick_back']();
  });
  Module['pinpickBackDone'] = function (taken) {
    if (taken) guard();
    else history.back();
  };
})();
