// The first module of the page's bundle to run (the entry imports it first): it marks the start
// of the bundle's evaluation for the start-up trace and starts opening the project storage, so
// that opening overlaps the evaluation of everything else. Start-up awaits the same
// `store.init()` (a failed open is tried again there and reported).

import { store } from '../store';

performance.mark?.('vellam:bundle-started');
store.init().catch(() => undefined);
