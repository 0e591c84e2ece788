// The programs the page offers: the name, the picture each opens on drive
// C:, the line the chooser shows under the name, and the keys it waits for.
// The one list the page reads.
export const kPrograms = [
  {name: 'stretch1', picture: 'zips/gen3.pcx', description: 'one picture, three sizes',
   keys: 'Enter at the title, then Enter for each size'},
  {name: 'stretch2', picture: 'windows/s_dragon.pcx', description: 'zoom in and out',
   keys: 'Enter at the title, then any key ends the zoom'},
  {name: 'stretch3', picture: 'qwork/vornix1.pcx', description: 'a fade from white and a centred zoom',
   keys: 'Enter at the title, then a key for each step'},
];
