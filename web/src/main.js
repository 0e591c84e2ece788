// The page around the programs: it loads one program's WebAssembly module
// (its drive C: and console fonts are inside it), puts the user's picture on
// that drive, runs the program's main() and serves its web backend
// (host/web/web_backend.cpp): frames onto the canvas, key presses from the
// canvas and the touch keys, sleeps that give the browser its turn, console
// lines and the exit code beside the screen.
//
// Page parameters: program=NAME (one of programs.js) starts that program,
// the first of the list without it; the chooser changes the program in
// place (the photo and the options stay, the address follows). keys=SCRIPT
// and fps=N are passed on as the host options --keys and --fps;
// picture=none leaves the program's picture off drive C:; present=smooth
// takes the canvas path that smooths the enlargement; test=1 (for the
// tests) shows the screen 1:1, runs on the scripted keyboard and its
// virtual clock, and records every frame as the canvas shows it.
import {pictureToPcx, pictureType} from './picture.js';
import {kPrograms} from './programs.js';
import {createScreen} from './screen.js';
import {keyScriptName, textKey} from './keys.js';
import {createRecorder} from './record.js';

const kMaxPictureBytes = 64 << 20;
// What a message quotes of a value it refuses, at most.
const kQuoteLength = 200;

// `text` in quotes, cut after kQuoteLength characters (never inside one).
function quote(text) {
  if (text.length <= kQuoteLength) return `'${text}'`;
  const cut = /[\uD800-\uDBFF]$/.test(text.slice(0, kQuoteLength)) ? kQuoteLength - 1 : kQuoteLength;
  return `'${text.slice(0, cut)}…'`;
}

// The page's parameters and the program they name: the address's at first,
// then the chooser's and the history's.
let params = new URLSearchParams(location.search);
let entry = null;
let program = null;
const testMode = params.get('test') === '1';
const touch = window.matchMedia('(any-pointer: coarse)').matches;

const $ = (id) => document.getElementById(id);
const canvas = $('canvas');
const screenBox = $('screen');
const statusLine = $('status');
const consoleBox = $('console');
const runAgain = $('run-again');
const ctrlBreak = $('ctrl-break');

// What the tests and the measurements read.
const page = {
  state: 'idle',  // loading, running, ended, failed
  exitCode: null,
  lines: [],      // console lines
  errors: [],     // standard error lines
  frames: [],     // under test: each new frame as the canvas showed it
  stats: {newFrames: 0, presented: 0, titleShownAt: null},
  runs: 0,
  picture: null,  // the bytes of the user's picture as the program gets them
};
window.scalerPage = page;

// ---- the chooser ----

// The program the parameters name: the first of the list when they name
// none, null (and a message) for a name not in the list.
function chosen(from) {
  const name = from.get('program');
  if (name === null || name === '') return kPrograms[0] || null;
  return kPrograms.find((p) => p.name === name) || null;
}

// The parameters for `name`: the same options, without the key script,
// which was this program's.
function paramsFor(name) {
  const next = new URLSearchParams({program: name});
  for (const [key, value] of params) if (key !== 'program' && key !== 'keys') next.append(key, value);
  return next;
}

function fillChooser() {
  const nav = $('programs');
  for (const {name, description} of kPrograms) {
    const link = document.createElement('a');
    link.dataset.program = name;
    link.append(name + ' ');
    const small = document.createElement('small');
    small.textContent = description;
    link.append(small);
    link.addEventListener('click', (e) => {
      if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;  // a new tab
      e.preventDefault();
      if (name === program) return;
      params = paramsFor(name);
      history.pushState(null, '', `?${params}`);
      choose();
    });
    nav.append(link);
  }
}

