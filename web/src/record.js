// Record: the screen as shown into a WebM. Each picture the screen shows
// is drawn onto a 4:3 canvas of its own (nearest neighbour, as Screenshot
// 4:3 makes it: every row of the screen a whole number of rows of the
// video) and handed to the recorder as a frame, beginning with the one on
// the screen when Record is pressed; a still screen is handed again once a
// second, since a canvas stream sends nothing while its canvas is unchanged.
// When Record stops, the file gets its duration, which a browser's
// recorder leaves out (fix-webm-duration writes it into the header).
import fixWebmDuration from 'fix-webm-duration';

// 320x200 three times as wide, 3.6 times as high; 720x400 text 4/3 and 1.8.
export const kRecordWidth = 960;
export const kRecordHeight = 720;
const kRepeatMs = 1000;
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
      const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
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
      const ended = run;
      run = null;
      clearInterval(ended.repeat);
      const ms = performance.now() - ended.started;
      return new Promise((resolve) => {
        ended.media.onstop = async () => {
          ended.stream.getTracks().forEach((t) => t.stop());
          const raw = new Blob(ended.chunks, {type: 'video/webm'});
          const blob = await fixWebmDuration(raw, ms, {logger: false});
          resolve({blob, seconds: ms / 1000, width: kRecordWidth, height: kRecordHeight});
        };
        ended.media.stop();
      });
    },
  };
}
