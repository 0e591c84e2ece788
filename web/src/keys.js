// Keys by KeyboardEvent.code: their names in a key script (the --keys
// option), for the link that repeats a run, and the code a typed character
// stands for, for the system keyboard of a touch screen.
const kNames = {
  Enter: 'enter', NumpadEnter: 'enter', Escape: 'esc', Space: 'space', Tab: 'tab',
  Backspace: 'backspace', ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left',
  ArrowRight: 'right', Home: 'home', End: 'end', PageUp: 'pgup', PageDown: 'pgdn',
  Insert: 'ins', Delete: 'del',
};

// The script's name of a key (null for one it has no name for). Ctrl+Pause
// is Ctrl-Break.
export function keyScriptName(code, mods) {
  if (code === 'Pause' && mods & 2) return 'ctrl-break';
  if (mods & 6) return null;  // Ctrl and Alt combinations have no name
  if (kNames[code]) return kNames[code];
  let m = /^Key([A-Z])$/.exec(code);
  if (m && !(mods & 1)) return m[1].toLowerCase();
  m = /^Digit([0-9])$/.exec(code);
  if (m && !(mods & 1)) return m[1];
  m = /^F([1-9]|10)$/.exec(code);
  if (m) return `f${m[1]}`;
  return null;
}

// A typed character as a key press on a US keyboard: {code, mods}, or null.
export function textKey(ch) {
  if (/^[a-z]$/.test(ch)) return {code: `Key${ch.toUpperCase()}`, mods: 0};
  if (/^[A-Z]$/.test(ch)) return {code: `Key${ch}`, mods: 1};
  if (/^[0-9]$/.test(ch)) return {code: `Digit${ch}`, mods: 0};
  if (ch === ' ') return {code: 'Space', mods: 0};
  if (ch === '\n') return {code: 'Enter', mods: 0};
  return null;
}