// The chooser's links carry the options; the current program is marked.
function markChooser() {
  for (const link of document.querySelectorAll('#programs a')) {
    link.href = `?${paramsFor(link.dataset.program)}`;
    const isCurrent = link.dataset.program === program;
    link.classList.toggle('current', isCurrent);
    if (isCurrent) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
}

// ---- the screen ----

const screen = createScreen(canvas, screenBox, {
  testMode,
  smooth: params.get('present') === 'smooth',
  onPresented(frameNumber) {
    page.stats.presented++;
    if (frameNumber === 1 && page.stats.titleShownAt === null) page.stats.titleShownAt = performance.now();
  },
  onChanged() {
    recorder.frame();
    if (!hasPicture) {
      hasPicture = true;
      updateControls();
    }
  },
});
let hasPicture = false;  // the screen has shown something

function toggleFullscreen() {
  if (!document.fullscreenEnabled) {
    note('this browser does not allow full screen here', true);
    return;
  }
  if (document.fullscreenElement) document.exitFullscreen();
  else if (screenBox.requestFullscreen) screenBox.requestFullscreen().catch(() => {});
  canvas.focus();
}

// ---- the status and the console ----

function addLine(text, isError) {
  (isError ? page.errors : page.lines).push(text);
  const line = document.createElement('div');
  line.textContent = text;
  if (!text) line.append(document.createElement('br'));  // a blank line stays one
  if (isError) line.className = 'err';
  consoleBox.append(line);
  consoleBox.scrollTop = consoleBox.scrollHeight;
}

let statusNote = null;  // a passing message (a saved file, a copied link)

function setStatus(text, isError) {
  statusLine.textContent = text;
  statusLine.classList.toggle('error', !!isError);
}

const verb = touch ? 'tap' : 'click';

// The status and the screen's label say whether the page is listening.
function describe() {
  if (!entry) return;
  const focused = document.activeElement === canvas;
  let label = `${program} screen`;
  if (page.state === 'running' && !testMode) {
    const listening = focused ? `listening: ${entry.keys}` :
        `not listening: ${verb} the screen to type${touch ? ' (the keys below always work)' : ''}`;
    label += `, ${listening}`;
    if (!statusNote) setStatus(`${program} is running, ${listening}`);
  } else if (page.state === 'ended') {
    label += `, ended with exit code ${page.exitCode}`;
  } else if (page.state === 'loading') {
    label += ', loading';
  }
  canvas.setAttribute('aria-label', label);
}

function note(text, isError) {
  statusNote = text;
  setStatus(text, isError);
  clearTimeout(note.timer);
  note.timer = setTimeout(() => {
    statusNote = null;
    if (page.state === 'running') describe();
    else if (page.state === 'ended') setStatus(`exit code ${page.exitCode}`);
  }, 4000);
}

// Each control that cannot act now is disabled, and its title says why.
function updateControls() {
  const running = page.state === 'running';
  const ended = page.state === 'ended' || page.state === 'failed';
  const why = {
    'ctrl-break': running ? null : entry ? 'the program is not running' : 'no program runs',
    'run-again': ended && !restarting ? null : !entry ? 'no program runs' :
        page.state === 'loading' ? 'the program is loading' : 'the program is still running',
    'fullscreen': !document.fullscreenEnabled ? 'this browser does not allow full screen here' :
        entry ? null : 'no program runs',
    'screenshot': hasPicture ? null : 'nothing on the screen yet',
    'screenshot-43': hasPicture ? null : 'nothing on the screen yet',
    'record': !recorder.supported ? 'this browser cannot record the screen' :
        hasPicture || recorder.active ? null : 'nothing on the screen yet',
    'copy-link': entry ? null : 'no program runs',
  };
  for (const [id, reason] of Object.entries(why)) {
    const button = $(id);
    button.disabled = reason !== null;
    if (reason) button.title = reason;
    else button.removeAttribute('title');
  }
  // A program that opens no picture takes no photo.
  $('pictures').style.display = entry && !entry.picture ? 'none' : '';
}

canvas.addEventListener('focus', describe);
canvas.addEventListener('blur', describe);

// ---- the keyboard ----

const keys = [];  // {code, mods} not yet taken by the program
let waker = null;  // ends the program's current sleep early
let typed = [];  // what the user typed in this run, for the link
let runStart = 0;

function pushKey(code, mods) {
  if (page.state !== 'running') return;
  keys.push({code, mods});
  const name = keyScriptName(code, mods);
  if (name) typed.push({at: performance.now() - runStart, name});
  if (waker) waker();
}

function modifiers(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0) |
      (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
}

// While the canvas has focus its keys are the PC's: the browser's own
// actions for them (help, reload, scrolling, going back) are kept from it.
// Tab and Shift+Tab, which the programs do not use, move the focus on as
// everywhere; F6 stays the browser's; F11 is full screen; F12 and the
// system's own keys stay the browser's too.
canvas.addEventListener('keydown', (e) => {
  if (e.code === 'F11') {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  if (e.code === 'Tab' || e.code === 'F6' || e.code === 'F12' || e.metaKey) return;
  e.preventDefault();
  pushKey(e.code, modifiers(e));
});
canvas.addEventListener('pointerdown', () => canvas.focus());

// Keys typed elsewhere on the page while a program runs: not the program's;
// the page says so instead of dropping them unnoticed.
document.addEventListener('keydown', (e) => {
  if (e.target === canvas || page.state !== 'running' || testMode) return;
  if (e.target.closest('input, select, textarea')) return;
  if (e.target.closest('a, button') && (e.key === 'Enter' || e.key === ' ')) return;
  if (e.key.length === 1 || ['Enter', 'Escape', 'F1'].includes(e.key) || e.key.startsWith('Arrow'))
    note(`not listening: ${verb} the screen (or Tab to it) to type`, true);
});

ctrlBreak.addEventListener('click', () => {
  pushKey('Pause', 2);
  canvas.focus();
});
$('fullscreen').addEventListener('click', toggleFullscreen);
for (const button of document.querySelectorAll('#touch-keys button[data-code]')) {
  button.addEventListener('click', () => {
    pushKey(button.dataset.code, 0);
    if (!touch) canvas.focus();
  });
}

// The system keyboard for letters: a text field that hands what is typed
// into it to the program, key by key.
const letters = $('letters');
$('keyboard').addEventListener('click', () => {
  letters.hidden = false;
  letters.focus();
});
letters.addEventListener('input', () => {
  for (const ch of letters.value) {
    const key = textKey(ch);
    if (key) pushKey(key.code, key.mods);
  }
  letters.value = '';
});
letters.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    pushKey('Enter', 0);
  }
});
letters.addEventListener('blur', () => { letters.hidden = true; });
if (touch) $('touch-keys').hidden = false;

