// The page in a real browser (Debian's chromium, headless, driven by
// playwright-core): each program loads, shows its title, runs on typed keys;
// under test (1:1, scripted keys, virtual clock) the canvas shows the same
// frames as the native headless capture of the same script, with the same
// console lines and exit code; Ctrl-Break, a dropped picture of the user's,
// a missing and a bad picture end as on the desktop. The bare address
// plays; changing the program keeps the page and its photo. The page fits
// the window, opens from a folder and under the hosting note's policy,
// takes photos, saves screenshots and recordings, disables what cannot act,
// and is usable by keyboard and screen reader.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, describe, it} from 'node:test';

import {chromium} from 'playwright-core';

import {spawnSync} from 'node:child_process';

import {assertSameFrames, decodePcx, encodePcx, encodePng, readIndexedPng, runHeadless, serve, tempDir,
        webmSpanMs, writeFile} from './support.mjs';

const site = process.env.SCALER_WEB_SITE;
const bin = process.env.SCALER_BIN_DIR;
const executablePath = process.env.SCALER_CHROMIUM;

// The build's list of programs: each one's picture, and the script of its
// recording, whose keys are also what a user types (at a human pace).
const kList = JSON.parse(fs.readFileSync(path.join(bin, '..', 'programs.json'), 'utf8')).programs;
const kPictures = Object.fromEntries(kList.map((p) => [p.name, p.picture]));
const kKeyCodes = {enter: 'Enter', space: 'Space', esc: 'Escape'};
const kPrograms = kList.map(({name, recording}) => ({
  program: name,
  typed: recording.split(' ').filter((item) => !item.startsWith('+')).map((key) => kKeyCodes[key]),
  script: recording,
}));

let browser, server;

before(async () => {
  server = await serve(site);
  browser = await chromium.launch({
    executablePath,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// The page at `query`; `before` runs in it before its own script (to take
// away what a browser may lack).
async function open(query, {before} = {}) {
  const page = await browser.newPage({viewport: {width: 1000, height: 900}});
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('request', (r) => {
    if (!r.url().startsWith(server.url) && !r.url().startsWith('data:')) problems.push(`request to ${r.url()}`);
  });
  if (before) await page.addInitScript(before);
  await page.goto(`${server.url}index.html?${new URLSearchParams(query)}`);
  page.problems = problems;
  return page;
}

const state = (page) => page.evaluate(() => ({
  state: scalerPage.state, exitCode: scalerPage.exitCode, lines: scalerPage.lines,
  errors: scalerPage.errors, runs: scalerPage.runs, status: document.getElementById('status').textContent,
}));

async function waitForEnd(page, runs = 1) {
  await page.waitForFunction((n) => scalerPage.runs >= n && ['ended', 'failed'].includes(scalerPage.state),
                             runs, {timeout: 60000});
  return state(page);
}

const frames = (page) => page.evaluate(() => scalerPage.frames);

const titleShown = (page, timeout = 30000) =>
  page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout});

// Each control: [id, disabled, the title that says why].
const controls = (page) => page.$$eval('#controls button', (bs) => bs.map((b) => [b.id, b.disabled, b.title]));

// The canvas's pixels that are not black.
const litPixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('canvas');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let lit = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 60) lit++;
  return lit;
});

// The page under test against the native program on the same drive C:.
async function assertRunsAsNative(page, program, script, drive, runs = 1, inspect = null) {
  const shown = await waitForEnd(page, runs);
  const capture = runHeadless(bin, program, script, {drive});
  try {
    if (inspect) inspect(capture);
    assert.equal(shown.state, 'ended', shown.status);
    assertSameFrames(await frames(page), capture);
    assert.deepEqual(shown.lines, capture.lines);
    assert.equal(shown.exitCode, capture.exitCode);
    assert.equal(shown.status, `exit code ${capture.exitCode}`);
  } finally {
    capture.cleanup();
  }
  return shown;
}

