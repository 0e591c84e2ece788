// The page around the programs: it loads one program's WebAssembly module,
// puts drive C: (the shipped pictures, or the user's) and the console fonts
// into the module's file system, runs the program's main() and serves its
// web backend (host/web/web_backend.cpp): frames onto the canvas, key
// presses from the canvas, sleeps that give the browser its turn, console
// lines and the exit code under the canvas.
//
// Page parameters: program=stretch1|stretch2|stretch3 starts that program;
// keys=SCRIPT and fps=N are passed on as the host options --keys and --fps;
// picture=none leaves the program's picture out of drive C:; test=1 (for
// the tests) shows the screen 1:1, runs on the scripted keyboard and its
// virtual clock, and records every frame as the canvas shows it.
'use strict';

(() => {
  const kPrograms = {
    stretch1: 'zips/gen3.pcx',
    stretch2: 'windows/s_dragon.pcx',
    stretch3: 'qwork/vornix1.pcx',
  };
  const kFontFolder = '/usr/share/consolefonts';
  const kMaxPictureBytes = 4 << 20;

  const params = new URLSearchParams(location.search);
  const program = Object.hasOwn(kPrograms, params.get('program')) ? params.get('program') : null;
  const testMode = params.get('test') === '1';

  const $ = (id) => document.getElementById(id);
  const canvas = $('canvas');
  const screenBox = $('screen');
  const statusLine = $('status');
  const consoleBox = $('console');
  const runAgain = $('run-again');

  // What the tests and the measurements read.
  const page = {
    state: 'idle',  // loading, running, ended, failed
    exitCode: null,
    lines: [],      // console lines
    errors: [],     // standard error lines
    frames: [],     // under test: each new frame as the canvas showed it
    stats: {newFrames: 0, presented: 0, titleShownAt: null},
    runs: 0,
  };
  window.scalerPage = page;

  // ---- the canvas ----

  const ctx = canvas.getContext('2d', {alpha: false, willReadFrequently: testMode});
  const source = document.createElement('canvas');
  const sourceCtx = source.getContext('2d');
  const prescaled = document.createElement('canvas');
  const prescaledCtx = prescaled.getContext('2d');
  let picture = null;  // the last ImageData shown
  let pictureFrame = 0;
  let presentPending = false;
  let layout = null;  // where present() put the picture

  // The text cursor, which the page blinks: on for 16 VGA frames, then off
  // for 16, in rows 14 and 15 of its 9x16 cell.
  const kBlinkMs = 16000 / 70;
  const kCell = {width: 9, height: 16, cursorRow: 14, cursorRows: 2};
  const blinkStart = performance.now();
  let cursor = null;  // {row, column, rgb} in text mode
  let blinkTimer = 0;

  const cursorOn = () => Math.floor((performance.now() - blinkStart) / kBlinkMs) % 2 === 0;

  // The picture with the cursor, at 1:1, onto the source canvas.
  function drawSource(x, y, width, height) {
    sourceCtx.putImageData(picture, 0, 0, x, y, width, height);
    if (!cursor || !cursorOn()) return;
    sourceCtx.fillStyle = '#' + cursor.rgb.toString(16).padStart(6, '0');
    sourceCtx.fillRect(cursor.column * kCell.width, cursor.row * kCell.height + kCell.cursorRow,
                       kCell.width, kCell.cursorRows);
  }

  // The picture 4:3, letterboxed: enlarged by whole factors with
  // nearest-neighbour (so that every pixel stays sharp), then brought to
  // the letterbox's size by one smoothed step.
  function present() {
    presentPending = false;
    if (!picture) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    let boxWidth = width;
    let boxHeight = Math.round((width * 3) / 4);
    if (boxHeight > height) {
      boxHeight = height;
      boxWidth = Math.round((height * 4) / 3);
    }
    const x = (width - boxWidth) >> 1;
    const y = (height - boxHeight) >> 1;
    const fx = Math.max(1, Math.ceil(boxWidth / picture.width));
    const fy = Math.max(1, Math.ceil(boxHeight / picture.height));
    if (source.width !== picture.width || source.height !== picture.height) {
      source.width = picture.width;
      source.height = picture.height;
    }
    drawSource(0, 0, picture.width, picture.height);
    if (prescaled.width !== picture.width * fx || prescaled.height !== picture.height * fy) {
      prescaled.width = picture.width * fx;
      prescaled.height = picture.height * fy;
    }
    prescaledCtx.imageSmoothingEnabled = false;
    prescaledCtx.drawImage(source, 0, 0, prescaled.width, prescaled.height);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, width, height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'low';
    ctx.drawImage(prescaled, x, y, boxWidth, boxHeight);
    layout = {x, y, fx, fy, kx: boxWidth / prescaled.width, ky: boxHeight / prescaled.height};
    page.stats.presented++;
    if (pictureFrame === 1 && page.stats.titleShownAt === null)
      page.stats.titleShownAt = performance.now();
    scheduleBlink();
  }

  function scheduleBlink() {
    clearTimeout(blinkTimer);
    if (!cursor || testMode || page.state !== 'running') return;
    const t = performance.now() - blinkStart;
    blinkTimer = setTimeout(blink, (Math.floor(t / kBlinkMs) + 1) * kBlinkMs - t + 1);
  }

  // The cursor's cell alone through the same two steps, with a margin for
  // the smoothing: a blink costs next to nothing.
  function blink() {
    if (!cursor || !layout) return;
    const {x, y, fx, fy, kx, ky} = layout;
    const margin = 2;
    const sx = Math.max(0, cursor.column * kCell.width - margin);
    const sy = Math.max(0, cursor.row * kCell.height - margin);
    const sw = Math.min(picture.width, (cursor.column + 1) * kCell.width + margin) - sx;
    const sh = Math.min(picture.height, (cursor.row + 1) * kCell.height + margin) - sy;
    drawSource(sx, sy, sw, sh);
    prescaledCtx.drawImage(source, sx, sy, sw, sh, sx * fx, sy * fy, sw * fx, sh * fy);
    const left = Math.floor(x + sx * fx * kx), top = Math.floor(y + sy * fy * ky);
    const right = Math.ceil(x + (sx + sw) * fx * kx), bottom = Math.ceil(y + (sy + sh) * fy * ky);
    ctx.drawImage(prescaled, (left - x) / kx, (top - y) / ky, (right - left) / kx,
                  (bottom - top) / ky, left, top, right - left, bottom - top);
    scheduleBlink();
  }

  function schedulePresent() {
    if (presentPending) return;
    presentPending = true;
    requestAnimationFrame(present);
  }

  // FNV-1a over the RGBA bytes: the tests compare it with the capture's.
  function hash(bytes) {
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193);
    return h >>> 0;
  }

  // Under test: the picture 1:1, drawn at once, and read back.
  function presentForTest(number, clockMs, text) {
    if (canvas.width !== picture.width || canvas.height !== picture.height) {
      canvas.width = picture.width;
      canvas.height = picture.height;
    }
    ctx.putImageData(picture, 0, 0);
    if (number <= 0) return;
    const shown = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    page.frames.push({
      number,
      clockMs,
      mode: picture.width === 320 ? '13h' : '3',
      width: canvas.width,
      height: canvas.height,
      hash: hash(shown),
      text: text ? String.fromCharCode(...text) : null,
    });
  }

  new ResizeObserver(() => { if (!testMode) schedulePresent(); }).observe(canvas);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screenBox.requestFullscreen) screenBox.requestFullscreen().catch(() => {});
    canvas.focus();
  }
  document.addEventListener('fullscreenchange', schedulePresent);

  // ---- the keyboard ----

  const keys = [];  // {code, mods} not yet taken by the program
  let waker = null;  // ends the program's current sleep early

  function pushKey(code, mods) {
    keys.push({code, mods});
    if (waker) waker();
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
        (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0) |
        (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
  }

  // While the canvas has focus its keys are the PC's: the browser's own
  // actions for them (help, reload, scrolling, going back) are kept from it.
  // F11 is full screen; F12 and the system's own keys stay the browser's.
  canvas.addEventListener('keydown', (e) => {
    if (e.code === 'F11') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.code === 'F12' || e.metaKey) return;
    e.preventDefault();
    pushKey(e.code, modifiers(e));
  });
  canvas.addEventListener('pointerdown', () => canvas.focus());

  $('ctrl-break').addEventListener('click', () => {
    pushKey('Pause', 2);
    canvas.focus();
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);
  for (const button of document.querySelectorAll('#touch-keys button')) {
    button.addEventListener('click', () => {
      pushKey(button.dataset.code, 0);
      canvas.focus();
    });
  }
  if (window.matchMedia('(any-pointer: coarse)').matches)
    $('touch-keys').hidden = false;

  // ---- the console and the status ----

  function addLine(text, isError) {
    (isError ? page.errors : page.lines).push(text);
    const line = document.createElement('div');
    line.textContent = text;
    if (isError) line.className = 'err';
    consoleBox.append(line);
    consoleBox.scrollTop = consoleBox.scrollHeight;
  }

  function setStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.classList.toggle('error', !!isError);
  }

  // ---- files ----

  let manifest = null;  // the site's files.json: drive C: and the fonts
  const fileCache = new Map();
  let userPicture = null;  // {name, bytes}

  async function fetchBytes(url) {
    if (!fileCache.has(url)) {
      fileCache.set(url, fetch(url).then((r) => {
        if (!r.ok) throw new Error(`${url}: ${r.status}`);
        return r.arrayBuffer();
      }).then((b) => new Uint8Array(b)));
    }
    return fileCache.get(url);
  }

  function makeFolders(FS, path) {
    let at = '';
    for (const part of path.split('/').filter(Boolean)) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* there already */ }
    }
  }

  function writeFile(FS, path, bytes) {
    makeFolders(FS, path.slice(0, path.lastIndexOf('/')));
    FS.writeFile(path, bytes);
  }

  // Drive C: as shipped, with the user's picture in place of the
  // program's, or without it for picture=none.
  async function fillFileSystem(FS) {
    const own = kPrograms[program];
    for (const file of manifest.drive) {
      if (file.toLowerCase() === own && params.get('picture') === 'none') continue;
      const bytes = file.toLowerCase() === own && userPicture ? userPicture.bytes :
                                                                await fetchBytes(`C/${file}`);
      writeFile(FS, `/C/${file}`, bytes);
    }
    if (userPicture && !manifest.drive.some((f) => f.toLowerCase() === own))
      writeFile(FS, `/C/${own}`, userPicture.bytes);
    // Stored uncompressed; the font reader takes them as they are.
    for (const font of manifest.fonts)
      writeFile(FS, `${kFontFolder}/${font}.gz`, await fetchBytes(`fonts/${font}`));
  }

  async function takePicture(file) {
    if (!file) return;
    if (file.size > kMaxPictureBytes) {
      setStatus(`${file.name} is too large for a PCX picture of 320×200`, true);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    // PNG and JPEG need the picture tool first; anything else goes to the
    // program's loader as it is, as a file on the PC's disk would.
    const png = bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4E && bytes[3] === 0x47;
    const jpeg = bytes[0] === 0xFF && bytes[1] === 0xD8;
    if (png || jpeg) {
      setStatus(`${file.name} is a ${png ? 'PNG' : 'JPEG'} picture: pcxtool turns it into a PCX ` +
                'of 320×200 in 256 colours for the programs', true);
      return;
    }
    userPicture = {name: file.name, bytes};
    $('picture-name').textContent = `showing ${file.name}`;
    restart();
  }

  $('picture').addEventListener('change', (e) => takePicture(e.target.files[0]));
  for (const type of ['dragover', 'drop'])
    document.addEventListener(type, (e) => e.preventDefault());
  screenBox.addEventListener('dragover', () => screenBox.classList.add('dropping'));
  screenBox.addEventListener('dragleave', (e) => {
    if (!screenBox.contains(e.relatedTarget)) screenBox.classList.remove('dropping');
  });
  screenBox.addEventListener('drop', (e) => {
    screenBox.classList.remove('dropping');
    takePicture(e.dataTransfer.files[0]);
  });

  // ---- the program ----

  let factory = null;
  let compiled = null;
  let current = null;  // {web, done}

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = url;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`cannot load ${url}`));
      document.head.append(script);
    });
  }

  async function compile(url) {
    if (WebAssembly.compileStreaming) {
      try {
        return await WebAssembly.compileStreaming(fetch(url));
      } catch (e) { /* served without application/wasm: compile the bytes */ }
    }
    return WebAssembly.compile(await fetchBytes(url));
  }

  // What the web backend calls (through Module.web).
  function makeWeb() {
    const web = {
      testMode,
      stopRequested: false,
      wake: null,
      show(rgba, width, height, textCursor, number, clockMs, text) {
        if (!picture || picture.width !== width || picture.height !== height)
          picture = new ImageData(width, height);
        picture.data.set(rgba);
        cursor = textCursor;
        if (number > 0) {
          pictureFrame = number;
          page.stats.newFrames++;
        }
        if (testMode) presentForTest(number, clockMs, text);
        else schedulePresent();
      },
      takeKey() {
        return testMode ? null : keys.shift() || null;
      },
      sleep(ms, wakeOnKey) {
        return new Promise((resolve) => {
          if (ms <= 0) {
            // One turn of the event loop, without a timer's clamping.
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve();
            channel.port2.postMessage(0);
            return;
          }
          let timer = 0;
          const wake = () => {
            clearTimeout(timer);
            if (waker === wake) waker = null;
            if (web.wake === wake) web.wake = null;
            resolve();
          };
          timer = setTimeout(wake, ms);
          if ((wakeOnKey && keys.length > 0) || web.stopRequested) return wake();
          web.wake = wake;  // a stop request ends any sleep
          if (wakeOnKey) waker = wake;
        });
      },
      consoleLine(text) {
        addLine(text, false);
      },
      toggleFullscreen,
    };
    return web;
  }

  function argv(module, args) {
    const pointers = args.map((arg) => {
      const size = module.lengthBytesUTF8(arg) + 1;
      const at = module._malloc(size);
      module.stringToUTF8(arg, at, size);
      return at;
    });
    const at = module._malloc(4 * (pointers.length + 1));
    pointers.forEach((p, i) => { module.HEAPU32[(at >> 2) + i] = p; });
    module.HEAPU32[(at >> 2) + pointers.length] = 0;
    return at;
  }

  async function run() {
    runAgain.disabled = true;
    consoleBox.textContent = '';
    page.state = 'running';
    page.exitCode = null;
    page.lines = [];
    page.errors = [];
    page.frames = [];
    page.runs++;
    keys.length = 0;
    const web = makeWeb();
    let finish;
    current = {web, done: new Promise((resolve) => { finish = resolve; })};
    let code = null;
    try {
      const module = await factory({
        noInitialRun: true,
        web,
        print: (line) => addLine(line, false),
        printErr: (line) => addLine(line, true),
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
          return {};
        },
      });
      await fillFileSystem(module.FS);
      const args = [program, '--video', 'web', '--drive', 'C=/C'];
      if (params.has('keys')) args.push('--keys', params.get('keys'));
      if (params.has('fps')) args.push('--fps', params.get('fps'));
      setStatus(testMode ? `${program}: under test` :
                           `${program} is running: click the screen and type`);
      canvas.focus();
      code = await module.ccall('main', 'number', ['number', 'number'],
                                [args.length, argv(module, args)], {async: true});
      page.exitCode = code;
      page.state = 'ended';
      setStatus(`exit code ${code}`);
    } catch (e) {
      page.state = 'failed';
      setStatus(`the program stopped: ${e && e.message ? e.message : e}`, true);
    }
    runAgain.disabled = false;
    clearTimeout(blinkTimer);
    current = null;
    finish(code);
  }

  async function restart() {
    if (!factory) return;
    if (current) {
      current.web.stopRequested = true;
      if (current.web.wake) current.web.wake();
      await current.done;
    }
    run();
  }

  runAgain.addEventListener('click', () => { if (!current) run(); });

  async function start() {
    for (const link of document.querySelectorAll('#programs a'))
      link.classList.toggle('current', link.dataset.program === program);
    if (!program) return;
    $('stage').hidden = false;
    screenBox.classList.toggle('test', testMode);
    page.state = 'loading';
    try {
      const [files] = await Promise.all([
        fetch('files.json').then((r) => r.json()),
        loadScript(`${program}.js`),
      ]);
      manifest = files;
      factory = window[`create_${program}`];
      compiled = await compile(`${program}.wasm`);
    } catch (e) {
      page.state = 'failed';
      setStatus(`cannot load ${program}: ${e.message}`, true);
      return;
    }
    run();
  }

  start();
})();
