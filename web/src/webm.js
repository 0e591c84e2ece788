// A browser's WebM recording with its duration written in. A recorder
// writes the file as it goes, so its Info holds no Duration and players
// show none; once the recording has ended, the Duration element is put
// at the end of Info, and Info's size (and the Segment's, where it is
// known: a recorder's is "unknown") grows by as much. Nothing else moves
// in meaning: a recorder's live WebM has no SeekHead or Cues that hold
// positions.

const kEbml = 0x1A45DFA3;
const kSegment = 0x18538067;
const kInfo = 0x1549A966;
const kTimecodeScale = 0x2AD7B1;
const kDuration = 0x4489;

// The variable-length number at `at`: {length, value, unknown} (`unknown`
// when every value bit is set, the size of an element still being written).
function vint(bytes, at, keepMarker) {
  const first = bytes[at];
  let length = 1;
  while (length <= 8 && !(first & (0x80 >> (length - 1)))) length++;
  if (length > 8 || at + length > bytes.length) throw new Error('not a WebM');
  const mask = 0xFF >> length;
  let value = keepMarker ? first : first & mask;
  let unknown = (first & mask) === mask;
  for (let k = 1; k < length; k++) {
    value = value * 256 + bytes[at + k];
    unknown = unknown && bytes[at + k] === 0xFF;
  }
  return {length, value, unknown: !keepMarker && unknown};
}

// The element at `at`: its ID, where its data begins and its size.
function element(bytes, at) {
  const id = vint(bytes, at, true);
  const size = vint(bytes, at + id.length, false);
  return {id: id.value, data: at + id.length + size.length, size};
}

// `value` as a size of `length` bytes, at least as many as it needs.
function sizeBytes(value, length) {
  while (value >= 2 ** (7 * length) - 1) length++;
  const out = new Uint8Array(length);
  for (let k = length - 1, v = value; k >= 0; k--, v = Math.floor(v / 256)) out[k] = v % 256;
  out[0] |= 0x80 >> (length - 1);
  return out;
}

function concat(parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

// `bytes` (a WebM) with a Duration of `ms` milliseconds; as it is when it
// has one already or is not a WebM this understands.
export function withDuration(bytes, ms) {
  try {
    const header = element(bytes, 0);
    if (header.id !== kEbml) return bytes;
    const segmentAt = header.data + header.size.value;
    const segment = element(bytes, segmentAt);
    if (segment.id !== kSegment) return bytes;
    const end = segment.size.unknown ? bytes.length : segment.data + segment.size.value;
    for (let at = segment.data; at < end;) {
      const child = element(bytes, at);
      if (child.id === kInfo) {
        const infoEnd = child.data + child.size.value;
        let scale = 1e6;  // ns per tick, the default
        for (let inner = child.data; inner < infoEnd;) {
          const e = element(bytes, inner);
          if (e.id === kDuration) return bytes;
          if (e.id === kTimecodeScale) {
            scale = 0;
            for (let k = 0; k < e.size.value; k++) scale = scale * 256 + bytes[e.data + k];
          }
          inner = e.data + e.size.value;
        }
        const duration = new Uint8Array(11);
        duration.set([0x44, 0x89, 0x88]);
        new DataView(duration.buffer).setFloat64(3, (ms * 1e6) / scale);
        const infoSize = sizeBytes(child.size.value + duration.length, child.data - at - 4);
        const grown = duration.length + infoSize.length - (child.data - at - 4);
        const segmentSize = segment.size.unknown ? bytes.subarray(segmentAt + 4, segment.data) :
            sizeBytes(segment.size.value + grown, segment.data - segmentAt - 4);
        return concat([bytes.subarray(0, segmentAt + 4), segmentSize, bytes.subarray(segment.data, at + 4),
                       infoSize, bytes.subarray(child.data, infoEnd), duration, bytes.subarray(infoEnd)]);
      }
      if (child.size.unknown) break;  // a Cluster still being written: Info comes before
      at = child.data + child.size.value;
    }
  } catch {
    // not a WebM this understands: as it is
  }
  return bytes;
}