// ---- pictures ----

let userPicture = null;  // {name, bytes}
let pictureTurn = 0;  // the latest pick or drop wins

// Takes the first of `files`, the status says so where there were more.
async function takePicture(files) {
  const file = files[0];
  if (!file) return;
  if (entry && !entry.picture) {
    note(`${entry.name} opens no picture`, true);
    return;
  }
  const more = files.length > 1;
  const turn = ++pictureTurn;
  if (file.size > kMaxPictureBytes) {
    note(`${file.name} is too large a picture`, true);
    return;
  }
  let bytes = new Uint8Array(await file.arrayBuffer());
  let how = '';
  const type = pictureType(bytes);
  if (type) {
    setStatus(`converting ${file.name}…`);
    try {
      const made = await pictureToPcx(new Blob([bytes]), $('fit').value);
      bytes = made.bytes;
      how = ` (${type}, ${made.note})`;
    } catch (e) {
      if (turn === pictureTurn) note(`cannot read ${file.name} as a ${type} picture: ${e.message || e}`, true);
      return;
    }
  }
  // Anything else goes to the program's loader as it is, as a file on the
  // PC's disk would.
  if (turn !== pictureTurn) return;
  userPicture = {name: file.name, bytes};
  page.picture = bytes;
  $('picture-name').textContent = `showing ${file.name}${how}`;
  $('shipped').disabled = false;
  restart();
  if (more) note(`one picture at a time: took ${file.name}`);
}

$('picture').addEventListener('change', (e) => {
  takePicture([...e.target.files]);
  e.target.value = '';
});
$('shipped').addEventListener('click', () => {
  ++pictureTurn;
  userPicture = null;
  page.picture = null;
  $('picture-name').textContent = '';
  $('shipped').disabled = true;
  restart();
});
for (const type of ['dragover', 'drop'])
  document.addEventListener(type, (e) => e.preventDefault());
screenBox.addEventListener('dragover', () => screenBox.classList.add('dropping'));
screenBox.addEventListener('dragleave', (e) => {
  if (!screenBox.contains(e.relatedTarget)) screenBox.classList.remove('dropping');
});
screenBox.addEventListener('drop', (e) => {
  screenBox.classList.remove('dropping');
  takePicture([...e.dataTransfer.files]);
});

