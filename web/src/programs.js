// The programs the page offers: the name, the picture each opens on drive
// C:, the line the chooser shows under the name, and the keys it waits for.
// They are the build's list (cmake/ScalerProgram.cmake), which programs.js
// beside the page sets as `scalerPrograms` before the page's script runs.
export const kPrograms = (globalThis.scalerPrograms || []).map(({name, picture, summary, keys}) => ({
  name, picture, description: summary, keys,
}));