describe('each program', () => {
  for (const {program, typed, script} of kPrograms) {
    it(`${program}: the title on the canvas, typed keys run it to its end`, async () => {
      const page = await open({program});
      await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
      assert.ok(await litPixels(page) > 1000, 'the title is on the canvas');
      const title = await state(page);
      assert.equal(title.state, 'running');
      assert.ok(title.lines.length >= 3, 'the title lines');
      for (const key of typed) {
        await page.keyboard.press(key);
        await page.waitForTimeout(400);
      }
      const end = await waitForEnd(page);
      assert.equal(end.exitCode, 0, end.status);
      assert.equal(end.status, 'exit code 0');
      assert.deepEqual(page.problems, []);
      await page.close();
    });

    it(`${program}: the same frames as the headless capture, pixel for pixel`, async () => {
      const page = await open({program, test: '1', keys: script});
      await assertRunsAsNative(page, program, script);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }
});

describe('the page', () => {
  it('keeps F5, F1, Space and Backspace from the browser while the screen has focus', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    await page.evaluate(() => { window.notReloaded = true; });
    const scroll = await page.evaluate(() => window.scrollY);
    // F5 at the title: the program reads its 0, then its scan code ends the loop.
    await page.keyboard.press('F5');
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 0, end.status);
    assert.equal(await page.evaluate(() => window.notReloaded), true);
    for (const key of ['F1', 'Space', 'Backspace']) await page.keyboard.press(key);
    assert.equal(await page.evaluate(() => window.scrollY), scroll);
    assert.equal(page.url().includes('program=stretch2'), true);
    await page.close();
  });

  it('goes full screen on the button and on F11, and back', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    const full = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    assert.equal(await full(), 'screen');
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    assert.equal(await page.evaluate(() => scalerPage.state), 'running', 'F11 is not the program\'s');
    await page.close();
  });

  it('offers touch screens Enter, Space and F1, which type into the program', async () => {
    const context = await browser.newContext({hasTouch: true, isMobile: true,
                                              viewport: {width: 400, height: 800}});
    const page = await context.newPage();
    await page.goto(`${server.url}index.html?program=stretch2`);
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    assert.equal(await page.isVisible('#touch-keys'), true);
    await page.tap('#touch-keys [data-code=Enter]');
    await page.waitForFunction(() => scalerPage.stats.newFrames > 3, null, {timeout: 30000});
    await page.tap('#touch-keys [data-code=Space]');
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 0, end.status);
    await context.close();
  });

  it('shows no touch keys where the pointer is a mouse', async () => {
    const page = await open({program: 'stretch2'});
    assert.equal(await page.isVisible('#touch-keys'), false);
    await page.close();
  });

  it('the bare address plays the first program of the list: a lit screen within 6 s, its controls live', async () => {
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(server.url);
    await titleShown(page, 6000);
    assert.ok(await litPixels(page) > 1000, 'the title is on the canvas');
    const first = kList[0].name;
    assert.equal(await page.textContent('#programs a.current'), await page.textContent(`#programs a[data-program=${first}]`));
    const links = await page.$$eval('#programs a', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, kList.map((p) => `?program=${p.name}`));
    assert.match(await page.textContent('#status'), new RegExp(`^${first} is running`));
    // Nothing the page cannot do is offered: the program runs, so nothing waits to run again.
    assert.deepEqual((await controls(page)).filter(([, disabled]) => disabled),
                     [['run-again', true, 'the program is still running']]);
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('link').value !== '');
    assert.equal(new URL(await page.inputValue('#link')).searchParams.get('program'), first);
    // A photo picked there is converted and shown.
    const png = encodePng((x) => (x < 20 ? [230, 20, 20] : [20, 20, 230]), 40, 30);
    await page.setInputFiles('#picture', {name: 'halves.png', mimeType: 'image/png', buffer: png});
    await page.waitForFunction(() => scalerPage.runs === 2 && scalerPage.state === 'running', null, {timeout: 30000});
    assert.match(await page.textContent('#picture-name'), /^showing halves\.png \(PNG, /);
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('a program not in the list: named (at most 200 characters of it) with the list, nothing started', async () => {
    for (const name of ['stretch9', 'x'.repeat(1 << 20)]) {
      const page = await open({program: name});
      const status = await page.textContent('#status');
      const shown = name.length > 200 ? `'${name.slice(0, 200)}…'` : `'${name}'`;
      assert.equal(status, `unknown program ${shown}: pick one of ${kList.map((p) => p.name).join(', ')}`);
      assert.equal(await page.isVisible('#stage'), false);
      assert.equal(await page.evaluate(() => scalerPage.runs), 0);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  // What the browser lacks, or what is not there yet: the control is
  // disabled and its title says why.
  const kCannot = [
    {name: 'no MediaRecorder: Record', control: 'record', why: 'this browser cannot record the screen',
     before: () => { delete window.MediaRecorder; }},
    {name: 'full screen not allowed: Full screen', control: 'fullscreen',
     why: 'this browser does not allow full screen here',
     before: () => Object.defineProperty(Document.prototype, 'fullscreenEnabled', {get: () => false})},
  ];
  for (const {name, control, why, before} of kCannot) {
    it(`a control that cannot act is disabled and says why (${name})`, async () => {
      const page = await open({program: 'stretch2'}, {before});
      await titleShown(page);
      assert.deepEqual((await controls(page)).find(([id]) => id === control), [control, true, why]);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  it('while the program loads: nothing to save or break yet, each control says why; then all live', async () => {
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/stretch2.js', async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(`${server.url}index.html?program=stretch2`, {waitUntil: 'domcontentloaded'});
    await page.waitForFunction(() => scalerPage.state === 'loading');
    const loading = Object.fromEntries((await controls(page)).map(([id, disabled, why]) => [id, disabled && why]));
    assert.deepEqual(loading, {
      'ctrl-break': 'the program is not running', 'run-again': 'the program is loading', 'fullscreen': false, 'screenshot': 'nothing on the screen yet', 'screenshot-43': 'nothing on the screen yet',
      'record': 'nothing on the screen yet', 'copy-link': false,
    });
    assert.equal(await page.textContent('#status'), 'loading stretch2…');
    release();
    await titleShown(page);
    assert.deepEqual((await controls(page)).filter(([, disabled]) => disabled).map(([id]) => id), ['run-again']);
    await page.close();
  });

  it('a bad keys= of a megabyte: the usage error quotes its first 200 characters', async () => {
    const page = await open({program: 'stretch2', keys: 'x'.repeat(1 << 20)});
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 64);
    const message = end.errors.join('\n');
    assert.ok(message.includes(`'${'x'.repeat(200)}…'`) && message.length < 1000, message.slice(0, 1000));
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  it('a bad --fps from the page parameters is the usage error, exit code 64', async () => {
    const page = await open({program: 'stretch2', fps: 'fast'});
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 64);
    assert.match(end.errors.join('\n'), /bad value 'fast' for --fps/);
    await page.close();
  });
});

describe('endings', () => {
  it('Ctrl-Break at the title (the button): ^C and exit code 255', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    await page.click('#ctrl-break');
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 255);
    assert.equal(end.lines.at(-1), '^C');
    assert.equal(end.status, 'exit code 255');
    assert.equal(await page.isDisabled('#ctrl-break'), true, 'nothing to break after the end');
    await page.close();
  });

  it('Ctrl+Pause while the picture moves: ^C and exit code 255; run again starts afresh', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => scalerPage.stats.newFrames > 5, null, {timeout: 30000});
    await page.keyboard.press('Control+Pause');
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 255);
    assert.equal(end.lines.at(-1), '^C');
    await page.click('#run-again');
    await page.waitForFunction(() => scalerPage.runs === 2 && scalerPage.state === 'running');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Space');
    const again = await waitForEnd(page, 2);
    assert.equal(again.exitCode, 0, again.status);
    await page.close();
  });

  it('a missing picture: "PCX Not Found", as on the desktop', async () => {
    const script = 'enter';
    const page = await open({program: 'stretch2', test: '1', keys: script, picture: 'none'});
    const empty = tempDir('web-drive-');
    try {
      const end = await assertRunsAsNative(page, 'stretch2', script, empty);
      assert.ok(end.lines.includes('PCX Not Found'), end.lines.join('|'));
    } finally {
      fs.rmSync(empty, {recursive: true, force: true});
    }
    await page.close();
  });

  // The user's picture, dropped on the screen or picked: shown by the
  // program; a truncated one ends with the loader's run-time error.
  const good = encodePcx((x, y) => (x * 7 + y * 3) & 0xFF, (n) => [n, 255 - n, (n * 5) & 0xFF]);
  const kPictureCases = [
    {name: 'a dropped PCX of the user\'s is shown', bytes: good, how: 'drop'},
    {name: 'a picked PCX of the user\'s is shown', bytes: good, how: 'pick'},
    {name: 'a file shorter than a palette ends with run-time error 100', bytes: good.subarray(0, 100),
     how: 'drop', error: /^Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.$/},
    {name: 'a file larger than the heap ends with run-time error 203',
     bytes: Uint8Array.from({length: 700000}, (_, i) => (i * 131) & 0xFF), how: 'pick',
     error: /^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.$/},
  ];
  for (const {name, bytes, how, error} of kPictureCases) {
    it(name, async () => {
      const program = 'stretch2', script = 'enter +30 space';
      const page = await open({program, test: '1', keys: script});
      await waitForEnd(page);
      if (how === 'drop') {
        await page.evaluate((data) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([new Uint8Array(data)], 'mine.pcx'));
          document.getElementById('screen').dispatchEvent(
              new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        }, [...bytes]);
      } else {
        await page.setInputFiles('#picture', {name: 'mine.pcx', mimeType: 'application/octet-stream',
                                              buffer: Buffer.from(bytes)});
      }
      const drive = tempDir('web-drive-');
      try {
        writeFile(path.join(drive, kPictures[program]), bytes);
        const end = await assertRunsAsNative(page, program, script, drive, 2);
        if (error) assert.match(end.lines.at(-1), error);
        else assert.equal(end.exitCode, 0);
        if (!error) assert.ok((await frames(page)).some((f) => f.mode === '13h'));
      } finally {
        fs.rmSync(drive, {recursive: true, force: true});
      }
      await page.close();
    });
  }
});

