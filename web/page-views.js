// The page's views and the script each needs: the Run view its program, the
// Explore and Mystery views the Explore view's script and worker. A view's
// script is loaded when the view is first shown, so neither fetches the
// other's module. The views' own scripts show and hide them and keep the
// address; until the Explore view's script is there, its tabs are followed
// here.
import { loadScript } from './page-files.js';

const kScripts = { run: 'run-view.js', explore: 'explore-view.js', mystery: 'explore-view.js' };
const loaded = new Set();

function scriptOf(view) {
  return Object.hasOwn(kScripts, view) ? kScripts[view] : kScripts.run;
}

// Loads the script of `view` once; resolves when it has run.
function load(view) {
  const name = scriptOf(view);
  return loadScript(name).then(() => {
    loaded.add(name);
  });
}

const startView = new URLSearchParams(location.search).get('view');
const start = Object.hasOwn(kScripts, startView) ? startView : 'run';
// Shown at once as the view's script will show it, with nothing of the other.
document.getElementById('run-view').hidden = start !== 'run';
document.getElementById('explore-view').hidden = start !== 'explore';
document.getElementById('mystery-view').hidden = start !== 'mystery';
for (const tab of document.querySelectorAll('#views a[data-view]')) {
  tab.setAttribute('aria-current', tab.dataset.view === start ? 'page' : 'false');
}
load(start);

document.getElementById('views').addEventListener('click', (event) => {
  const tab = event.target.closest?.('a[data-view]');
  if (!tab || loaded.has(kScripts.explore)) return;
  event.preventDefault();
  const view = tab.dataset.view;
  if (view === 'run' && scriptOf(start) === kScripts.run) return;
  // The Explore view's script reads its view from the address as it starts.
  history.pushState({ view }, '', tab.href);
  load(view);
});

window.diffractionViews = { load };
