// The PC's screen on the canvas. The canvas holds the picture 1:1 (320x200
// or 720x400) and the browser enlarges it to the largest 4:3 box that fits,
// letterboxed, with `image-rendering: pixelated`: one small putImageData a
// frame, done as the frame comes (waiting for an animation frame costs the
// browser one more turn a frame) unless frames come faster than a screen
// refreshes, and no scaling of our own, which is what keeps the page cheap.
// Where the browser lacks that, or with present=smooth, the canvas is the
// box itself and each frame is enlarged by whole factors with
// nearest-neighbour (every pixel stays sharp), then brought to the box by
// one smoothed step: finer to look at, several times the processor time.
// Under test the canvas is shown 1:1 and read back after each frame.

// The text cursor, which the page blinks: on for 16 VGA frames, then off
// for 16, in rows 14 and 15 of its 9x16 cell.
const kBlinkMs = 16000 / 70;
const kCell = {width: 9, height: 16, cursorRow: 14, cursorRows: 2};
// Frames closer together than this (an unpaced run) wait for the next
// animation frame, so that the canvas changes no more often than shown.
const kSoonestMs = 8;

// FNV-1a over the RGBA bytes: the tests compare it with the capture's.
export function fnv1a(bytes) {
  let h = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193);
  return h >>> 0;
}

// The largest 4:3 box in `width` x `height`, in whole device pixels.
export function letterbox(width, height, ratio) {
  let w = Math.min(width, (height * 4) / 3);
  w = Math.floor(w * ratio / 4) * 4;  // a multiple of 4 keeps 3/4 of it whole
  return {width: w / ratio, height: (w * 3) / 4 / ratio};
}