describe('the layout', () => {
  // The screen 4:3 and wholly in view; on touch screens the Enter key too.
  const kWindows = [
    {name: 'a 1920×1080 monitor: at least 80 % of the height', viewport: {width: 1920, height: 1080},
     minHeight: 864},
    {name: 'a phone held sideways (844×390)', viewport: {width: 844, height: 390}, touch: true},
    {name: 'a phone upright (390×844)', viewport: {width: 390, height: 844}, touch: true},
  ];
  for (const {name, viewport, minHeight, touch} of kWindows) {
    it(name, async () => {
      const context = await browser.newContext({viewport, hasTouch: !!touch, isMobile: !!touch});
      const page = await context.newPage();
      await page.goto(`${server.url}index.html?program=stretch2`);
      await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
      const inView = (selector) => page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return {inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
                width: r.width, height: r.height};
      });
      const screen = await inView('#canvas');
      assert.ok(screen.inside, `the screen in view: ${JSON.stringify(screen)}`);
      assert.ok(Math.abs(screen.width * 3 - screen.height * 4) < 4, `4:3: ${screen.width}x${screen.height}`);
      if (minHeight) assert.ok(screen.height >= minHeight, `height ${screen.height}`);
      if (touch) {
        assert.ok((await inView('#touch-keys [data-code=Enter]')).inside, 'the Enter key in view');
        await page.tap('#side h1');  // the screen loses the focus: the status tells to tap it
        assert.match(await page.textContent('#status'), /tap the screen/);
      }
      await context.close();
    });
  }
});

