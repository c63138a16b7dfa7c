// Entry of the page application: styles, the service session, the features, then the shell's start-up.
import './core/shell/boot-early';
import './styles/index.css';
import { startServices } from './services';
import { installFeatures } from './features';
import { bootApplication } from './core/shell/boot';

// Every module of the bundle has run by now; the host's start-up trace reads the `vellam:` marks.
performance.mark('vellam:bundle-evaluated');
startServices();
installFeatures();
void bootApplication();
