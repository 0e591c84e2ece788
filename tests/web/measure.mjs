// Figures for the web build, side by side with the native window (not a
// test): time from page load to the title screen, and the frames per second
// and processor time of stretch2 in chromium, at 70 Hz and unpaced, and
// while the title waits for a key, against a bare canvas of the same size
// drawn 70 times a second (the browser's floor); the same for
// build/demos/stretch2 in a window on the X display in DISPLAY (e.g. Xvfb).
// With SCALER_WEB_SITE_BEFORE (another build of the site) that site's
// figures too, in the same run.
//   SCALER_WEB_SITE=... SCALER_BIN_DIR=... SCALER_CHROMIUM=... node measure.mjs
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {chromium} from 'playwright-core';

import {serve} from './support.mjs';

const kSeconds = 5;
const tick = 100 / 1e3;  // clock ticks per ms (USER_HZ 100)

// User + system time (ms) of `pid` and all its descendants.
function cpuMs(root) {
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(+entry, +fields[1]);
      times.set(+entry, (+fields[11] + +fields[12]) / tick);
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) {
        total += time;
        break;
      }
    }
  }
  return total;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function browserFigures(site) {
  const server = await serve(site);
  const browser = await chromium.launch({
    executablePath: process.env.SCALER_CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const pid = process.pid;  // chromium runs as this process's child
  const figures = {};
  const titles = [];
  for (let k = 0; k < 5; k++) {
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    await page.goto(`${server.url}index.html?program=stretch2`);
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null);
    titles.push(await page.evaluate(() => scalerPage.stats.titleShownAt));
    if (k < 4) await page.close();
    else {
      await sleep(2000);  // the earlier pages gone
      const cpu = cpuMs(pid);
      await sleep(kSeconds * 1000);
      figures.titleIdleCpu = (cpuMs(pid) - cpu) / (kSeconds * 10);
      await page.close();
    }
  }
  titles.sort((a, b) => a - b);
  figures.loadToTitleMs = titles[2];
  // The floor: a bare canvas of the same size in the same browser, a
  // 320x200 picture put on it 70 times a second, enlarged as the page's.
  {
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    await page.goto(`${server.url}index.html?program=stretch2`);
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null);
    await page.keyboard.press('Enter');
    await sleep(500);
    const [width, height] = await page.$eval('#canvas', (c) => [c.clientWidth, c.clientHeight]);
    await page.close();
    const bare = await browser.newPage({viewport: {width: 1000, height: 900}});
    await bare.setContent(`<body style="margin:0;background:#000"><canvas width="320" height="200"
        style="width:${width}px;height:${height}px;image-rendering:pixelated"></canvas></body>`);
    await bare.evaluate(() => {
      const ctx = document.querySelector('canvas').getContext('2d', {alpha: false, desynchronized: true});
      const pictures = [0, 1].map((k) => {
        const p = new ImageData(320, 200);
        for (let i = 0; i < p.data.length; i += 4) p.data.set([(i >> 2) * (k + 3) & 255, (i >> 4) & 255, k * 200, 255], i);
        return p;
      });
      let n = 0;
      const start = performance.now();
      const tick = () => {
        ctx.putImageData(pictures[n++ & 1], 0, 0);
        setTimeout(tick, Math.max(0, start + (n * 1000) / 70 - performance.now()));
      };
      tick();
    });
    await sleep(1000);
    const cpu = cpuMs(pid);
    await sleep(kSeconds * 1000);
    figures.bareCanvas70 = {size: `${width}x${height}`, cpuPercent: (cpuMs(pid) - cpu) / (kSeconds * 10)};
    await bare.close();
  }
  for (const fps of ['70', '0']) {
    const page = await browser.newPage({viewport: {width: 1000, height: 900}});
    await page.goto(`${server.url}index.html?program=stretch2&fps=${fps}`);
    await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null);
    await page.keyboard.press('Enter');
    await sleep(1000);
    const before = await page.evaluate(() => ({...scalerPage.stats}));
    const cpu = cpuMs(pid);
    await sleep(kSeconds * 1000);
    const now = await page.evaluate(() => ({...scalerPage.stats}));
    figures[`fps${fps}`] = {
      programFramesPerSecond: (now.newFrames - before.newFrames) / kSeconds,
      canvasUpdatesPerSecond: (now.presented - before.presented) / kSeconds,
      cpuPercent: (cpuMs(pid) - cpu) / (kSeconds * 10),
    };
    await page.close();
  }
  figures.costOverBareCanvas70 = figures.fps70.cpuPercent / figures.bareCanvas70.cpuPercent;
  await browser.close();
  server.close();
  return figures;
}

// The native window: stretch2 under /usr/bin/time with a script of N
// keyboard tests (one frame each) after Enter; two lengths, so that the
// start and the title drop out of the difference.
function nativeRun(args) {
  return new Promise((resolve) => {
    const child = spawn('/usr/bin/time', ['-f', '%e %U %S', path.join(process.env.SCALER_BIN_DIR, 'stretch2'), ...args],
                        {stdio: ['ignore', 'ignore', 'pipe']});
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', () => {
      const [wall, user, system] = err.trim().split('\n').at(-1).split(' ').map(Number);
      resolve({wallMs: wall * 1000, cpuMs: (user + system) * 1000});
    });
  });
}

async function nativeFigures() {
  if (!process.env.DISPLAY) return 'no DISPLAY';
  const figures = {};
  for (const [fps, short, long] of [['70', 140, 490], ['0', 2000, 7000]]) {
    const a = await nativeRun(['--video', 'window', '--fps', fps, '--keys', `enter +${short} space`]);
    const b = await nativeRun(['--video', 'window', '--fps', fps, '--keys', `enter +${long} space`]);
    figures[`fps${fps}`] = {
      framesPerSecond: (long - short) / ((b.wallMs - a.wallMs) / 1000),
      cpuPercent: ((b.cpuMs - a.cpuMs) / (b.wallMs - a.wallMs)) * 100,
    };
  }
  // The title waiting for a key: the processor time of its last seconds.
  const idle = spawn(path.join(process.env.SCALER_BIN_DIR, 'stretch2'), ['--video', 'window'],
                     {stdio: 'ignore'});
  await sleep(1000);
  const cpu = cpuMs(idle.pid);
  await sleep(kSeconds * 1000);
  figures.titleIdleCpuPercent = (cpuMs(idle.pid) - cpu) / (kSeconds * 10);
  idle.kill('SIGTERM');
  return figures;
}

const figures = {browser: await browserFigures(process.env.SCALER_WEB_SITE)};
if (process.env.SCALER_WEB_SITE_BEFORE)
  figures.browserBefore = await browserFigures(process.env.SCALER_WEB_SITE_BEFORE);
figures.native = await nativeFigures();
console.log(JSON.stringify(figures, null, 2));