describe('a downloaded site', () => {
  it('opened from its folder (file://): the title, and it runs to its end', async () => {
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    const elsewhere = [];
    page.on('request', (r) => { if (!/^(file|data|blob):/.test(r.url())) elsewhere.push(r.url()); });
    await page.goto(`${pathToFileURL(path.join(site, 'index.html')).href}?program=stretch2`);
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    assert.ok(await litPixels(page) > 1000, 'the title is on the canvas');
    const {lines} = await state(page);
    assert.ok(lines.includes(''), 'the title has a blank line');
    const shown = await page.$$eval('#console div', (ds) => ds.map((d) => [d.textContent, d.offsetHeight > 0]));
    assert.deepEqual(shown, lines.map((line) => [line, true]), 'the console shows every line, the blank one too');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => scalerPage.stats.newFrames > 5, null, {timeout: 30000});
    await page.keyboard.press('Space');
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 0, end.status);
    assert.deepEqual(elsewhere, []);
    await page.close();
  });
});

describe('the user\'s photo', () => {
  // Left half red, right half blue, in a shape other than the screen's.
  const png = encodePng((x) => (x < 200 ? [230, 20, 20] : [20, 20, 230]), 400, 300);
  const photos = tempDir('web-photos-');
  after(() => fs.rmSync(photos, {recursive: true, force: true}));
  const photo = (ext) => {
    const file = path.join(photos, `halves.${ext}`);
    if (ext === 'png') fs.writeFileSync(file, png);
    else {
      fs.writeFileSync(path.join(photos, 'halves.png'), png);
      const made = spawnSync('/usr/bin/convert', [path.join(photos, 'halves.png'), file]);
      assert.equal(made.status, 0, `convert to ${ext}: ${made.stderr}`);
    }
    return fs.readFileSync(file);
  };
  const near = (palette, index, rgb) => rgb.every((c, k) => Math.abs(palette[3 * index + k] - c) < 40);
  const stretch1 = '+2500ms enter +2000ms enter +2000ms enter +3000ms enter +10ms enter';

  for (const [format, ext] of [['PNG', 'png'], ['JPEG', 'jpg'], ['GIF', 'gif'], ['WebP', 'webp']]) {
    it(`a ${format} picked: a PCX under 65535 bytes that stretch1 shows, left red, right blue`, async () => {
      const page = await open({program: 'stretch1', test: '1', keys: stretch1});
      await waitForEnd(page);
      await page.setInputFiles('#picture', {name: `halves.${ext}`, mimeType: 'application/octet-stream',
                                            buffer: photo(ext)});
      await page.waitForFunction(() => scalerPage.runs === 2, null, {timeout: 30000});
      const pcx = Buffer.from(await page.evaluate(() => [...scalerPage.picture]));
      assert.ok(pcx.length <= 65535, `${pcx.length} bytes`);
      const {width, height, pixels, palette} = decodePcx(pcx);
      assert.deepEqual([width, height], [320, 200]);
      // Colour 0, the background the programs clear to, is black and no pixel's.
      assert.deepEqual([...palette.subarray(0, 3)], [0, 0, 0]);
      assert.equal(pixels.indexOf(0), -1, 'a pixel of colour 0');
      const drive = tempDir('web-drive-');
      try {
        writeFile(path.join(drive, kPictures.stretch1), pcx);
        await assertRunsAsNative(page, 'stretch1', stretch1, drive, 2, (capture) => {
          // The first picture of stretch1, full size: red on the left, blue on the right.
          const first = readIndexedPng(capture.frames.find((f) => f.mode === '13h').file);
          const at = (x, y) => first.pixels[y * 320 + x];
          assert.ok(near(first.palette, at(40, 100), [230, 20, 20]), 'red on the left');
          assert.ok(near(first.palette, at(280, 100), [20, 20, 230]), 'blue on the right');
        });
      } finally {
        fs.rmSync(drive, {recursive: true, force: true});
      }
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  // Until the canvas shows the halves: red on the left, blue on the right,
  // on black (colour 0 of the picture), nothing else lit.
  const showsHalves = (page) => page.waitForFunction(() => {
    const canvas = document.getElementById('canvas');
    if (canvas.width !== 320) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    let lit = 0, red = 0, blue = 0, redX = 0, blueX = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]], x = (i / 4) % 320;
      if (r + g + b > 30) lit++;
      if (r > 170 && g < 80 && b < 80) red++, redX += x;
      else if (b > 170 && r < 80 && g < 80) blue++, blueX += x;
    }
    return red > 500 && blue > 500 && red + blue >= 0.95 * lit && redX / red < 160 && blueX / blue > 160;
  }, null, {timeout: 30000, polling: 100});

  it('a photo picked under stretch1 is still the picture after switching to stretch3 and going back', async () => {
    const page = await open({program: 'stretch1', fps: '50'});
    await titleShown(page);
    await page.evaluate(() => { window.notReloaded = true; });
    await page.setInputFiles('#picture', {name: 'halves.png', mimeType: 'image/png', buffer: png});
    await page.waitForFunction(() => scalerPage.runs === 2 && scalerPage.state === 'running', null, {timeout: 30000});
    const made = await page.evaluate(() => [...scalerPage.picture]);
    const run = async (program, runs) => {
      await page.waitForFunction((n) => scalerPage.runs === n && scalerPage.state === 'running', runs,
                                 {timeout: 30000});
      const url = new URL(page.url());
      assert.deepEqual([url.searchParams.get('program'), url.searchParams.get('fps')], [program, '50'],
                       'the address follows, the options stay');
      assert.equal(await page.textContent('#programs a.current'),
                   await page.textContent(`#programs a[data-program=${program}]`));
      await page.focus('#canvas');
      await page.keyboard.press('Enter');
      await showsHalves(page);
      assert.deepEqual(await page.evaluate(() => [...scalerPage.picture]), made, 'the same picture');
      assert.match(await page.textContent('#picture-name'), /^showing halves\.png/);
    };
    await page.click('#programs a[data-program=stretch3]');
    await run('stretch3', 3);
    await page.goBack();
    await run('stretch1', 4);
    assert.equal(await page.evaluate(() => window.notReloaded), true, 'the page was not loaded again');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  it('two files dropped at once: the first is taken, and the status says so', async () => {
    const script = 'enter +30 space';
    const page = await open({program: 'stretch2', test: '1', keys: script});
    await waitForEnd(page);
    const first = encodePcx((x) => x & 0xFF, (n) => [n, n, n]);
    const second = encodePcx((x, y) => (x ^ y) & 0xFF, (n) => [n, 0, 255 - n]);
    await page.evaluate(([a, b]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(a)], 'first.pcx'));
      transfer.items.add(new File([new Uint8Array(b)], 'second.pcx'));
      document.getElementById('screen').dispatchEvent(
          new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, [[...first], [...second]]);
    await page.waitForFunction(() => scalerPage.runs === 2, null, {timeout: 30000});
    assert.equal(await page.textContent('#status'), 'one picture at a time: took first.pcx');
    assert.deepEqual(await page.evaluate(() => [...scalerPage.picture]), [...first]);
    assert.equal(await page.textContent('#picture-name'), 'showing first.pcx');
    await page.close();
  });

  it('"Shipped picture" puts the program\'s own back: the frames of the headless capture', async () => {
    const script = 'enter +30 space';
    const page = await open({program: 'stretch2', test: '1', keys: script});
    await waitForEnd(page);
    await page.setInputFiles('#picture', {name: 'halves.png', mimeType: 'image/png', buffer: png});
    await waitForEnd(page, 2);
    await page.click('#shipped');
    await assertRunsAsNative(page, 'stretch2', script, undefined, 3);
    assert.equal(await page.isDisabled('#shipped'), true);
    await page.close();
  });

  it('two pictures dropped at once leave one run, which shows the second', async () => {
    const script = 'enter +30 space';
    const page = await open({program: 'stretch2', test: '1', keys: script});
    await waitForEnd(page);
    const first = encodePcx((x) => x & 0xFF, (n) => [n, n, n]);
    const second = encodePcx((x, y) => (x ^ y) & 0xFF, (n) => [n, 0, 255 - n]);
    await page.evaluate(([a, b]) => {
      for (const data of [a, b]) {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(data)], 'mine.pcx'));
        document.getElementById('screen').dispatchEvent(
            new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
      }
    }, [[...first], [...second]]);
    await page.waitForFunction((n) => scalerPage.runs >= 2 && scalerPage.state === 'ended' &&
                               scalerPage.picture?.length === n, second.length, {timeout: 30000});
    const drive = tempDir('web-drive-');
    try {
      writeFile(path.join(drive, kPictures.stretch2), second);
      const runs = await page.evaluate(() => scalerPage.runs);
      await assertRunsAsNative(page, 'stretch2', script, drive, runs);
      await page.waitForTimeout(1000);  // no other run still going
      assert.deepEqual(await page.evaluate(() => [scalerPage.runs, scalerPage.state]), [runs, 'ended']);
    } finally {
      fs.rmSync(drive, {recursive: true, force: true});
    }
    await page.close();
  });
});

