// The user's photo as the programs' picture: a PNG, JPEG, GIF or WebP
// decoded by the browser, fitted into the 320x200 screen as it shows at 4:3
// (all of it with black bars, or cropped to fill), reduced to 255 colours
// with image-q (Wu's palette, Floyd-Steinberg dithering) and written as a
// 256-colour PCX: header, RLE lines, marker 12, palette. Colour 0 is black
// and no pixel uses it: the programs clear the screen to colour 0, so the
// picture's background is black as its bars are; the other 255 entries
// carry the picture. The programs read at most 65535 bytes of it, so a
// picture that comes out larger is made again without dithering, then with
// 191 colours.
import {applyPaletteSync, buildPaletteSync, utils} from 'image-q';

export const kWidth = 320;
export const kHeight = 200;
const kPixelAspect = 1.2;  // height / width of a pixel on the 4:3 screen
const kScreenAspect = kWidth / (kHeight * kPixelAspect);
export const kMaxPcxBytes = 65535;

// The formats the browser decodes for us, by their first bytes.
const kSignatures = [
  {type: 'PNG', bytes: [0x89, 0x50, 0x4E, 0x47]},
  {type: 'JPEG', bytes: [0xFF, 0xD8, 0xFF]},
  {type: 'GIF', bytes: [0x47, 0x49, 0x46, 0x38]},
  {type: 'WebP', bytes: [0x52, 0x49, 0x46, 0x46], at8: [0x57, 0x45, 0x42, 0x50]},
];

// 'PNG', 'JPEG', 'GIF', 'WebP', or null for anything else (a PCX, say).
export function pictureType(bytes) {
  const starts = (sig, at = 0) => sig.every((b, i) => bytes[at + i] === b);
  const found = kSignatures.find((s) => starts(s.bytes) && (!s.at8 || starts(s.at8, 8)));
  return found ? found.type : null;
}

// Which part of the source goes where on the screen, as pcxtool places it.
export function placeOnScreen(width, height, mode) {
  const aspect = width / height;
  const p = {sx: 0, sy: 0, sw: width, sh: height, dx: 0, dy: 0, dw: kWidth, dh: kHeight};
  const clamp = (v, hi) => Math.min(Math.max(v, 1), hi);
  if (mode === 'fit') {
    if (aspect >= kScreenAspect) p.dh = clamp(Math.round(kWidth / aspect / kPixelAspect), kHeight);
    else p.dw = clamp(Math.round(kHeight * kPixelAspect * aspect), kWidth);
    p.dx = (kWidth - p.dw) >> 1;
    p.dy = (kHeight - p.dh) >> 1;
  } else if (aspect > kScreenAspect) {
    p.sw = height * kScreenAspect;
    p.sx = (width - p.sw) / 2;
  } else {
    p.sh = width / kScreenAspect;
    p.sy = (height - p.sh) / 2;
  }
  return p;
}

// The decoded picture on an opaque black 320x200 screen, as RGBA.
function fitToScreen(bitmap, mode) {
  const canvas = document.createElement('canvas');
  canvas.width = kWidth;
  canvas.height = kHeight;
  const ctx = canvas.getContext('2d', {willReadFrequently: true});
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, kWidth, kHeight);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  const p = placeOnScreen(bitmap.width, bitmap.height, mode);
  ctx.drawImage(bitmap, p.sx, p.sy, p.sw, p.sh, p.dx, p.dy, p.dw, p.dh);
  return ctx.getImageData(0, 0, kWidth, kHeight).data;
}

// `rgba` in at most `colours` colours: one palette index a pixel, from 1
// on, and the palette as RGB triples, entry 0 black, then the picture's
// colours, the most used first (indices below 192 take one byte in the
// PCX's runs, the others two).
function quantize(rgba, colours, dither) {
  const points = utils.PointContainer.fromUint8Array(rgba, kWidth, kHeight);
  const palette = buildPaletteSync([points], {colors: colours, paletteQuantization: 'wuquant',
                                              colorDistanceFormula: 'euclidean-bt709-noalpha'});
  const mapped = applyPaletteSync(points, palette, {
    colorDistanceFormula: 'euclidean-bt709-noalpha',
    imageQuantization: dither ? 'floyd-steinberg' : 'nearest',
  });
  const out = mapped.toUint32Array();
  const uses = new Map();
  for (const colour of out) uses.set(colour, (uses.get(colour) || 0) + 1);
  const order = [...uses.keys()].sort((a, b) => uses.get(b) - uses.get(a));
  const indexOf = new Map(order.map((colour, i) => [colour, i + 1]));
  const indices = Uint8Array.from(out, (colour) => indexOf.get(colour));
  // Uint32 colours are little-endian RGBA; entry 0 stays black.
  const rgb = new Uint8Array(768);
  order.forEach((c, i) => rgb.set([c & 0xFF, (c >>> 8) & 0xFF, (c >>> 16) & 0xFF], 3 * (i + 1)));
  return {indices, rgb, colours: order.length};
}

// A 256-colour PCX of `width` x `height` palette indices and a 768-byte
// palette.
export function encodePcx(indices, rgb, width = kWidth, height = kHeight) {
  const out = new Uint8Array(128 + 2 * width * height + 1 + 768);
  out.set([10, 5, 1, 8]);
  const word = (at, v) => { out[at] = v & 0xFF; out[at + 1] = v >> 8; };
  word(8, width - 1);
  word(10, height - 1);
  word(12, 72);
  word(14, 72);
  out[65] = 1;
  word(66, width + (width & 1));
  word(68, 1);
  let n = 128;
  for (let y = 0; y < height; y++) {
    const line = indices.subarray(y * width, (y + 1) * width);
    for (let x = 0; x < width;) {
      const value = line[x];
      let run = 1;
      while (x + run < width && run < 63 && line[x + run] === value) run++;
      if (run > 1 || value >= 0xC0) out[n++] = 0xC0 | run;
      out[n++] = value;
      x += run;
    }
    if (width & 1) out[n++] = 0;  // lines of an even number of bytes
  }
  out[n++] = 12;
  out.set(rgb.subarray(0, 768), n);
  return out.slice(0, n + 768);
}

// The tries, best first. The last always fits: with indices below 192
// every pixel takes at most one byte, 128 + 64000 + 769 bytes in all.
const kTries = [
  {colours: 255, dither: true},
  {colours: 255, dither: false},
  {colours: 191, dither: true},
];

// The picture in `blob` as PCX bytes for the programs, with a note of what
// it took; `mode` is 'fit' or 'fill'.
export async function pictureToPcx(blob, mode) {
  const bitmap = await createImageBitmap(blob);
  let rgba;
  try {
    rgba = fitToScreen(bitmap, mode);
  } finally {
    bitmap.close();
  }
  for (const {colours, dither} of kTries) {
    const q = quantize(rgba, colours, dither);
    const bytes = encodePcx(q.indices, q.rgb);
    if (bytes.length <= kMaxPcxBytes)
      return {bytes, note: `${q.colours} colours${dither ? ', dithered' : ''}`};
  }
  throw new Error('the picture does not fit in 65535 bytes');
}
