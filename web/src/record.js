// Record: the screen as shown into a WebM. Each picture the screen shows
// is drawn onto a 4:3 canvas of its own (nearest neighbour, as Screenshot
// 4:3 makes it: every row of the screen a whole number of rows of the
// video) and handed to the recorder as a frame, beginning with the one on
// the screen when Record is pressed; a still screen is handed again once a
// second, since a canvas stream sends nothing while its canvas is unchanged.
// When Record stops, the screen of that moment is the last frame; the
// encoder finishes the frames it holds (on a busy machine it is a second
// or more behind), and the file gets its duration, which a
// browser's recorder leaves out (webm.js). VP8 first: it keeps up with 70 frames a second where VP9, in
// software, falls behind and drops frames.
import {withDuration} from './webm.js';

// 320x200 twice as wide, each row two or three rows high; 720x400 text
// loses the ninth column of each 9-pixel cell (blank but for the line
// drawing, which repeats its eighth) and each row is one or two high. Small
// enough for a software encoder to keep up at 70 frames a second.
export const kRecordWidth = 640;
export const kRecordHeight = 480;
const kRepeatMs = 1000;
const kPollMs = 100;
const kLongestDrainMs = 5000;
const kBitsPerSecond = 8e6;

// `draw(canvas)` draws the screen as shown onto `canvas`, scaled to its
// size; false while there is nothing to show.
export function createRecorder(draw) {
  const supported = typeof MediaRecorder !== 'undefined' && typeof HTMLCanvasElement !== 'undefined' &&
      typeof HTMLCanvasElement.prototype.captureStream === 'function';
  let run = null;  // the recording under way

  function frame() {
    if (!run) return;
    if (draw(run.canvas)) {
      run.track.requestFrame();
      run.lastFrame = performance.now();
    }
  }

  return {
    supported,
    get active() { return run !== null; },

    // A new picture on the screen.
    frame,

    start() {
      const canvas = document.createElement('canvas');
      canvas.width = kRecordWidth;
      canvas.height = kRecordHeight;
      const stream = canvas.captureStream(0);  // a frame only when asked for
      const type = ['video/webm;codecs=vp8', 'video/webm;codecs=vp9', 'video/webm']
                       .find((t) => MediaRecorder.isTypeSupported(t));
      const media = new MediaRecorder(stream, {videoBitsPerSecond: kBitsPerSecond,
                                               ...(type ? {mimeType: type} : {})});
      const chunks = [];
      media.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
      run = {canvas, stream, media, chunks, track: stream.getVideoTracks()[0], started: performance.now(),
             lastFrame: 0, repeat: 0};
      run.repeat = setInterval(() => {
        if (performance.now() - run.lastFrame >= kRepeatMs - 50) frame();
      }, kRepeatMs / 4);
      media.start(1000);
      frame();
    },

    // The recording as a WebM with its duration: {blob, seconds, width, height}.
    stop() {
      clearInterval(run.repeat);
      const ms = performance.now() - run.started;
      run.lastFrame = 0;
      frame();
      const ended = run;
      run = null;
      return new Promise((resolve) => {
        ended.media.onstop = async () => {
          ended.stream.getTracks().forEach((t) => t.stop());
          const raw = new Uint8Array(await new Blob(ended.chunks).arrayBuffer());
          const blob = new Blob([withDuration(raw, ms)], {type: 'video/webm'});
          resolve({blob, seconds: ms / 1000, width: kRecordWidth, height: kRecordHeight});
        };
        // The encoder is done once asking for its data brings nothing new
        // twice in a row; a recorder stopped before drops what it holds.
        let quiet = 0;
        const asked = performance.now();
        ended.media.ondataavailable = (e) => {
          if (e.data.size) ended.chunks.push(e.data);
          quiet = e.data.size ? 0 : quiet + 1;
        };
        const poll = setInterval(() => {
          if (quiet >= 2 || performance.now() - asked > kLongestDrainMs) {
            clearInterval(poll);
            ended.media.stop();
          } else {
            ended.media.requestData();
          }
        }, kPollMs);
      });
    },
  };
}