describe('the cost', () => {
  it('while the tab is hidden the program waits and draws nothing; shown again, it goes on', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => scalerPage.stats.newFrames > 5, null, {timeout: 30000});
    const made = () => page.evaluate(() => scalerPage.stats.newFrames);
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForTimeout(200);
    const hidden = await made();
    await page.waitForTimeout(1000);
    assert.ok(await made() - hidden <= 1, 'no frames while hidden');
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForFunction((n) => scalerPage.stats.newFrames > n + 10, hidden, {timeout: 30000});
    await page.keyboard.press('Space');
    assert.equal((await waitForEnd(page)).exitCode, 0);
    await page.close();
  });

  it('the smoothed canvas path (present=smooth): the canvas is the box itself, the title on it', async () => {
    const page = await open({program: 'stretch2', present: 'smooth'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    const size = await page.$eval('#canvas', (c) => [c.width, c.clientWidth]);
    assert.ok(size[0] > 600 && Math.abs(size[0] - size[1]) <= 1, `canvas ${size}`);
    assert.ok(await litPixels(page) > 1000, 'the title is on the canvas');
    await page.close();
  });
});

describe('the link to a run', () => {
  it('"Copy link": the program and what was typed, which runs the same way again', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => scalerPage.stats.newFrames > 5, null, {timeout: 30000});
    await page.keyboard.press('Space');
    await waitForEnd(page);
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('link').value !== '');
    const link = new URL(await page.inputValue('#link'));
    assert.equal(link.searchParams.get('program'), 'stretch2');
    assert.match(link.searchParams.get('keys'), /^\+\d+ms enter \+\d+ms space$/);
    link.searchParams.set('test', '1');
    await page.goto(link.href);
    const again = await waitForEnd(page);
    assert.equal(again.exitCode, 0, again.status);
    assert.ok((await frames(page)).some((f) => f.mode === '13h'), 'the picture moved again');
    await page.close();
  });
});