// ---- screenshot, recording, link ----

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function screenshot(asShown) {
  const shot = screen.snapshot(asShown);
  if (!shot) return;
  const blob = await new Promise((resolve) => shot.toBlob(resolve, 'image/png'));
  download(blob, `${program}-${shot.width}x${shot.height}.png`);
  note(`saved a screenshot of ${shot.width}×${shot.height}`);
}
$('screenshot').addEventListener('click', () => screenshot(false));
$('screenshot-43').addEventListener('click', () => screenshot(true));

const recorder = createRecorder((target) => screen.drawInto(target));
const recordButton = $('record');
recordButton.addEventListener('click', async () => {
  if (recorder.active) {
    recordButton.disabled = true;
    const {blob, seconds, width, height} = await recorder.stop();
    recordButton.textContent = 'Record';
    recordButton.setAttribute('aria-pressed', 'false');
    updateControls();
    download(blob, `${program}.webm`);
    note(`recorded ${seconds.toFixed(1)} s (${width}×${height} WebM)`);
    return;
  }
  recorder.start();
  recordButton.textContent = 'Stop';
  recordButton.setAttribute('aria-pressed', 'true');
  note('recording… (Stop ends it)');
});

// The link that runs the program again: its options, and what was typed in
// this run as a key script with the waits between the keys.
function runLink() {
  const url = new URL(location.href);
  url.search = '';
  url.searchParams.set('program', program);
  let script = params.get('keys');
  if (!script && typed.length) {
    let last = 0;
    script = typed.map(({at, name}) => {
      const wait = Math.max(0, Math.round(at - last));
      last = at;
      return `+${wait}ms ${name}`;
    }).join(' ');
  }
  if (script) url.searchParams.set('keys', script);
  if (params.has('fps')) url.searchParams.set('fps', params.get('fps'));
  return url.href;
}

$('copy-link').addEventListener('click', async () => {
  const link = runLink();
  $('link').value = link;
  try {
    await navigator.clipboard.writeText(link);
    note('copied the link to this run');
  } catch {
    $('link').hidden = false;
    $('link').select();
    note('the link to this run is in the field: copy it from there');
  }
});

// ---- the program ----

const factories = new Map();  // each program's module factory, once loaded
let current = null;  // {web, done}
// One run at a time: a restart asked for while another is under way is
// folded into it.
let restarting = false;
let restartAgain = false;

function loadScript(url) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    script.onload = resolve;
    script.onerror = () => { script.remove(); reject(new Error(`cannot load ${url}`)); };
    document.head.append(script);
  });
}

// One turn of the event loop, without a timer's clamping.
function nextTurn() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
}

// While the tab is hidden the program waits, taking no processor time;
// it goes on where it was once the tab is shown again.
function whileHidden() {
  if (testMode || !document.hidden) return null;
  return new Promise((resolve) => {
    const shown = () => {
      if (document.hidden) return;
      document.removeEventListener('visibilitychange', shown);
      resolve();
    };
    document.addEventListener('visibilitychange', shown);
  });
}