export function createScreen(canvas, box, {testMode, smooth, onPresented, onChanged}) {
  const scaled = !testMode && (smooth || !CSS.supports('image-rendering', 'pixelated'));
  const ctx = canvas.getContext('2d', {
    alpha: false,
    desynchronized: !testMode && !scaled,
    willReadFrequently: testMode,
  });
  canvas.classList.toggle('pixelated', !scaled);
  let picture = null;  // the last ImageData shown
  let frameNumber = 0;
  let cursor = null;  // {row, column, rgb} in text mode
  let pending = false;
  let blinkTimer = 0;
  let shown = {width: 0, height: 0};  // the box, in CSS pixels
  let lastPresent = -Infinity;
  const blinkStart = performance.now();

  // The smoothed path's two canvases: the picture 1:1, then enlarged.
  const source = scaled ? document.createElement('canvas') : null;
  const sourceCtx = source && source.getContext('2d');
  const prescaled = scaled ? document.createElement('canvas') : null;
  const prescaledCtx = prescaled && prescaled.getContext('2d');
  // The picture 1:1 for copies of the screen (screenshots, the recording).
  let oneToOne = null;

  const cursorOn = () => Math.floor((performance.now() - blinkStart) / kBlinkMs) % 2 === 0;

  function resize(width, height) {
    if (width !== undefined && (canvas.width !== width || canvas.height !== height)) {
      canvas.width = width;
      canvas.height = height;
    }
  }

  function layout() {
    if (testMode) {
      canvas.style.width = canvas.style.height = '';
      return;
    }
    const ratio = window.devicePixelRatio || 1;
    const room = box.getBoundingClientRect();  // clientHeight would round up
    shown = letterbox(room.width, room.height, ratio);
    canvas.style.width = `${shown.width}px`;
    canvas.style.height = `${shown.height}px`;
    if (scaled) {
      resize(Math.round(shown.width * ratio), Math.round(shown.height * ratio));
      schedule();
    }
  }

  // The picture and the cursor onto `target` at 1:1.
  function drawPicture(target) {
    target.putImageData(picture, 0, 0);
    if (!cursor || testMode || !cursorOn()) return;
    target.fillStyle = '#' + cursor.rgb.toString(16).padStart(6, '0');
    target.fillRect(cursor.column * kCell.width, cursor.row * kCell.height + kCell.cursorRow,
                    kCell.width, kCell.cursorRows);
  }

  function present() {
    pending = false;
    if (!picture) return;
    lastPresent = performance.now();
    if (!scaled) {
      resize(picture.width, picture.height);
      drawPicture(ctx);
    } else {
      if (source.width !== picture.width || source.height !== picture.height) {
        source.width = picture.width;
        source.height = picture.height;
      }
      drawPicture(sourceCtx);
      const fx = Math.max(1, Math.ceil(canvas.width / picture.width));
      const fy = Math.max(1, Math.ceil(canvas.height / picture.height));
      if (prescaled.width !== picture.width * fx || prescaled.height !== picture.height * fy) {
        prescaled.width = picture.width * fx;
        prescaled.height = picture.height * fy;
      }
      prescaledCtx.imageSmoothingEnabled = false;
      prescaledCtx.drawImage(source, 0, 0, prescaled.width, prescaled.height);
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'low';
      ctx.drawImage(prescaled, 0, 0, canvas.width, canvas.height);
    }
    onPresented(frameNumber);
    onChanged();
    scheduleBlink();
  }

  function schedule() {
    if (pending || testMode) return;
    pending = true;
    requestAnimationFrame(present);
  }

  function scheduleBlink() {
    clearTimeout(blinkTimer);
    if (!cursor || testMode) return;
    const t = performance.now() - blinkStart;
    blinkTimer = setTimeout(schedule, (Math.floor(t / kBlinkMs) + 1) * kBlinkMs - t + 1);
  }

  // The screen as shown, cursor and all, scaled onto all of `target` as
  // the canvas is enlarged (nearest neighbour, or smoothed on the smoothed
  // path); false while there is nothing to show.
  function drawInto(target) {
    if (!picture) return false;
    if (!oneToOne) oneToOne = document.createElement('canvas');
    if (oneToOne.width !== picture.width || oneToOne.height !== picture.height) {
      oneToOne.width = picture.width;
      oneToOne.height = picture.height;
    }
    drawPicture(oneToOne.getContext('2d'));
    const targetCtx = target.getContext('2d', {alpha: false});
    targetCtx.imageSmoothingEnabled = scaled;
    targetCtx.drawImage(oneToOne, 0, 0, target.width, target.height);
    return true;
  }

  new ResizeObserver(layout).observe(box);
  document.addEventListener('fullscreenchange', layout);

  return {
    // A frame from the program: RGBA bytes of width x height.
    show(rgba, width, height, textCursor, number) {
      if (!picture || picture.width !== width || picture.height !== height)
        picture = new ImageData(width, height);
      picture.data.set(rgba);
      cursor = textCursor;
      if (number > 0) frameNumber = number;
      if (testMode) {
        resize(width, height);
        ctx.putImageData(picture, 0, 0);
        onChanged();
      } else if (!scaled && !document.hidden && performance.now() - lastPresent >= kSoonestMs) {
        present();
      } else {
        schedule();
      }
    },

    // Under test: the canvas read back, as its hash.
    readBackHash() {
      return fnv1a(ctx.getImageData(0, 0, canvas.width, canvas.height).data);
    },

    // The screen as a canvas of its own: 1:1, or 4:3 at the size shown.
    snapshot(asShown) {
      if (!picture) return null;
      const out = document.createElement('canvas');
      if (!asShown) {
        out.width = picture.width;
        out.height = picture.height;
        drawPicture(out.getContext('2d'));
        return out;
      }
      const ratio = window.devicePixelRatio || 1;
      const size = testMode ? letterbox(picture.width, picture.width * 3 / 4, 1) : shown;
      out.width = Math.round(size.width * ratio);
      out.height = Math.round(size.height * ratio);
      drawInto(out);
      return out;
    },

    drawInto,

    stopBlinking() {
      clearTimeout(blinkTimer);
      cursor = null;
      schedule();
    },
  };
}