describe('saving the screen', () => {
  const pngSize = (bytes) => {
    assert.deepEqual([...bytes.subarray(0, 4)], [0x89, 0x50, 0x4E, 0x47]);
    return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
  };
  const save = async (page, selector) => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    return fs.readFileSync(await download.path());
  };

  it('Record 2 s on stretch1\'s still screen: a WebM of that screen, 4:3, with its duration', async () => {
    const page = await open({program: 'stretch1'});
    await titleShown(page);
    await page.keyboard.press('Enter');
    // stretch1's first picture, where it waits for a key: the screen stands still.
    await page.waitForFunction(() => document.getElementById('canvas').width === 320, null, {timeout: 30000});
    await page.waitForTimeout(500);
    const still = await page.evaluate(() => scalerPage.stats.newFrames);
    const lit = await litPixels(page) / 64000;
    await page.click('#record');
    await page.waitForTimeout(2000);
    const webm = await save(page, '#record');
    assert.equal(await page.evaluate(() => scalerPage.stats.newFrames), still, 'the screen stood still');
    const said = Number((await page.textContent('#status')).match(/^recorded ([\d.]+) s/)[1]);
    const dir = tempDir('web-record-');
    try {
      const file = path.join(dir, 'still.webm');
      fs.writeFileSync(file, webm);
      const probe = spawnSync('ffprobe', ['-v', 'warning', '-count_frames', '-of', 'json', '-show_entries',
                                          'stream=width,height,nb_read_frames:format=duration', file],
                              {encoding: 'utf8'});
      assert.equal(probe.status, 0, probe.stderr);
      assert.equal(probe.stderr, '', 'a well-formed file');
      const {streams: [video], format} = JSON.parse(probe.stdout);
      assert.ok(+video.nb_read_frames >= 1, `${video.nb_read_frames} frames`);
      assert.equal(video.width * 3, video.height * 4, `${video.width}x${video.height}`);
      assert.ok(said >= 2 && Math.abs(+format.duration - said) < 0.3, `said ${said} s, the file ${format.duration} s`);
      // Its first frame is the screen that was shown when Record was pressed.
      const first = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-frames:v', '1', '-vf', 'scale=320:240',
                                         '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
      assert.equal(first.status, 0, String(first.stderr));
      let bright = 0;
      for (let i = 0; i < first.stdout.length; i += 3)
        if (first.stdout[i] + first.stdout[i + 1] + first.stdout[i + 2] > 60) bright++;
      assert.ok(Math.abs(bright / (320 * 240) - lit) < 0.1, `lit ${bright / (320 * 240)} against ${lit}`);
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  it('Screenshot: a PNG 1:1 and one 4:3; Record and Stop: a WebM as long as the recording', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => scalerPage.stats.newFrames > 5, null, {timeout: 30000});
    assert.deepEqual(pngSize(await save(page, '#screenshot')), [320, 200]);
    const [width, height] = pngSize(await save(page, '#screenshot-43'));
    assert.ok(Math.abs(width * 3 - height * 4) <= 4 && width > 320, `${width}x${height}`);

    await page.click('#record');
    await page.waitForTimeout(2500);
    const webm = await save(page, '#record');
    assert.deepEqual([...webm.subarray(0, 4)], [0x1A, 0x45, 0xDF, 0xA3]);
    const said = Number((await page.textContent('#status')).match(/recorded ([\d.]+) s/)[1]);
    const span = webmSpanMs(webm) / 1000;
    assert.ok(said >= 2.4 && Math.abs(span - said) < 0.4, `the page said ${said} s, the file holds ${span} s`);
    assert.equal(await page.textContent('#record'), 'Record');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

describe('hosting', () => {
  // The policy as the hosting note gives it.
  const kNote = fs.readFileSync(new URL('../../web/README.md', import.meta.url), 'utf8');
  const kPolicy = kNote.match(/^Content-Security-Policy: (.+)$/m)[1];

  it('under the hosting note\'s Content-Security-Policy: it runs, takes a photo, records; nothing refused', async () => {
    const hosted = await serve(site, {'Content-Security-Policy': kPolicy});
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.addInitScript(() => {
      window.refused = [];
      document.addEventListener('securitypolicyviolation',
                                (e) => window.refused.push(`${e.effectiveDirective} ${e.blockedURI}`));
    });
    try {
      await page.goto(`${hosted.url}index.html?program=stretch2`);
      await titleShown(page);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => scalerPage.stats.newFrames > 5, null, {timeout: 30000});
      const png = encodePng((x) => (x < 20 ? [230, 20, 20] : [20, 20, 230]), 40, 30);
      await page.setInputFiles('#picture', {name: 'halves.png', mimeType: 'image/png', buffer: png});
      await page.waitForFunction(() => scalerPage.runs === 2 && scalerPage.state === 'running', null,
                                 {timeout: 30000});
      await page.click('#record');
      await page.waitForTimeout(300);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#record')]);
      assert.ok(fs.statSync(await download.path()).size > 0, 'a recording');
      assert.deepEqual(await page.evaluate(() => window.refused), []);
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
      hosted.close();
    }
  });
});

describe('keyboard and screen readers', () => {
  it('the screen is an application named for its program; Tab leaves it, Shift+Tab comes back', async () => {
    const page = await open({program: 'stretch2'});
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null, null, {timeout: 30000});
    const cdp = await page.context().newCDPSession(page);
    const {nodes} = await cdp.send('Accessibility.getFullAXTree');
    const app = nodes.find((n) => n.role?.value === 'application');
    assert.ok(app, 'a node of role application');
    // Named for the program and what it waits for, in the words of the build's list.
    const {keys} = kList.find((p) => p.name === 'stretch2');
    assert.ok(app.name.value.startsWith('stretch2') && app.name.value.endsWith(`listening: ${keys}`),
              app.name.value);
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    assert.equal(await focused(), 'canvas');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.matches('a, button')), true, await focused());
    assert.match(await page.textContent('#status'), /not listening/);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'canvas');
    assert.equal(await page.evaluate(() => scalerPage.state), 'running', 'Tab is not the program\'s');
    // Typed with nothing focused: the page says it is not listening.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('x');
    assert.match(await page.textContent('#status'), /not listening/);
    await page.close();
  });
});
