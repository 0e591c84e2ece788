// What the page's tests need besides the browser: the site served on the
// loopback, the native programs run headless with a capture, the capture's
// PNG frames read back, and PCX pictures made from known pixels.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

// Serves `root` on 127.0.0.1 at a free port; never a path outside it.
// `headers` go with every answer (a Content-Security-Policy, say); an
// address may be as long as a browser takes (a megabyte of keys=).
export async function serve(root, headers = {}) {
  const top = path.resolve(root);
  const server = http.createServer({maxHeaderSize: 4 << 20}, (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.resolve(top, '.' + decodeURIComponent(url.pathname));
    const inside = file === top || file.startsWith(top + path.sep);
    const target = inside && fs.existsSync(file) && fs.statSync(file).isDirectory() ?
        path.join(file, 'index.html') : file;
    if (!inside || !fs.existsSync(target) || !fs.statSync(target).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(target)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      ...headers,
    });
    fs.createReadStream(target).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The native program run headless with the script and a capture.
export function runHeadless(bin, program, keys, {drive} = {}) {
  const capture = tempDir('web-capture-');
  const args = ['--video', 'headless', '--keys', keys, '--capture', capture];
  if (drive) args.push('--drive', `C=${drive}`);
  const run = spawnSync(path.join(bin, program), args, {encoding: 'latin1', timeout: 60000});
  const frames = fs.readFileSync(path.join(capture, 'frames.tsv'), 'latin1')
                     .split('\n')
                     .filter(Boolean)
                     .map((line) => {
                       const [number, clock, mode, file] = line.split('\t');
                       return {number: +number, clockMs: +clock, mode, file: path.join(capture, file)};
                     });
  return {
    exitCode: run.status,
    lines: run.stdout.split('\n').slice(0, -1),
    frames,
    cleanup: () => fs.rmSync(capture, {recursive: true, force: true}),
  };
}

// An 8-bit indexed PNG as the capture writes it: pixels and palette.
export function readIndexedPng(file) {
  const data = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, palette = null;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3) throw new Error(`${file}: not 8-bit indexed`);
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = new Uint8Array(width * height);
  const prior = new Uint8Array(width);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const out = pixels.subarray(y * width, (y + 1) * width);
    for (let x = 0; x < width; x++) {
      const a = x > 0 ? out[x - 1] : 0, b = prior[x], c = x > 0 ? prior[x - 1] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (line[x] + predictor) & 0xFF;
    }
    prior.set(out);
  }
  return {width, height, pixels, palette};
}

// FNV-1a over the RGBA bytes of the picture, as the page hashes its canvas.
export function rgbaHash({pixels, palette}) {
  let h = 0x811c9dc5;
  for (const index of pixels) {
    for (let k = 0; k < 3; k++) h = Math.imul(h ^ palette[3 * index + k], 0x01000193);
    h = Math.imul(h ^ 0xFF, 0x01000193);
  }
  return h >>> 0;
}

// A 320x200 256-colour PCX: header, RLE lines, marker 12, palette.
export function encodePcx(pixel, colour, width = 320, height = 200) {
  const out = new Array(128).fill(0);
  out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
  out[8] = (width - 1) & 0xFF, out[9] = (width - 1) >> 8;
  out[10] = (height - 1) & 0xFF, out[11] = (height - 1) >> 8;
  out[65] = 1, out[66] = width & 0xFF, out[67] = width >> 8, out[68] = 1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width;) {
      const value = pixel(x, y);
      let run = 1;
      while (x + run < width && run < 63 && pixel(x + run, y) === value) run++;
      if (run > 1 || value >= 192) out.push(0xC0 | run);
      out.push(value);
      x += run;
    }
  }
  out.push(12);
  for (let n = 0; n < 256; n++) out.push(...colour(n));
  return Uint8Array.from(out);
}