// What the web backend calls (through Module.web).
function makeWeb() {
  const web = {
    testMode,
    stopRequested: false,
    wake: null,
    show(rgba, width, height, textCursor, number, clockMs, text) {
      if (number > 0) page.stats.newFrames++;
      screen.show(rgba, width, height, textCursor, number);
      if (testMode && number > 0) {
        page.frames.push({
          number, clockMs, mode: width === 320 ? '13h' : '3', width, height,
          hash: screen.readBackHash(), text: text ? String.fromCharCode(...text) : null,
        });
      }
    },
    takeKey() {
      return testMode ? null : keys.shift() || null;
    },
    async sleep(ms, wakeOnKey) {
      const hidden = whileHidden();
      if (hidden) {
        web.hiddenWait = hidden;
        await hidden;
        web.hiddenWait = null;
      }
      if (ms <= 0 || web.stopRequested) return nextTurn();
      return new Promise((resolve) => {
        let timer = 0;
        const wake = () => {
          clearTimeout(timer);
          if (waker === wake) waker = null;
          if (web.wake === wake) web.wake = null;
          resolve();
        };
        // Whole milliseconds, rounded up: a timer due earlier would wake the
        // program once more for the rest of a millisecond.
        timer = setTimeout(wake, Math.ceil(ms));
        if (wakeOnKey && keys.length > 0) return wake();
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

// Drive C: is in the module as shipped; the user's picture goes over the
// program's, and picture=none takes it away.
function preparePicture(FS, picture) {
  if (!picture) return;
  const path = `/C/${picture}`;
  if (userPicture) {
    FS.writeFile(path, userPicture.bytes);
  } else if (params.get('picture') === 'none') {
    try { FS.unlink(path); } catch { /* not there */ }
  }
}

async function run(factory) {
  const {name, picture} = entry;
  consoleBox.textContent = '';
  page.state = 'running';
  page.exitCode = null;
  page.lines = [];
  page.errors = [];
  page.frames = [];
  page.runs++;
  updateControls();
  keys.length = 0;
  typed = [];
  runStart = performance.now();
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
    });
    preparePicture(module.FS, picture);
    // Drive C: as the module holds it; a program without one gets none.
    const args = [name, '--video', 'web'];
    if (module.FS.analyzePath('/C').exists) args.push('--drive', 'C=/C');
    if (params.has('keys')) args.push('--keys', params.get('keys'));
    if (params.has('fps')) args.push('--fps', params.get('fps'));
    if (testMode && !statusNote) setStatus(`${name}: under test`);
    canvas.focus();
    describe();
    code = await module.ccall('main', 'number', ['number', 'number'],
                              [args.length, argv(module, args)], {async: true});
    page.exitCode = code;
    page.state = 'ended';
    if (!statusNote) setStatus(`exit code ${code}`);  // a passing message is read first
  } catch (e) {
    page.state = 'failed';
    setStatus(`the program stopped: ${e && e.message ? e.message : e}`, true);
  }
  screen.stopBlinking();
  current = null;
  updateControls();
  describe();
  finish(code);
}

// The program's module factory, its script loaded the first time.
async function factoryOf(name) {
  if (!factories.has(name)) {
    await loadScript(`${name}.js`);
    const factory = window[`create_${name}`];
    if (typeof factory !== 'function') throw new Error(`${name}.js holds no program`);
    factories.set(name, factory);
  }
  return factories.get(name);
}

// Ends the current run, if any, and runs the chosen program afresh (with
// the picture of now); what is asked for meanwhile is folded into it.
async function restart() {
  if (!entry) return;
  if (restarting) {
    restartAgain = true;
    return;
  }
  restarting = true;
  updateControls();
  let factory = null;
  do {
    restartAgain = false;
    if (current) {
      current.web.stopRequested = true;
      if (current.web.wake) current.web.wake();
      await current.done;
    }
    const want = entry;
    if (!want) break;
    if (!factories.has(want.name)) {
      page.state = 'loading';
      describe();
      updateControls();
      setStatus(`loading ${want.name}…`);
    }
    try {
      factory = await factoryOf(want.name);
    } catch (e) {
      factory = null;
      if (want === entry) {
        page.state = 'failed';
        setStatus(`cannot load ${want.name}: ${e.message}`, true);
      }
    }
    if (want !== entry) restartAgain = true;
  } while (restartAgain);
  restarting = false;
  if (factory && entry) run(factory);
  else updateControls();
}

runAgain.addEventListener('click', () => { if (!current && !restarting) restart(); });

// The program the parameters name, shown and started; the one before
// stops. An unknown name starts nothing and says so.
function choose() {
  const next = chosen(params);
  const changed = next !== entry;
  entry = next;
  program = entry && entry.name;
  markChooser();
  $('stage').hidden = !entry;
  document.body.classList.toggle('running', !!entry);
  if (!entry) {
    const names = kPrograms.map((p) => p.name).join(', ');
    setStatus(`unknown program ${quote(params.get('program'))}: pick one of ${names}`, true);
    if (current) {
      current.web.stopRequested = true;
      if (current.web.wake) current.web.wake();
    }
    updateControls();
    return;
  }
  document.title = `${program}: scaler demos`;
  const search = params.toString();
  if (changed || search !== chosenSearch) restart();
  chosenSearch = search;
}
let chosenSearch = null;  // the parameters of the program last chosen

// Back and Forward: the program and the options of that address.
window.addEventListener('popstate', () => {
  params = new URLSearchParams(location.search);
  choose();
});
document.addEventListener('fullscreenchange', updateControls);

function start() {
  fillChooser();
  screenBox.classList.toggle('test', testMode);
  for (const word of document.querySelectorAll('.verb')) word.textContent = verb;
  choose();
}

start();
