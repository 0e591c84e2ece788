// The example built against the web kit as a program of one's own
// (scripts/example.sh): its page, named after it, runs plasma on typed
// keys with the plasma lit on the canvas and refuses a photo, which plasma
// does not open; under test it shows the same frames as the native
// plasma's headless capture.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {after, before, describe, it} from 'node:test';

import {chromium} from 'playwright-core';

import {assertSameFrames, runHeadless, serve} from './support.mjs';

const site = process.env.SCALER_WEB_SITE;
const bin = process.env.SCALER_BIN_DIR;
const executablePath = process.env.SCALER_CHROMIUM;
// The example's key script, without its comments.
const kScript = fs.readFileSync(new URL('../../examples/keys.txt', import.meta.url), 'utf8')
                    .split('\n').filter((line) => !line.startsWith('#')).join(' ').trim();

let browser, server;

before(async () => {
  server = await serve(site);
  browser = await chromium.launch({executablePath, args: ['--no-sandbox', '--disable-gpu', '--no-first-run']});
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function open(query) {
  const page = await browser.newPage({viewport: {width: 1000, height: 900}});
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('request', (r) => {
    if (!r.url().startsWith(server.url) && !r.url().startsWith('data:')) problems.push(`request to ${r.url()}`);
  });
  await page.goto(`${server.url}index.html?${new URLSearchParams(query)}`);
  page.problems = problems;
  return page;
}

const state = (page) => page.evaluate(() => ({
  state: scalerPage.state, exitCode: scalerPage.exitCode, lines: scalerPage.lines,
  status: document.getElementById('status').textContent,
}));

const waitForEnd = async (page) => {
  await page.waitForFunction(() => ['ended', 'failed'].includes(scalerPage.state), null, {timeout: 60000});
  return state(page);
};

// How many colours the canvas shows: the title has a few, the plasma many.
const colours = (page) => page.evaluate(() => {
  const canvas = document.getElementById('canvas');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const seen = new Set();
  for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
  return seen.size;
});

describe('a program of one\'s own', () => {
  it('plasma: its page, the plasma lit on typed keys, then its end', async () => {
    const page = await open({});
    assert.equal(await page.textContent('h1'), 'plasma');
    assert.match(await page.textContent('#help'), /a plasma of four waves/);
    await page.waitForFunction(() => scalerPage.state === 'running' && scalerPage.stats.newFrames > 0, null,
                               {timeout: 30000});
    // It opens no picture: no photo to pick, and one dropped is refused
    // with a line while the program goes on.
    assert.equal(await page.isVisible('#pictures'), false);
    await page.setInputFiles('#picture', {name: 'photo.pcx', mimeType: 'image/x-pcx', buffer: Buffer.alloc(200)});
    await page.waitForFunction(() => /opens no picture/.test(document.getElementById('status').textContent));
    assert.deepEqual([(await state(page)).state, await page.evaluate(() => scalerPage.runs)], ['running', 1]);
    // Enter: the plasma, drawn once; the next key turns its palette, a
    // new frame each turn, until Space.
    const before = await page.evaluate(() => scalerPage.stats.newFrames);
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => scalerPage.stats.newFrames > n, before, {timeout: 30000});
    await page.waitForTimeout(300);
    const lit = await colours(page);
    assert.ok(lit > 64, `the plasma's colours on the canvas: ${lit}`);
    const drawn = await page.evaluate(() => scalerPage.stats.newFrames);
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => scalerPage.stats.newFrames > n + 5, drawn, {timeout: 30000});
    await page.keyboard.press('Space');
    const end = await waitForEnd(page);
    assert.equal(end.exitCode, 0, end.status);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  it('plasma: the same frames as the native headless capture, pixel for pixel', async () => {
    const page = await open({test: '1', keys: kScript});
    const shown = await waitForEnd(page);
    const capture = runHeadless(bin, 'plasma', kScript);
    try {
      assert.equal(shown.state, 'ended', shown.status);
      assert.equal(shown.status, `exit code ${capture.exitCode}`);
      assertSameFrames(await page.evaluate(() => scalerPage.frames), capture);
      assert.deepEqual(shown.lines, capture.lines);
      assert.equal(shown.exitCode, capture.exitCode);
    } finally {
      capture.cleanup();
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