export function writeFile(file, bytes) {
  fs.mkdirSync(path.dirname(file), {recursive: true});
  fs.writeFileSync(file, bytes);
}

// An RGB PNG of `width` x `height` (8-bit, no filter) from `pixel(x, y)`.
export function encodePng(pixel, width, height) {
  const raw = Buffer.alloc((3 * width + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(pixel(x, y), y * (3 * width + 1) + 1 + 3 * x);
  }
  const crcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    let c = 0xFFFFFFFF;
    for (const b of Buffer.concat([head.subarray(4), body])) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE((c ^ 0xFFFFFFFF) >>> 0);
    return Buffer.concat([head, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// A 256-colour PCX's pixels and palette (the reverse of encodePcx).
export function decodePcx(bytes) {
  const width = bytes[8] + 256 * bytes[9] + 1, height = bytes[10] + 256 * bytes[11] + 1;
  const line = bytes[66] + 256 * bytes[67];
  const pixels = new Uint8Array(width * height);
  let at = 128;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < line;) {
      let run = 1, value = bytes[at++];
      if (value >= 0xC0) {
        run = value & 0x3F;
        value = bytes[at++];
      }
      for (; run > 0; run--, x++) if (x < width) pixels[y * width + x] = value;
    }
  }
  if (bytes[bytes.length - 769] !== 12) throw new Error('no palette marker');
  return {width, height, pixels, palette: bytes.subarray(bytes.length - 768)};
}

// The time span of a WebM's video frames in ms: the last block's time
// less the first's, from the clusters' timecodes and the blocks' offsets
// (a recorder's WebM carries no duration of its own).
export function webmSpanMs(bytes) {
  const masters = new Set([0x18538067, 0x1F43B675]);  // Segment, Cluster
  let at = 0, cluster = 0, scale = 1e6;
  const times = [];
  const vint = (keepMarker) => {
    const first = bytes[at];
    let length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) length++;
    let value = keepMarker ? first : first & (0xFF >> length);
    for (let k = 1; k < length; k++) value = value * 256 + bytes[at + k];
    at += length;
    return {value, unknown: !keepMarker && value === 2 ** (7 * length) - 1};
  };
  const uint = (from, length) => {
    let v = 0;
    for (let k = 0; k < length; k++) v = v * 256 + bytes[from + k];
    return v;
  };
  while (at < bytes.length) {
    const id = vint(true).value;
    const size = vint(false);
    if (masters.has(id) || size.unknown) continue;
    if (id === 0x1549A966) continue;  // Info: its children follow
    if (id === 0x2AD7B1) scale = uint(at, size.value);
    else if (id === 0xE7) cluster = uint(at, size.value);
    else if (id === 0xA3) {
      const save = at;
      vint(false);  // the track number
      times.push((cluster + bytes.readInt16BE(at)) * scale / 1e6);
      at = save;
    }
    at += size.value;
  }
  return times.length ? Math.max(...times) - Math.min(...times) : 0;
}

// The page's frames against the capture's: number, clock, mode, and the
// pixels (graphics) or the characters (text).
export function assertSameFrames(shown, capture) {
  assert.equal(shown.length, capture.frames.length, 'frame count');
  for (let k = 0; k < shown.length; k++) {
    const page = shown[k], native = capture.frames[k];
    const what = `frame ${native.number}`;
    assert.equal(page.number, native.number, what);
    assert.equal(page.clockMs, native.clockMs, `${what}: clock`);
    assert.equal(page.mode, native.mode, `${what}: mode`);
    if (native.mode === '13h') {
      assert.deepEqual([page.width, page.height], [320, 200], `${what}: size`);
      assert.equal(page.hash, rgbaHash(readIndexedPng(native.file)), `${what}: pixels`);
    } else {
      assert.deepEqual([page.width, page.height], [720, 400], `${what}: size`);
      assert.equal(page.text, fs.readFileSync(native.file, 'latin1'), `${what}: text`);
    }
  }
}
