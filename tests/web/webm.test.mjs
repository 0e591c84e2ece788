// The page's WebM duration: written into Info, the sizes that hold it
// grown by as much, everything else byte for byte, under node.
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {withDuration} from '../../web/src/webm.js';

const kUnknown = [0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF];
const size1 = (n) => [0x80 | n];
const element = (id, size, body) => [...id, ...size, ...body];
const header = element([0x1A, 0x45, 0xDF, 0xA3], size1(4), [0x42, 0x82, 0x81, 0x77]);
const scale = (ns) => element([0x2A, 0xD7, 0xB1], size1(3), [ns >> 16, (ns >> 8) & 0xFF, ns & 0xFF]);
const info = (body, size = size1(body.length)) => element([0x15, 0x49, 0xA9, 0x66], size, body);
const cluster = element([0x1F, 0x43, 0xB6, 0x75], kUnknown, [0xE7, 0x81, 0x00, 0xA3, 0x84, 0x81, 0x00, 0x00, 0x80]);
const webm = (segmentSize, children) =>
  Uint8Array.from([...header, ...element([0x18, 0x53, 0x80, 0x67], segmentSize, children)]);
const duration = (ticks) => {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, ticks);
  return [0x44, 0x89, 0x88, ...new Uint8Array(view.buffer)];
};

describe('the WebM duration', () => {
  const ms = scale(1000000), us = scale(1000);
  const padding = element([0xEC], size1(110), new Array(110).fill(0));  // a Void of 112 bytes
  const kCases = [
    {name: 'a recorder\'s file (Segment of unknown size): Info grows by the Duration',
     before: webm(kUnknown, [...info(ms), ...cluster]), ms: 2500,
     after: webm(kUnknown, [...info([...ms, ...duration(2500)]), ...cluster])},
    {name: 'a Segment of known size grows by as much as Info',
     before: webm(size1(12), info(ms)), ms: 40, after: webm(size1(23), info([...ms, ...duration(40)]))},
    {name: 'ticks of a microsecond: the Duration counts them',
     before: webm(kUnknown, [...info(us)]), ms: 1.5, after: webm(kUnknown, [...info([...us, ...duration(1500)])])},
    {name: 'an Info that outgrows a one-byte size gets a two-byte one',
     before: webm(kUnknown, [...info([...ms, ...padding]), ...cluster]), ms: 7,
     after: webm(kUnknown, [...info([...ms, ...padding, ...duration(7)], [0x40, 7 + 112 + 11]), ...cluster])},
  ];
  for (const {name, before, ms: length, after} of kCases) {
    it(name, () => assert.deepEqual([...withDuration(before, length)], [...after]));
  }

  it('a file with a Duration, or none this understands, is left as it is', () => {
    const timed = webm(kUnknown, [...info([...scale(1000000), ...duration(9)]), ...cluster]);
    for (const bytes of [timed, Uint8Array.from([1, 2, 3]), new Uint8Array(0), timed.subarray(0, 44)])
      assert.deepEqual([...withDuration(bytes, 5)], [...bytes]);
  });
});
