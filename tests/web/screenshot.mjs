// The README's picture of the page: stretch2 running in chromium, headless.
//   SCALER_WEB_SITE=build-web/site SCALER_CHROMIUM=/usr/bin/chromium node screenshot.mjs OUT.png
import {chromium} from 'playwright-core';

import {serve} from './support.mjs';

const server = await serve(process.env.SCALER_WEB_SITE);
const browser = await chromium.launch({
  executablePath: process.env.SCALER_CHROMIUM,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({viewport: {width: 900, height: 860}});
await page.goto(`${server.url}index.html?program=stretch2`);
await page.waitForFunction(() => scalerPage.stats.titleShownAt !== null);
await page.keyboard.press('Enter');
await page.waitForFunction(() => scalerPage.stats.newFrames > 40);
await page.screenshot({path: process.argv[2]});
await browser.close();
server.close();
