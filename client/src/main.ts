// Entry of the page application: styles, the service session, the features, then the shell's start-up.
import './styles/index.css';
import { startServices } from './services';
import { installFeatures } from './features';
import { bootApplication } from './core/shell/boot';

startServices();
installFeatures();
void bootApplication();
